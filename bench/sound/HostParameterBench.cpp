// Host parameters off the message thread: what one change costs the host's thread, and what
// applying all 59 waiting slots costs the audio thread at a block's start (target: 5 µs).
// No message manager exists here, so every change takes the path of another thread.
#include "sound/HostParameterDispatch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
using namespace qel_chords;

std::vector<float> middleValues()
{
    std::vector<float> values;
    for (const auto& p : qel::hostParameterLayout())
        values.push_back (p.kind == qel::HostParameterKind::Float ? (p.low + p.high) * 0.5f : p.high);
    return values;
}

// Every slot waits, the playback mode too: its change releases all 33 voices, which is about a
// quarter of the time (the voice loop's share).
void BM_ApplyFiftyNineWaitingSlots (benchmark::State& state)
{
    SynthCore core;
    core.prepare (48000.0f);
    core.engine.drainCommands();
    HostParameterDispatch dispatch (core);
    const auto values = middleValues();
    int round = 0;
    for (auto _ : state)
    {
        // Alternate two value sets so every slot really changes.
        const float nudge = (++round & 1) ? 0.0f : 1e-3f;
        for (int i = 0; i < HostParameterDispatch::parameterCount; ++i)
            dispatch.parameterChanged (i, values[(size_t) i] - nudge);
        const auto start = std::chrono::steady_clock::now();
        dispatch.startBlock();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
    }
}
BENCHMARK (BM_ApplyFiftyNineWaitingSlots)->UseManualTime()->Unit (benchmark::kMicrosecond);

void BM_ParameterChangedOffTheMessageThread (benchmark::State& state)
{
    SynthCore core;
    HostParameterDispatch dispatch (core);
    const int cutoff = dispatch.indexOf ("filter_cutoff");
    float v = 500.0f;
    for (auto _ : state)
    {
        dispatch.parameterChanged (cutoff, v);
        v = v > 10000.0f ? 500.0f : v + 1.0f;
    }
}
BENCHMARK (BM_ParameterChangedOffTheMessageThread)->Unit (benchmark::kNanosecond);
} // namespace
