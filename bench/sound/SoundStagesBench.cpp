// Per-sample cost of the synth's stages; each benchmark reports ns per sample.
#include "sound/DistortionStage.h"
#include "sound/FilterStage.h"
#include "sound/SynthOscillator.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace qel_chords;

namespace
{
// Samples in one benchmark iteration. The counter below divides by this number, so each timed loop
// must process exactly this many samples.
constexpr int kBlock = 512;

// The rate flag multiplies the block size by the iterations and divides by the elapsed time; the
// invert flag turns samples per second into seconds per sample. For example, 1000 iterations in
// 5.12 ms are 512000 samples, or 1e8 per second, which inverts to 1e-8 and prints as "10n". Call
// it after the timed loop.
void reportPerSample (benchmark::State& state)
{
    // Shown as seconds per sample with an SI prefix: "12.3n" is 12.3 ns per sample.
    state.counters["per_sample"] = benchmark::Counter (kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void oscillator (benchmark::State& state, uint8_t wave, float shape, bool crossfading)
{
    SynthOscillator osc;
    osc.prepare (48000.0f);
    osc.setWave (wave);
    osc.setShape (shape);
    osc.setAntiAlias (true);
    osc.setFrequency (440.0f);
    // The first sample is drawn untimed, so anything the oscillator does only on its first call
    // stays out of the result.
    osc.next();
    float sum = 0.0f;
    for (auto _ : state)
    {
        if (crossfading)
        {
            // Written straight into the oscillator before each block, so a fade that runs out is
            // started again. Wave 0 fades from wave 2 and the others from wave 0, so the two waves
            // always differ.
            osc.previousWave = wave == 0 ? 2 : 0;
            osc.crossfade = 1.0f;
        }
        for (int i = 0; i < kBlock; ++i)
            sum += osc.next();
        // The sum is used nowhere else; without this the compiler could drop the loop being
        // measured.
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}

void BM_OscSawAntiAliased (benchmark::State& s) { oscillator (s, 2, 0.5f, false); }
void BM_OscSquareAntiAliased (benchmark::State& s) { oscillator (s, 3, 0.5f, false); }
void BM_OscTriangleAntiAliased (benchmark::State& s) { oscillator (s, 1, 0.5f, false); }
void BM_OscSineUnbent (benchmark::State& s) { oscillator (s, 0, 0.5f, false); }
void BM_OscBentSineCrossfading (benchmark::State& s) { oscillator (s, 0, 0.8f, true); }

void filter (benchmark::State& state, uint8_t type, uint8_t style, bool moving = true)
{
    FilterStage f;
    f.type = type;
    f.style = style;
    f.prepare (48000.0f);
    f.setResonance (3.0f);
    float x[kBlock];
    // The input is computed ahead so that the cost of std::sin is not timed. A step of 0.07
    // radians per sample is a tone of about 535 Hz at 48 kHz.
    for (int i = 0; i < kBlock; ++i)
        x[i] = 0.3f * std::sin ((float) i * 0.07f);
    float sum = 0.0f;
    int n = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            // The counter runs on across blocks and wraps after 1024 samples, so the cutoff climbs
            // from 300 to 4392 Hz over two blocks and then jumps back to 300. With moving false,
            // setCutoff is never called and the cost of following the cutoff drops out.
            if (moving)
                f.setCutoff (300.0f + (float) ((n++) & 1023) * 4.0f); // moves every sample
            sum += f.processSample (x[i]);
        }
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}

void BM_FilterLowPassMovingCutoffDualStage (benchmark::State& s) { filter (s, 0, FilterStage::dualStage); }
void BM_FilterLowPassMovingCutoffLadder (benchmark::State& s) { filter (s, 0, FilterStage::ladder); }
void BM_FilterBandPassSaturatingLadder (benchmark::State& s) { filter (s, 1, FilterStage::ladder); }
void BM_FilterBandPassSaturatingDualStage (benchmark::State& s) { filter (s, 1, FilterStage::dualStage); }
void BM_FilterBandPassSaturatingSmooth (benchmark::State& s) { filter (s, 1, FilterStage::smooth); }
// The three static runs repeat the set-up of a moving one above, so the difference between the two
// is the price of changing the cutoff on every sample.
void BM_FilterLowPassStaticCutoffDualStage (benchmark::State& s) { filter (s, 0, FilterStage::dualStage, false); }
void BM_FilterBandPassSaturatingLadderStaticCutoff (benchmark::State& s) { filter (s, 1, FilterStage::ladder, false); }
void BM_FilterBandPassSaturatingDualStageStaticCutoff (benchmark::State& s) { filter (s, 1, FilterStage::dualStage, false); }

void distortion (benchmark::State& state, uint8_t style)
{
    DistortionStage d;
    d.style = style;
    d.prepare (48000.0f);
    d.setDrive (2.0f);
    float x[kBlock];
    for (int i = 0; i < kBlock; ++i)
        x[i] = 0.3f * std::sin ((float) i * 0.07f);
    float sum = 0.0f;
    for (auto _ : state)
    {
        // One stage serves the whole run, so whatever state it keeps carries over from block to
        // block.
        for (int i = 0; i < kBlock; ++i)
            sum += d.processSample (x[i]);
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}

void BM_DistortionSoftClip (benchmark::State& s) { distortion (s, 0); }
void BM_DistortionHardClip (benchmark::State& s) { distortion (s, 1); }
void BM_DistortionOverdrive (benchmark::State& s) { distortion (s, 2); }
void BM_DistortionFoldback (benchmark::State& s) { distortion (s, 3); }
void BM_DistortionBitCrusher (benchmark::State& s) { distortion (s, 4); }
} // namespace

// Only functions registered here run, so a new one needs its own line; the function's name is also
// what the output and the command-line filter use.
BENCHMARK (BM_OscSawAntiAliased);
BENCHMARK (BM_OscSquareAntiAliased);
BENCHMARK (BM_OscTriangleAntiAliased);
BENCHMARK (BM_OscSineUnbent);
BENCHMARK (BM_OscBentSineCrossfading);
BENCHMARK (BM_FilterLowPassMovingCutoffDualStage);
BENCHMARK (BM_FilterLowPassMovingCutoffLadder);
BENCHMARK (BM_FilterBandPassSaturatingLadder);
BENCHMARK (BM_FilterBandPassSaturatingDualStage);
BENCHMARK (BM_FilterBandPassSaturatingSmooth);
BENCHMARK (BM_FilterLowPassStaticCutoffDualStage);
BENCHMARK (BM_FilterBandPassSaturatingLadderStaticCutoff);
BENCHMARK (BM_FilterBandPassSaturatingDualStageStaticCutoff);
BENCHMARK (BM_DistortionSoftClip);
BENCHMARK (BM_DistortionHardClip);
BENCHMARK (BM_DistortionOverdrive);
BENCHMARK (BM_DistortionFoldback);
BENCHMARK (BM_DistortionBitCrusher);
