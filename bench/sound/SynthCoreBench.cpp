// The whole render path under full load: 32 voices sounding (16 held, 16 in a 5 s release)
// from two alternating 16-note chords without legato, both oscillators, live modulation,
// the whole effects rack, 48 kHz. Prints the real-time factor, the share of one core, the
// worst block against the mean, and the allocations made inside render.
#include "RenderCounters.h"
#include "sound/SynthCore.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using namespace qel_chords;

constexpr double kRate = 48000.0;

void fullLoad (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const bool distortionAfterSum = state.range (1) != 0;

    auto core = std::make_unique<SynthCore>();
    core->prepare ((float) kRate);
    core->setLimitPolyphony (false);
    core->setPlaybackMode (2);
    core->setOscWave (0, 2);
    core->setOscWave (1, 3);
    core->setOscLevel (1, 0.7f);
    core->setOsc2Detune (7.0f);
    core->setSlop (3.0f);
    core->setAmpEnvelope (0.01f, 0.2f, 0.8f, 5.0f);
    core->setEnvelope (modCutoff, 0.05f, 0.3f, 0.4f, 1.0f);
    core->setEnvelopeDepth (modCutoff, 0.5f);
    core->setLfoRoute (0, modCutoff, true);
    core->setLfoRoute (1, modOsc1Shape, true);
    if (distortionAfterSum)
        core->setInsertOrder (2, 0, 1);
    else
        core->setInsertOrder (1, 0, 2);
    uint8_t rack[4] = { FxReverb, FxDigitalDelay, FxAnalogDelay, FxChorus };
    core->fxChain.setOrder (rack, 4);

    std::vector<int> chords[2];
    for (int j = 0; j < 16; ++j)
    {
        chords[0].push_back (36 + 3 * j);
        chords[1].push_back (37 + 3 * j);
    }
    const std::vector<float> velocities (16, 0.8f);

    std::vector<float> left ((size_t) block), right ((size_t) block);
    float* channels[2] = { left.data(), right.data() };
    const int blocksPerChord = (int) (kRate / block); // a new chord every second
    int blockCount = 0, chord = 0;
    auto step = [&] {
        if (blockCount % blocksPerChord == 0)
            core->playChord (chords[chord & 1], velocities, chords[chord & 1], false, true), ++chord;
        ++blockCount;
    };
    for (int i = 0; i < 3 * blocksPerChord; ++i) // two chords in: 16 held and 16 releasing
    {
        step();
        core->render (channels, 2, block);
    }

    double worst = 0.0, total = 0.0;
    std::uint64_t renderAllocations = 0, blocks = 0;
    int minActive = SynthEngine::voiceCount;
    for (auto _ : state)
    {
        step();
        const std::uint64_t before = bench::threadAllocations();
        const auto t0 = std::chrono::steady_clock::now();
        core->render (channels, 2, block);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        renderAllocations += bench::threadAllocations() - before;
        worst = std::max (worst, seconds);
        total += seconds;
        ++blocks;
        minActive = std::min (minActive, core->engine.countActiveVoices());
        benchmark::DoNotOptimize (left[0]);
    }
    const double mean = total / (double) std::max<std::uint64_t> (blocks, 1);
    const double realTime = (double) block / kRate;
    state.counters["rt_factor"] = realTime / mean;
    state.counters["pct_core"] = 100.0 * mean / realTime;
    state.counters["worst_over_mean"] = worst / mean;
    state.counters["allocs_per_block"] = (double) renderAllocations / (double) std::max<std::uint64_t> (blocks, 1);
    state.counters["min_active_voices"] = minActive;
}
} // namespace

// Arguments: block size, insert order (0: {1, 0, 2}, 1: {2, 0, 1}).
BENCHMARK (fullLoad)->ArgsProduct ({ { 64, 256, 512 }, { 0, 1 } })->ArgNames ({ "block", "order201" })->Unit (benchmark::kMicrosecond);
