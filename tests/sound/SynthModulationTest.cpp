/*
 * Tests modulation from source to voice: LFOs, macros, destination envelopes and offsets, set for
 * the whole engine or for a part. The SynthLfo tests mostly drive a bare LFO; the rest set up an
 * engine, start notes, render, and then read the voices' targets, the monitors or the pitch of the
 * audio. Values reach sounding voices during renderVoices, so a change needs a render before it
 * can be seen there, while a new voice takes the current values at startNote. Everything runs on
 * one thread, which lets the tests reach into the engine's members directly.
 */
#include "sound/SoundMeasure.h"
#include "sound/SynthEngine.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qel_chords;
using namespace qel::test;

namespace
{
// Leaves each voice with a plain sine and no filter or distortion, so the pitch can be measured by
// counting zero crossings.
std::unique_ptr<SynthEngine> makeEngine (float fs)
{
    auto e = std::make_unique<SynthEngine>();
    e->setSampleRate (fs);
    for (auto& v : e->voices)
    {
        v.filterEnabled = 0;
        v.distEnabled = 0;
        v.setOscillator (0, SynthOscillator::sine, 2, 1.0f, 0.5f);
        v.setAmpAttack (0.001f);
    }
    return e;
}

std::vector<float> renderEngine (SynthEngine& e, size_t n, size_t block = 512)
{
    std::vector<float> out (n, 0.0f);
    // The last block is shortened to what is left, so n need not be a multiple of the block size.
    // Passing null for the right channel asks for a mono render.
    for (size_t i = 0; i < n; i += block)
        e.renderVoices (out.data() + i, nullptr, (int) std::min (block, n - i));
    return out;
}

// Samples between successive wraps of an LFO's phase, read from its monitor once per sub-block.
std::vector<double> lfoPeriods (SynthEngine& e, int lfo, float fs, double seconds)
{
    std::vector<double> wraps;
    std::vector<float> buffer (SynthEngine::subBlockSize, 0.0f);
    float previous = e.getLfoPhaseMonitor ((uint8_t) lfo);
    const size_t blocks = (size_t) (seconds * fs / SynthEngine::subBlockSize);
    // The phase is seen only between sub-blocks, so a wrap is dated to the end of the sub-block it
    // fell in and a period can be off by up to one sub-block. A wrap shows as a drop in phase,
    // which requires the LFO to move less than a cycle per sub-block.
    for (size_t b = 1; b <= blocks; ++b)
    {
        e.renderVoices (buffer.data(), nullptr, SynthEngine::subBlockSize);
        const float phase = e.getLfoPhaseMonitor ((uint8_t) lfo);
        if (phase < previous)
            wraps.push_back ((double) b * SynthEngine::subBlockSize);
        previous = phase;
    }
    std::vector<double> periods;
    // The first wrap only marks a starting point, so n wraps give n - 1 periods.
    for (size_t i = 1; i < wraps.size(); ++i)
        periods.push_back (wraps[i] - wraps[i - 1]);
    return periods;
}
} // namespace

TEST (SynthLfo, TempoSyncedPeriodsAt120Bpm)
{
    struct Case
    {
        uint8_t division;
        double hz;
    };
    // At 120 BPM a beat lasts 0.5 s. Division 2 is one beat (2 Hz), 13 is sixteen beats (0.125
    // Hz), 7 is one and a half and 11 is two thirds of a beat. Division 40 gives the same rate as
    // 2.
    const Case cases[] = { { 2, 2.0 }, { 15, 16.0 }, { 13, 0.125 }, { 0, 0.5 }, { 7, 4.0 / 3.0 }, { 11, 3.0 }, { 40, 2.0 } };
    for (float fs : { 22050.0f, 48000.0f, 96000.0f })
        for (const auto& c : cases)
        {
            auto e = makeEngine (fs);
            // The free rate of 1 Hz matches none of the expected values, so an LFO that ignored
            // the tempo would fail.
            e->setLfo (0, SynthLfo::sine, 1.0f, true, c.division, 1.0f, 0.0f, true, 0.0f);
            e->setLfoRouteAmount (0, modReverbMix, 0.5f); // makes modulation live
            e->tempo.store (120.0f);
            // Two and a half cycles contain at least two wraps and so at least one full period,
            // whatever the division.
            const auto periods = lfoPeriods (*e, 0, fs, 2.5 / c.hz);
            ASSERT_GE (periods.size(), 1u) << (int) c.division;
            for (double p : periods)
                EXPECT_NEAR (p, fs / c.hz, 32.0) << "fs " << fs << " division " << (int) c.division;
        }
}

