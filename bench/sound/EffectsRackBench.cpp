// Cost of the effects rack and of each of its units on 512-sample stereo blocks at 48 kHz.
// "core_pct_48k" is the percentage of one core that running it in real time takes.
#include "sound/FxChain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace qel_chords;

namespace
{
constexpr int kBlock = 512;
constexpr float kRate = 48000.0f;
constexpr int kSourceBlocks = 64;

// Share of one core, in percent, that running in real time at 48 kHz takes: wall time per
// block over the block's duration.
void reportCoreShare (benchmark::State& state, double seconds)
{
    const double blockSeconds = kBlock / (double) kRate;
    state.counters["core_pct_48k"] = state.iterations() > 0 ? 100.0 * seconds / ((double) state.iterations() * blockSeconds) : 0.0;
}

// A chord-like signal so every unit has something to work on.
std::vector<float> sourceSignal (float detune)
{
    std::vector<float> v ((std::size_t) (kBlock * kSourceBlocks));
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        const double t = (double) i / kRate;
        v[i] = (float) (0.2 * std::sin (2.0 * 3.14159265 * 220.0 * detune * t) + 0.15 * std::sin (2.0 * 3.14159265 * 277.2 * t)
                        + 0.1 * std::sin (2.0 * 3.14159265 * 329.6 * detune * t));
    }
    return v;
}

template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto srcL = sourceSignal (1.0f), srcR = sourceSignal (1.003f);
    float left[kBlock], right[kBlock];
    int b = 0;
    // Fill the delay lines and the plate before timing.
    for (int i = 0; i < 200; ++i, b = (b + 1) % kSourceBlocks)
    {
        std::memcpy (left, srcL.data() + b * kBlock, sizeof (left));
        std::memcpy (right, srcR.data() + b * kBlock, sizeof (right));
        process (left, right);
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        std::memcpy (left, srcL.data() + b * kBlock, sizeof (left));
        std::memcpy (right, srcR.data() + b * kBlock, sizeof (right));
        process (left, right);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
        b = (b + 1) % kSourceBlocks;
    }
    reportCoreShare (state, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
}

std::unique_ptr<FxChain> makeRack (std::initializer_list<std::uint8_t> ids)
{
    auto rack = std::make_unique<FxChain>();
    rack->setOrder (ids.begin(), (int) ids.size());
    rack->prepare (kRate);
    return rack;
}

void BM_RackAllFourUnits (benchmark::State& state)
{
    auto rack = makeRack ({ 0, 1, 2, 3 });
    runBlocks (state, [&] (float* l, float* r) { rack->process (l, r, kBlock); });
}

void BM_RackAllFourReorderedEverySecond (benchmark::State& state)
{
    auto rack = makeRack ({ 0, 1, 2, 3 });
    const std::uint8_t orders[2][4] = { { 0, 1, 2, 3 }, { 3, 2, 1, 0 } };
    int n = 0;
    runBlocks (state, [&] (float* l, float* r) {
        if (++n % 94 == 0)
            rack->setOrder (orders[(n / 94) % 2], 4);
        rack->process (l, r, kBlock);
    });
}

void BM_RackEmpty (benchmark::State& state)
{
    auto rack = makeRack ({});
    runBlocks (state, [&] (float* l, float* r) { rack->process (l, r, kBlock); });
}

template <int Unit>
void BM_RackSingleUnit (benchmark::State& state)
{
    auto rack = makeRack ({ (std::uint8_t) Unit });
    runBlocks (state, [&] (float* l, float* r) { rack->process (l, r, kBlock); });
}
} // namespace

BENCHMARK (BM_RackAllFourUnits);
BENCHMARK (BM_RackAllFourReorderedEverySecond);
BENCHMARK (BM_RackEmpty);
BENCHMARK (BM_RackSingleUnit<FxReverb>)->Name ("BM_RackReverbOnly");
BENCHMARK (BM_RackSingleUnit<FxDigitalDelay>)->Name ("BM_RackDigitalDelayOnly");
BENCHMARK (BM_RackSingleUnit<FxAnalogDelay>)->Name ("BM_RackAnalogDelayOnly");
BENCHMARK (BM_RackSingleUnit<FxChorus>)->Name ("BM_RackChorusOnly");
