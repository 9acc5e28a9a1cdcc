// A snapshot run of the built program on a bare X server: from the start of the process to
// the last page's PNG (about.png), the 800 ms settling wait included. Target: 5 s at most.
#include "support/ProgramRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

namespace
{
void SnapshotRunToLastPicture (benchmark::State& state)
{
    // Declared before the loop, so one X server serves all the runs and its start is never part of
    // a measured time.
    qel::test::VirtualDisplay display;
    if (! display.isRunning())
    {
        state.SkipWithError ("Xvfb did not start");
        return;
    }

    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("qel-bench-program-", "", false);
    scratch.createDirectory();
    // With HOME in the scratch folder, whatever the program writes under it goes away in the final
    // delete.
    const std::map<std::string, std::string> environment { { "HOME", scratch.getFullPathName().toStdString() },
                                                           { "PATH", "/usr/bin:/bin" },
                                                           { "DISPLAY", display.name() } };
    int run = 0;
    double worstMs = 0.0;
    for (auto _ : state)
    {
        // A new folder for each run, shots-0 to shots-4, so a picture from an earlier run can't
        // pass for this one's.
        const auto shots = scratch.getChildFile ("shots-" + juce::String (run++));
        // The system clock, not a steady one, because the end point is a file's modification time.
        const auto started = std::chrono::system_clock::now();
        qel::test::SpawnedProcess program ({ QEL_PROGRAM_FILE, "--snapshots", shots.getFullPathName().toStdString(), "--snapshot-size", "1280x720" },
                                           environment, scratch.getChildFile ("run.log"));
        const auto exit = program.waitForExit (60.0);
        const auto last = shots.getChildFile ("about.png");
        if (exit != std::optional<int> (0) || ! last.existsAsFile())
        {
            state.SkipWithError ("the snapshot run failed");
            break;
        }
        // The time ends at the picture's last write, so the program's shutdown and the wait for it
        // don't count.
        const auto written = std::chrono::file_clock::to_sys (std::filesystem::last_write_time (last.getFullPathName().toStdString()));
        const double seconds = std::chrono::duration<double> (written - started).count();
        // The reported time is a mean over the runs; this keeps the slowest, 4.2 s giving 4200.
        worstMs = std::max (worstMs, seconds * 1000.0);
        state.SetIterationTime (seconds);
    }
    state.counters["worst_ms"] = worstMs;
    scratch.deleteRecursively();
}
BENCHMARK (SnapshotRunToLastPicture)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace
