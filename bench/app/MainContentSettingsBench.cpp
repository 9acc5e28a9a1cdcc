// The settings poll's two costs, paid every 250 ms on the message thread: the snapshot, which
// serialises the whole sound, and a poll that finds nothing changed.
#include "ShellBench.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// Target: at most 1 ms.
void BM_CaptureSettingsState (benchmark::State& state)
{
    qel::bench::Shell shell;
    std::size_t bytes = 0;
    for (auto _ : state)
    {
        auto snapshot = shell.content->captureSettingsState();
        bytes = snapshot.soundText.size();
        benchmark::DoNotOptimize (snapshot);
    }
    state.counters["budget_us"] = 1000.0;
    state.counters["sound_bytes"] = (double) bytes;
}
BENCHMARK (BM_CaptureSettingsState)->Unit (benchmark::kMicrosecond);

// One poll with nothing changed since the last (target: at most 1 ms).
void BM_RecordSettingsEditUnchanged (benchmark::State& state)
{
    qel::bench::Shell shell;
    auto& content = *shell.content;
    for (auto _ : state)
        content.recordSettingsEdit (false);
    if (content.getUndoHistory().canUndo())
        state.SkipWithError ("an unchanged poll recorded a step");
    state.counters["budget_us"] = 1000.0;
}
BENCHMARK (BM_RecordSettingsEditUnchanged)->Unit (benchmark::kMicrosecond);
} // namespace
