// The main content's two hot paths: one chord through the play step, and a change of tab with
// the paint of the page it brings up.
#include "ShellBench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

// One four-note chord played at once: velocities drawn, the chord posted to the synthesizer,
// note-offs and note-ons sent, the Humanize and MIDI pages' displays told. Two chords with no
// note in common by turns, so every call sends eight messages. The command ring is drained
// outside the timing, as the audio thread would (target: at most 0.5 ms).
void BM_PlayChordAtOnce (benchmark::State& state)
{
    qel::bench::Shell shell;
    auto& content = *shell.content;
    const std::vector<int> chords[] = { { 48, 60, 64, 67 }, { 50, 62, 65, 69 } };
    int i = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        content.playChord (chords[i], false);
        const auto t1 = Clock::now();
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
        shell.synth.engine.drainCommands();
        i ^= 1;
    }
    if (shell.messages == 0)
        state.SkipWithError ("no MIDI was sent");
    state.counters["budget_us"] = 500.0;
    state.SetLabel ("4 notes, random velocity, legato, no strum");
}
BENCHMARK (BM_PlayChordAtOnce)->UseManualTime()->Unit (benchmark::kMicrosecond);

// Selecting a tab from another one and painting the whole content at its design size with the
// page it brings up (target: at most 16 ms for every tab).
void BM_SelectTabAndPaint (benchmark::State& state)
{
    qel::bench::Shell shell;
    auto& content = *shell.content;
    auto& tabs = content.getTabs();
    const int index = (int) state.range (0);
    const int other = index == 0 ? 1 : 0;
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);

    for (auto _ : state)
    {
        tabs.setCurrentTabIndex (other, true);
        const auto t0 = Clock::now();
        tabs.setCurrentTabIndex (index, true);
        {
            juce::Graphics g (image);
            content.paintEntireComponent (g, true);
        }
        const auto t1 = Clock::now();
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
    }
    state.counters["budget_ms"] = 16.0;
    state.SetLabel (tabs.getTabNames()[index].toStdString());
}
BENCHMARK (BM_SelectTabAndPaint)->DenseRange (0, 7)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
