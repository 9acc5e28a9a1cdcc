// Cost of one voice rendering inside the engine, LFO modulation included (ns per voice-sample).
#include "sound/SynthEngine.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace qel_chords;

namespace
{
constexpr int kBlock = 256;

// Gives all voices the same patch, because startNote chooses which one plays, then starts a single
// note. The time of a render call is therefore that of one sounding voice plus the engine's own
// work per block.
void voiceBench (benchmark::State& state, bool bentSines)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate (48000.0f);
    for (auto& v : engine->voices)
    {
        if (bentSines)
        {
            v.setOscillator (0, SynthOscillator::sine, 2, 1.0f, 0.8f);
            v.setOscillator (1, SynthOscillator::sine, 3, 0.7f, 0.2f);
            v.setFilterType (FilterStage::bandPass);
            v.setFilterStyle (FilterStage::ladder);
            v.setDistStyle (DistortionStage::overdrive);
        }
        else
        {
            v.setOscillator (0, SynthOscillator::saw, 2, 1.0f, 0.5f);
            v.setOscillator (1, SynthOscillator::square, 2, 0.7f, 0.5f);
            v.setFilterType (FilterStage::lowPass);
            v.setFilterStyle (FilterStage::dualStage);
            v.setDistStyle (DistortionStage::hardClip);
        }
        v.setAntiAlias (true);
    }
    engine->setLfo (0, SynthLfo::sine, 3.0f, false, 2, 1.0f, 0.0f, false, 0.0f);
    engine->setLfoRouteAmount (0, modPitch, 0.1f);
    engine->setLfoRouteAmount (0, modCutoff, 0.3f);
    // Full sustain, and no note-off follows, so the voice goes on sounding however many iterations
    // are run.
    engine->setAmpEnvelope (0.01f, 0.0f, 1.0f, 0.2f);
    engine->startNote (220.0f, 1.0f, 0.0f, -1, 0.0f);

    float left[kBlock];
    for (auto _ : state)
    {
        // Clearing the buffer is inside the timed loop, so its small cost is part of the result.
        for (float& s : left)
            s = 0.0f;
        engine->renderVoices (left, nullptr, kBlock);
        benchmark::DoNotOptimize (left[0]);
    }
    // Both counters come from the time per sample. If a block takes 5.12 µs, the first shows 20
    // ns; the second multiplies that by 32 voices, 48000 samples and 100, giving about 3.07
    // percent.
    state.counters["per_voice_sample"] = benchmark::Counter (kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Share of one core for 32 such voices at 48 kHz, in percent (printed with a stray "s").
    state.counters["pct_of_one_core_for_32_voices_at_48k"] = benchmark::Counter (kBlock / (32.0 * 48000.0 * 100.0),
                                                                                 benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_VoiceSawSquareDualStageHardClipLfo (benchmark::State& s) { voiceBench (s, false); }
void BM_VoiceBentSinesTwoStageBandPassOverdriveLfo (benchmark::State& s) { voiceBench (s, true); }
} // namespace

BENCHMARK (BM_VoiceSawSquareDualStageHardClipLfo);
BENCHMARK (BM_VoiceBentSinesTwoStageBandPassOverdriveLfo);

namespace
{
// One chord change on a full engine: keeps, glides, starts and steals (ns per chord).
void BM_ChordStartSixteenNotesWithStealing (benchmark::State& state)
{
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate (48000.0f);
    // Sixteen notes against a limit of twelve voices: no chord fits whole, which forces the
    // stealing.
    engine->setMaxVoices (12);
    engine->setPortamento (true);
    float chords[2][16], vel[16];
    for (int j = 0; j < 16; ++j)
    {
        chords[0][j] = 110.0f * (1.0f + 0.2f * (float) j);
        chords[1][j] = 116.0f * (1.0f + 0.21f * (float) j);
        vel[j] = 0.8f;
    }
    int n = 0;
    for (auto _ : state)
    {
        // The bits of n vary the case: the chord alternates on every call, the third argument
        // steps through 0, 1 and 2 every two calls, and the flag flips every four. The pattern
        // repeats after 24 calls, so the result is an average over all six pairings of that
        // argument and the flag.
        engine->playChordNow (chords[n & 1], vel, 16, (uint8_t) ((n >> 1) % 3), (n & 4) != 0, true);
        ++n;
    }
}
} // namespace

BENCHMARK (BM_ChordStartSixteenNotesWithStealing);