TEST (SynthLfo, RateInputMultipliesAndCaps)
{
    SynthLfo lfo;
    lfo.setSampleRate (48000.0f);
    lfo.setRate (2.0f);
    // The rate input works in powers of four: 2 gives 4^2 = 16, so 2 Hz becomes 32 Hz.
    lfo.setModulation (2.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (lfo.rateMultiplier, 16.0f);
    lfo.advance (4800); // 0.1 s at 32 Hz = 3.2 cycles
    EXPECT_NEAR (lfo.phase, 0.2, 1e-4);
    // The multiplier of 16 is still in force, so 50 Hz would become 800 Hz and is held at 200. The
    // setter's own limit of 50 Hz, checked below, applies before the multiplier.
    lfo.setRate (50.0f);
    lfo.phase = 0.0;
    lfo.advance (24); // 0.5 ms at the 200 Hz cap
    EXPECT_NEAR (lfo.phase, 0.1, 1e-4);
    lfo.setRate (100.0f);
    EXPECT_EQ (lfo.rate, 50.0f);
}

TEST (SynthLfo, PhaseDepthAndFade)
{
    SynthLfo lfo;
    // Degrees are divided by 360 and wrapped into one cycle: -90 gives -0.25, which becomes 0.75,
    // and 450 gives 1.25, which becomes 0.25.
    lfo.setPhase (-90.0f);
    EXPECT_FLOAT_EQ (lfo.startPhase, 0.75f);
    lfo.setPhase (450.0f);
    EXPECT_FLOAT_EQ (lfo.startPhase, 0.25f);

    lfo.setWave (SynthLfo::square);
    lfo.setPhase (0.0f);
    lfo.reset();
    lfo.setDepth (0.7f);
    lfo.setModulation (0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (lfo.output, 0.7f);
    // The second input adds to the depth: 0.7 + 0.6 = 1.3, limited to 1. Each call replaces all
    // three inputs, so the next one returns to a depth of 0.7.
    lfo.setModulation (0.0f, 0.6f, 0.0f);
    EXPECT_FLOAT_EQ (lfo.output, 1.0f);   // clamped sum
    lfo.setModulation (0.0f, 0.0f, 1.0f); // half a cycle later
    EXPECT_FLOAT_EQ (lfo.output, -0.7f);

    SynthLfo fading;
    fading.setSampleRate (48000.0f);
    fading.setWave (SynthLfo::square);
    fading.setFade (2.0f);
    // At 0.01 Hz the square stays in its positive half for 50 s, so the output equals the fade
    // level throughout the 2 s fade.
    fading.setRate (0.01f);
    fading.reset();
    EXPECT_EQ (fading.output, 0.0f);
    fading.advance (48000);
    EXPECT_NEAR (fading.output, 0.5f, 1e-4f);
    fading.advance (48000);
    EXPECT_NEAR (fading.output, 1.0f, 1e-4f);
    // With no fade time, reset must start at full level and not at zero.
    fading.setFade (0.0f);
    fading.reset();
    EXPECT_EQ (fading.fadeLevel, 1.0f);
}

TEST (SynthLfo, WaveShapes)
{
    struct Case
    {
        uint8_t wave;
        double phase;
        float expected;
    };
    // The third shape passes through zero at the start of the cycle and jumps at half, and the
    // square switches at half. Wave 9 gives silence instead of reading past the known shapes.
    const Case cases[] = { { 0, 0.25, 1.0f }, { 1, 0.125, 0.5f }, { 1, 0.5, 0.0f }, { 1, 0.75, -1.0f }, { 2, 0.25, 0.5f }, { 2, 0.75, -0.5f }, { 3, 0.49, 1.0f }, { 3, 0.51, -1.0f }, { 9, 0.3, 0.0f } };
    for (const auto& c : cases)
    {
        SynthLfo lfo;
        lfo.setWave (c.wave);
        lfo.phase = c.phase;
        // Writing phase directly does not refresh output, so it has to be recomputed by hand.
        lfo.updateOutput();
        EXPECT_NEAR (lfo.output, c.expected, 1e-5f) << (int) c.wave << " " << c.phase;
    }
}

TEST (SynthLfo, SampleAndHoldChangesExactlyAtTheWrap)
{
    SynthLfo lfo;
    lfo.setSampleRate (1000.0f);
    lfo.setWave (SynthLfo::sampleAndHold);
    lfo.setRate (1.0f);
    lfo.reset();
    const float first = lfo.output;
    // One cycle is 1000 samples here. 999 stop one short of the wrap, and two more cross it, which
    // is the only moment a new value is drawn.
    lfo.advance (999);
    EXPECT_EQ (lfo.output, first);
    lfo.advance (2);
    EXPECT_NE (lfo.output, first);
    EXPECT_GE (lfo.output, -1.0f);
    EXPECT_LE (lfo.output, 1.0f);
}

TEST (SynthModulation, LfoOnPitchSwingsOneSemitone)
{
    for (float fs : { 44100.0f, 96000.0f })
    {
        auto e = makeEngine (fs);
        e->setLfo (0, SynthLfo::square, 1.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
        // Full scale on pitch is two semitones, so a depth of 1 times an amount of 0.5 swings one
        // semitone each way.
        e->setLfoRouteAmount (0, modPitch, 0.5f);
        e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
        const auto x = renderEngine (*e, (size_t) fs);
        // Square LFO: +1 for the first half second, -1 for the second.
        auto window = [&] (double from, double to) {
            return zeroCrossingFrequency (std::vector<float> (x.begin() + (size_t) (from * fs), x.begin() + (size_t) (to * fs)), fs);
        };
        // The windows stay 0.1 s clear of the note start and of the LFO's switches, so attack and
        // ramps do not disturb the measurement.
        EXPECT_NEAR (window (0.1, 0.4), 440.0 * std::pow (2.0, 1.0 / 12.0), 0.5) << fs;
        EXPECT_NEAR (window (0.6, 0.9), 440.0 * std::pow (2.0, -1.0 / 12.0), 0.5) << fs;
        EXPECT_NEAR (e->getDestinationMonitor (modPitch), -0.5f, 1e-5f);
    }
}

TEST (SynthModulation, ConstantOffsetsAndOverridingParts)
{
    auto e = makeEngine (48000.0f);
    float offsets[modSlotCount] {};
    // The target and the monitors below are in the same units: 0.5 means one semitone.
    offsets[modPitch] = 0.5f; // one semitone up
    e->setConstantOffsets (offsets);
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    // The fourth argument assigns the note to a part, and -1 means none. Voices are taken in
    // order, so this note lands in voices[1].
    e->startNote (330.0f, 1.0f, 0.0f, 3, 0.0f);
    e->setPartOverride (3, true);
    renderEngine (*e, 512);
    SynthVoice& free = e->voices[0];
    SynthVoice& partVoice = e->voices[1];
    ASSERT_EQ (partVoice.part, 3);
    EXPECT_FLOAT_EQ (free.modTarget[modPitch], 0.5f);
    EXPECT_FLOAT_EQ (partVoice.modTarget[modPitch], 0.0f); // an overriding part takes no engine values
    float partOffsets[modSlotCount] {};
    partOffsets[modPitch] = -0.25f;
    e->setPartOffsets (3, partOffsets);
    renderEngine (*e, 512);
    EXPECT_FLOAT_EQ (partVoice.modTarget[modPitch], -0.25f);
    e->setPartOverride (3, false);
    renderEngine (*e, 512);
    // 0.5 from the engine plus -0.25 from the part gives 0.25. While the override was on, only the
    // part's -0.25 counted.
    EXPECT_FLOAT_EQ (partVoice.modTarget[modPitch], 0.25f); // adds to the engine's values
    EXPECT_NEAR (e->getPartMonitor (3, modPitch), 0.25f, 1e-6f);
}

TEST (SynthModulation, IdleVoiceStartsWithTheCurrentModulation)
{
    auto e = makeEngine (48000.0f);
    float offsets[modSlotCount] {};
    offsets[modPitch] = 0.5f;
    e->setConstantOffsets (offsets);
    // Modulation keeps being worked out with no voice sounding, so there is a current value for
    // the next note to adopt.
    renderEngine (*e, 2048); // nothing sounds
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    EXPECT_FLOAT_EQ (e->voices[0].modTarget[modPitch], 0.5f);
    EXPECT_FLOAT_EQ (e->voices[0].modCurrent[modPitch], 0.5f); // no ramp up from 0
    float partOffsets[modSlotCount] {};
    partOffsets[modPitch] = 0.25f;
    e->setPartOffsets (5, partOffsets);
    renderEngine (*e, 512);
    e->startNote (550.0f, 1.0f, 0.0f, 5, 0.0f);
    // The engine's 0.5 and the part's 0.25 are both in place from the first sample.
    EXPECT_FLOAT_EQ (e->voices[1].modCurrent[modPitch], 0.75f);
}

TEST (SynthModulation, ClearingEverythingPushesZerosOnceThenStops)
{
    auto e = makeEngine (48000.0f);
    e->setLfo (0, SynthLfo::square, 1.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
    e->setLfoRouteAmount (0, modCutoff, 1.0f);
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    renderEngine (*e, 512);
    EXPECT_TRUE (e->pushPending);
    EXPECT_NE (e->voices[0].modTarget[modCutoff], 0.0f);
    e->setLfoRouteAmount (0, modCutoff, 0.0f);
    // Nothing feeds the voices any more, but they still hold the last target. pushPending
    // therefore stays set for one more render, which writes the zeros and then clears it; without
    // that push the cutoff would stay offset.
    EXPECT_FALSE (e->isModulationLive());
    renderEngine (*e, 512);
    EXPECT_FALSE (e->pushPending);
    EXPECT_EQ (e->voices[0].modTarget[modCutoff], 0.0f);
    const double phase = e->lfos[0].phase;
    renderEngine (*e, 512);
    EXPECT_NE (e->lfos[0].phase, phase); // the LFO keeps running at block rate
}

TEST (SynthModulation, MacroOnLfoRateSpeedsItUp)
{
    auto e = makeEngine (48000.0f);
    e->setLfo (0, SynthLfo::sine, 2.0f, false, 2, 1.0f, 0.0f, false, 0.0f);
    e->setLfoRouteAmount (0, modReverbMix, 0.1f);
    e->setMacroSource (0, 0.001f, 0.0f, 1.0f, 0.1f, 1.0f);
    e->setMacroAmount (0, modLfoARate, 0.5f); // x 4^0.5 = 2 with the macro at full level
    EXPECT_TRUE (e->macroActive);
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    // 0.1 s takes the voice's macro source well past its 1 ms attack, so the rate is steady before
    // periods are measured.
    renderEngine (*e, 4800);
    EXPECT_NEAR (e->getMacroMonitor (0), 1.0f, 1e-4f);
    const auto periods = lfoPeriods (*e, 0, 48000.0f, 1.0);
    ASSERT_GE (periods.size(), 2u);
    // 2 Hz times 2 is 4 Hz, or 12000 samples. The last period is the one furthest from the
    // start-up.
    EXPECT_NEAR (periods.back(), 48000.0 / 4.0, 32.0);
    e->releaseAllNow();
    renderEngine (*e, 48000);
    EXPECT_EQ (e->getMacroMonitor (0), 0.0f); // no active voice
}

TEST (SynthModulation, DestinationEnvelopeOnPitchIsPublished)
{
    auto e = makeEngine (48000.0f);
    e->setEnvelope (modPitch, 0.001f, 0.0f, 1.0f, 0.1f);
    e->setEnvelopeDepth (modPitch, 0.5f); // envelope at full level: one semitone
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    const auto x = renderEngine (*e, 24000);
    EXPECT_NEAR (zeroCrossingFrequency (x, 48000.0, 4800), 440.0 * std::pow (2.0, 1.0 / 12.0), 0.5);
    EXPECT_NEAR (e->getDestinationMonitor (modPitch), 0.5f, 1e-4f);
    float level = 0.0f;
    int stage = 0;
    e->readVoiceEnvelope (modPitch, level, stage);
    EXPECT_NEAR (level, 1.0f, 1e-5f);
    EXPECT_EQ (stage, SynthEnvelope::sustainStage);
    // Taking the trigger also clears it, so each one is reported once and a display does not
    // restart twice for a single note.
    EXPECT_TRUE (e->takeVoiceEnvelopeTrigger (modPitch));
    EXPECT_FALSE (e->takeVoiceEnvelopeTrigger (modPitch));
}

TEST (SynthModulation, NotesPartsAndVoiceCounting)
{
    auto e = makeEngine (48000.0f);
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    e->startNote (440.3f, 0.5f, 0.0f, -1, 0.0f); // within 0.5 Hz: the same voice
    EXPECT_EQ (e->countActiveVoices(), 1);
    e->startNote (550.0f, 1.0f, 0.0f, -1, 0.0f);
    EXPECT_EQ (e->countActiveVoices(), 2);
    EXPECT_TRUE (e->isAnyVoiceActive());
    // The note changes pitch within its voice, so index 1 still holds it and no further voice is
    // used.
    e->moveNote (550.0f, 660.0f, 1.0f, 0.0f, -1, 0.0f);
    EXPECT_EQ (e->voices[1].getPitch(), 660.0f);
    e->fadeOutNote (660.0f, -1, 0.01f);
    EXPECT_TRUE (e->voices[1].isReleasing());
    e->startNote (0.0f, 1.0f, 0.0f, -1, 0.0f);
    e->startNote (std::nanf (""), 1.0f, 0.0f, -1, 0.0f);
    // The zero and NaN pitches were ignored. The fading voice still counts, because a releasing
    // voice stays active until its envelope ends and nothing has been rendered since.
    EXPECT_EQ (e->countActiveVoices(), 2);
    // The limit is held between 1 and 32, so at least one voice can always play.
    e->setMaxVoices (0);
    EXPECT_EQ (e->maxVoices.load(), 1);
    e->setMaxVoices (40);
    EXPECT_EQ (e->maxVoices.load(), 32);
}

TEST (SynthModulation, PartEnvelopeRouteReplacesAndRestoresTheEngineRoute)
{
    auto e = makeEngine (48000.0f);
    e->setEnvelope (modCutoff, 0.2f, 0.0f, 1.0f, 0.3f);
    PartEnvelopeRoute route;
    route.enabled = 1;
    route.attack = 0.05f;
    route.depth = 0.7f;
    // The route is stored for part 2 before the note starts, and the voice picks it up when
    // startNote assigns it to that part.
    e->setPartEnvelopeRoute (2, modCutoff, route);
    e->startNote (440.0f, 1.0f, 0.0f, 2, 0.0f);
    SynthVoice& v = e->voices[0];
    EXPECT_FLOAT_EQ (v.destEnv[modCutoff].attack, 0.05f);
    EXPECT_FLOAT_EQ (v.getDepth (modCutoff), 0.7f);
    EXPECT_TRUE (e->partOverrideMask[0] & (uint64_t { 1 } << modCutoff));
    // Moving the voice to no part has to undo the whole route: the attack returns to the engine's
    // 0.2 s, the depth to 0 because the engine never set one, and the mask bit is cleared.
    e->applyPartModulation (v, -1);
    EXPECT_FLOAT_EQ (v.destEnv[modCutoff].attack, 0.2f);
    EXPECT_FLOAT_EQ (v.getDepth (modCutoff), 0.0f);
    EXPECT_FALSE (e->partOverrideMask[0] & (uint64_t { 1 } << modCutoff));
}

TEST (SynthModulation, StereoIsNeededOnlyForPanOrReverb)
{
    auto e = makeEngine (48000.0f);
    e->startNote (440.0f, 1.0f, 0.0f, -1, 0.0f);
    EXPECT_FALSE (e->needsStereo());
    // A route to pan is enough by itself, although the note is centred, since the LFO may move it
    // at any moment. Removing the route leaves the voice's own pan as the only reason for stereo.
    e->setLfoRouteAmount (1, modPan, 0.3f);
    EXPECT_TRUE (e->needsStereo());
    e->setLfoRouteAmount (1, modPan, 0.0f);
    e->voices[0].setPan (0.2f);
    EXPECT_TRUE (e->needsStereo());
}

TEST (SynthModulation, RenderingWithLiveModulationDoesNotAllocate)
{
    auto e = makeEngine (48000.0f);
    e->setLfo (0, SynthLfo::triangle, 3.0f, false, 2, 1.0f, 0.0f, true, 0.0f);
    e->setLfoRouteAmount (0, modPitch, 0.2f);
    e->setLfoRouteAmount (0, modCutoff, 0.5f);
    e->setEnvelopeDepth (modOsc1Shape, 0.3f);
    e->setMacroAmount (1, modLfoBDepth, 0.4f);
    std::vector<float> l (480), r (480);
    // The buffers are allocated before the counter starts. Unlike a test of rendering alone, this
    // one also counts startNote.
    ScopedAllocationCount count;
    for (int b = 0; b < 100; ++b)
    {
        // Notes start at blocks 0, 20, 40, 60 and 80, from 220 up to 1100 Hz. b % 3 - 1 gives
        // parts -1, 1, 0, -1 and 1, so notes with and without a part are both covered.
        if (b % 20 == 0)
            e->startNote (220.0f * (float) (1 + b / 20), 0.8f, 0.1f, b % 3 - 1, 0.01f);
        e->renderVoices (l.data(), r.data(), 480);
    }
    EXPECT_EQ (count.allocations(), 0u);
}
