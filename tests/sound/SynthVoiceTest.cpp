/*
 * Drives a single SynthVoice and checks both the sound it makes and the state it holds, from
 * pitch, envelopes and glide to filter switches, panning, release and allocation. The tests build
 * a voice with makeVoice, set parameters, call start and then pull samples, mostly through
 * renderMono. Time passes for the voice only as samples are rendered, so a renderMono call whose
 * result is dropped moves it forward: 4800 samples are 100 ms at 48 kHz. A setter placed between
 * two renders therefore acts on a sounding voice, and the order of setters, start and renders is
 * part of what is checked.
 */
#include "sound/SoundMeasure.h"
#include "sound/SynthVoice.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

using namespace qel_chords;
using namespace qel::test;

namespace
{
// A voice with clean sines and both stages switched off, unless a test turns them on.
std::unique_ptr<SynthVoice> makeVoice (float fs)
{
    auto v = std::make_unique<SynthVoice>();
    v->setSampleRate (fs);
    v->filterEnabled = 0;
    v->distEnabled = 0;
    v->setOscillator (0, SynthOscillator::sine, 2, 1.0f, 0.5f);
    // The second oscillator starts at level 0, so one sine sounds until a test raises it with
    // setLevel (1, ...).
    v->setOscillator (1, SynthOscillator::sine, 2, 0.0f, 0.5f);
    // A 1 ms attack gets the envelope out of the way: windows that begin 50 or 100 ms after the
    // start measure a steady tone.
    v->setAmpAttack (0.001f);
    return v;
}

std::vector<float> renderMono (SynthVoice& v, size_t n, size_t block = 256)
{
    std::vector<float> out (n, 0.0f);
    // The last block is cut to what is left: 2416 samples in blocks of 256 make nine full blocks
    // and one of 112. Tests that read the voice's state afterwards pass a small block where the
    // step size matters.
    for (size_t i = 0; i < n; i += block)
        v.render (out.data() + i, nullptr, (int) std::min (block, n - i));
    return out;
}

double peakAmplitude (const std::vector<float>& x, size_t from, size_t to) { return maxAbs (x, from, to); }
} // namespace

TEST (SynthVoice, FootagesSoundAtTheirMultiples)
{
    struct Case
    {
        uint8_t foot1, foot2;
        double f1, f2;
    };
    // A foot from 0 to 4 scales the pitch by 2^(foot - 2): at 440 Hz foot 3 gives 880 and foot 0
    // gives 110. Foot 7 lies outside that range and must sound like foot 2.
    const Case cases[] = { { 3, 1, 880.0, 220.0 }, { 4, 0, 1760.0, 110.0 }, { 2, 2, 440.0, 440.0 }, { 7, 2, 440.0, 440.0 } };
    for (float fs : kSampleRates)
        for (const auto& c : cases)
        {
            auto v = makeVoice (fs);
            v->setFoot (0, c.foot1);
            v->setFoot (1, c.foot2);
            v->setLevel (1, 1.0f);
            v->start (440.0f, 1.0f, true, 0.0f);
            const size_t n = (size_t) (fs * 0.3f);
            auto x = renderMono (*v, n);
            // The window runs from 0.1 s to 0.3 s, past the attack, so the amplitudes are those of
            // the held tone.
            const size_t from = (size_t) (fs * 0.1f);
            const double a1 = amplitudeAt (x, c.f1, fs, from, n);
            const double a2 = amplitudeAt (x, c.f2, fs, from, n);
            EXPECT_GT (a1, 0.1) << fs << " foot " << (int) c.foot1;
            EXPECT_GT (a2, 0.1) << fs << " foot " << (int) c.foot2;
            // Where a foot leaves an oscillator at 440 Hz there must be energy at that pitch, so
            // the leak test applies to the first two cases alone. In those, the played pitch
            // itself has to be below 1% of the shifted tone and both oscillators equally loud
            // within 5%.
            if (c.f1 != 440.0 && c.f2 != 440.0)
            {
                EXPECT_LT (amplitudeAt (x, 440.0, fs, from, n), 0.01 * a1);
                EXPECT_NEAR (a1, a2, 0.05 * a1);
            }
        }
}

TEST (SynthVoice, Osc2DetuneShiftsItsPitch)
{
    auto v = makeVoice (48000.0f);
    // With the first oscillator muted the signal is one sine, and counting zero crossings gives
    // its frequency directly.
    v->setLevel (0, 0.0f);
    v->setLevel (1, 1.0f);
    // 1200 cents are one octave, so the 220 Hz note must be heard at 440 Hz.
    v->setOsc2Detune (1200.0f);
    v->start (220.0f, 1.0f, true, 0.0f);
    auto x = renderMono (*v, 24000);
    EXPECT_NEAR (zeroCrossingFrequency (x, 48000.0, 2400), 440.0, 0.5);
}

TEST (SynthVoice, RetriggerFallsForTenMillisecondsAtTheOldPitch)
{
    const float fs = 48000.0f;
    auto v = makeVoice (fs);
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 9600);
    v->start (660.0f, 1.0f, true, 0.0f);
    // The voice is still sounding, so the second start keeps 440 Hz as the held pitch during the
    // 10 ms fade (480 samples) before 660 Hz begins.
    EXPECT_EQ (v->heldPitch, 440.0f);
    auto x = renderMono (*v, 9600);
    // The slice stops at 470, just short of the fade's end. It holds little more than four periods
    // of 440 Hz, hence the wide tolerance of 15 Hz.
    EXPECT_NEAR (zeroCrossingFrequency (std::vector<float> (x.begin(), x.begin() + 470), fs), 440.0, 15.0);
    // The fall is linear: the peak in the last quarter of the fade is well below the first.
    EXPECT_LT (peakAmplitude (x, 360, 480), 0.4 * peakAmplitude (x, 0, 120));
    EXPECT_LT (peakAmplitude (x, 470, 490), 0.02);
    EXPECT_NEAR (zeroCrossingFrequency (x, fs, 2400), 660.0, 1.0);
    // Zero marks that no old pitch is being held any more.
    EXPECT_EQ (v->heldPitch, 0.0f);
}

TEST (SynthVoice, LegatoRestartOnSameNoteOnlyTakesVelocity)
{
    auto v = makeVoice (48000.0f);
    v->start (440.0f, 0.5f, true, 0.0f);
    renderMono (*v, 4800);
    const int stage = v->ampEnv.stage;
    // 440.2 Hz is close enough to 440 to count as the same note: noteHz stays at exactly 440 and
    // the velocity alone changes.
    v->start (440.2f, 0.9f, false, 0.0f);
    EXPECT_EQ (v->velocity, 0.9f);
    EXPECT_EQ (v->noteHz, 440.0f);
    EXPECT_EQ (v->ampEnv.stage, stage);
    v->start (550.0f, 0.9f, false, 0.0f); // legato to a new pitch: envelopes untouched
    EXPECT_EQ (v->getPitch(), 550.0f);
    EXPECT_EQ (v->ampEnv.stage, stage);
}

TEST (SynthVoice, GlideMovesPitchLinearlyFromTheSoundingNote)
{
    const float fs = 48000.0f;
    auto v = makeVoice (fs);
    v->setGlideEnabled (true);
    v->setGlideTime (200.0f);
    v->start (220.0f, 1.0f, true, 0.0f);
    renderMono (*v, 4800);
    v->start (440.0f, 1.0f, true, 0.0f);
    EXPECT_TRUE (v->glide.gliding);
    renderMono (*v, 4800); // 100 ms: halfway
    // The glide is linear in Hz, so halfway is 220 + 110 = 330. One that was linear in octaves
    // would be at about 311 here.
    EXPECT_NEAR (v->currentPitch(), 330.0f, 1.0f);
    auto x = renderMono (*v, 9600);
    EXPECT_FALSE (v->glide.gliding);
    // The 200 ms glide has 4800 samples left when this render begins, so measuring from 5000
    // leaves out the moving part.
    EXPECT_NEAR (zeroCrossingFrequency (x, fs, 5000), 440.0, 0.5);
}

TEST (SynthVoice, AmpEnvelopeReachesFullLevelAtItsAttackTimeWhenBlendedWithTheGate)
{
    const float fs = 48000.0f;
    for (float blend : { 1.0f, 0.5f, 0.0f }) // 0 leaves only the gate envelope
    {
        auto v = makeVoice (fs);
        v->setAmpAttack (0.1f);
        v->setDestDepth (modAmpLevel, blend);
        v->start (440.0f, 1.0f, true, 0.0f);
        auto x = renderMono (*v, 9600, 64);
        const double full = peakAmplitude (x, 7200, 9600);
        // At half the attack time the amp envelope is at S(0.5) = 0.5.
        const double expectedHalf = (1.0 - blend) + blend * 0.5;
        // 2400 is half of the 4800-sample attack. The 100-sample window is longer than half a
        // period of 440 Hz (about 55 samples), so it contains a crest to measure.
        EXPECT_NEAR (peakAmplitude (x, 2350, 2450) / full, expectedHalf, 0.05) << blend;
        EXPECT_GT (peakAmplitude (x, 4700, 4800) / full, 0.98) << blend;
        EXPECT_NE (v->ampEnv.stage, SynthEnvelope::attackStage);
    }
    // The second part reads the envelope itself: 2400 of 4800 samples must leave it in its attack
    // at a progress of 0.5, so the blend does not change its timing.
    auto v = makeVoice (fs);
    v->setAmpAttack (0.1f);
    v->setDestDepth (modAmpLevel, 0.5f);
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 2400);
    EXPECT_EQ (v->ampEnv.stage, SynthEnvelope::attackStage);
    EXPECT_NEAR (v->ampEnv.attackProgress, 0.5f, 0.01f);
}

TEST (SynthVoice, GateBlendTurnedOnWhileHeldDoesNotDip)
{
    // The gate follows the note while the blend is off, so blending it in on a held note
    // at full sustain changes nothing.
    auto v = makeVoice (48000.0f);
    v->start (440.0f, 1.0f, true, 0.0f);
    const auto before = renderMono (*v, 4800);
    v->setDestDepth (modAmpLevel, 0.3f);
    const auto after = renderMono (*v, 4800);
    const float level = maxAbs (before, 2400);
    float lowest = 1e9f;
    // Windows overlap by half, so a short dip cannot hide between them. The loop bound keeps each
    // one at its full 110 samples, since a shorter one could miss the crest and look like a dip.
    for (size_t from = 0; from + 110 <= after.size(); from += 55) // a period of 440 Hz is 109 samples
        lowest = std::min (lowest, maxAbs (after, from, from + 110));
    EXPECT_GT (lowest, 0.98f * level);
}

TEST (SynthVoice, CutoffGlidesWithThePitchOnlyWhileGlideIsOn)
{
    // How far the filter's cutoff has come, in octaves, 30 ms after a jump from 200 Hz to 3200 Hz.
    auto octavesAfterJump = [] (bool glideOn, bool timeAfterSwitch) {
        auto v = makeVoice (48000.0f);
        v->filterEnabled = 1;
        // Without key tracking the cutoff depends on setCutoff and not on the note, so the octaves
        // measured belong to the jump alone.
        v->keyTrack = 0;
        // The glide time and the glide switch are set in both orders, because the cutoff has to
        // end up with the same smoothing whichever comes first.
        if (timeAfterSwitch)
        {
            v->setGlideEnabled (glideOn);
            v->setGlideTime (500.0f);
        }
        else
        {
            v->setGlideTime (500.0f);
            v->setGlideEnabled (glideOn);
        }
        v->setCutoff (200.0f);
        v->start (440.0f, 1.0f, true, 0.0f);
        renderMono (*v, 4800);
        v->setCutoff (3200.0f);
        renderMono (*v, 1440, 32);
        // The whole jump is log2 (3200 / 200) = 4 octaves. The 1440 samples rendered are 30 ms, a
        // small part of the 500 ms glide time.
        return std::log2 (v->filter.cutoffSmoothed / 200.0f);
    };
    for (bool timeAfterSwitch : { false, true })
    {
        EXPECT_GT (octavesAfterJump (false, timeAfterSwitch), 3.3f) << timeAfterSwitch; // without glide: within ms
        EXPECT_LT (octavesAfterJump (true, timeAfterSwitch), 2.0f) << timeAfterSwitch;  // with glide: over its time
    }
}

TEST (SynthVoice, DiscreteSwitchDipsForTwoMilliseconds)
{
    for (float fs : { 22050.0f, 48000.0f, 192000.0f })
    {
        auto v = makeVoice (fs);
        v->filterEnabled = 1;
        v->start (440.0f, 1.0f, true, 0.0f);
        renderMono (*v, (size_t) (fs * 0.1f));
        v->setFilterType (FilterStage::highPass);
        EXPECT_EQ (v->filter.type, FilterStage::lowPass); // waits for the fade-out
        const size_t twoMs = (size_t) (fs * 0.002f);
        std::vector<float> levels;
        std::vector<float> out (twoMs * 3, 0.0f);
        for (size_t i = 0; i < out.size(); ++i)
        {
            // One sample per call lets switchLevel be read after each sample, which gives the
            // exact course of the dip.
            v->render (&out[i], nullptr, 1);
            levels.push_back (v->switchLevel);
        }
        const auto low = std::min_element (levels.begin(), levels.end()) - levels.begin();
        // The switch fades out over 2 ms and back in over 2 ms. At 48 kHz the lowest point is near
        // sample 96, and the 288 samples rendered leave time to return to exactly 1.
        EXPECT_NEAR ((double) low, (double) twoMs, 2.0) << fs;
        EXPECT_EQ (levels[(size_t) low], 0.0f);
        EXPECT_EQ (v->filter.type, FilterStage::highPass);
        EXPECT_EQ (levels.back(), 1.0f);
        EXPECT_LT (std::fabs (out[(size_t) low]), 1e-6f);
    }
    auto silent = makeVoice (48000.0f);
    silent->setFilterType (2);
    EXPECT_EQ (silent->filter.type, 2); // a silent voice switches at once
}

TEST (SynthVoice, InactiveOscillatorTwoIsNotComputed)
{
    auto v = makeVoice (48000.0f);
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 4800);
    EXPECT_EQ (v->oscillators[1].phase, 0.0f);
    // At 440 Hz, 4800 samples hold 44 whole cycles, so a running oscillator could be back near
    // phase 0. The started flag tells the two cases apart.
    EXPECT_FALSE (v->oscillators[1].started);
}

TEST (SynthVoice, KeyTrackingRaisesCutoffByOctaves)
{
    auto v = makeVoice (48000.0f);
    v->filterEnabled = 1;
    v->setCutoff (1000.0f);
    // This is twice 261.6256 Hz, the pitch at which key tracking leaves the cutoff alone, so 1000
    // Hz becomes 2000 Hz.
    v->start (523.2512f, 1.0f, true, 0.0f);
    renderMono (*v, 256);
    EXPECT_NEAR (v->filter.cutoffTarget, 2000.0f, 1.0f);
    v->keyTrack = 0;
    v->start (523.2512f, 1.0f, true, 0.0f);
    renderMono (*v, 256);
    EXPECT_NEAR (v->filter.cutoffTarget, 1000.0f, 1.0f);
}

TEST (SynthVoice, NaNFromTheFilterSilencesOneSampleAndTheVoiceGoesOn)
{
    auto v = makeVoice (48000.0f);
    v->filterEnabled = 1;
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 2400);
    // The filter feeds its state back into itself, so a NaN placed there would stay in every later
    // sample unless the voice clears it.
    v->filter.stage1State1 = std::numeric_limits<double>::quiet_NaN();
    auto x = renderMono (*v, 2400);
    for (float s : x)
        ASSERT_TRUE (std::isfinite (s));
    EXPECT_GT (maxAbs (x, 1200, 2400), 0.05f);
}

TEST (SynthVoice, PanSplitsBetweenChannels)
{
    auto v = makeVoice (48000.0f);
    v->setPan (-1.0f);
    v->start (440.0f, 1.0f, true, 0.0f);
    std::vector<float> l (4800), r (4800);
    v->render (l.data(), r.data(), 4800);
    EXPECT_GT (maxAbs (l), 0.1f);
    EXPECT_EQ (maxAbs (r), 0.0f);
    v->setPan (0.0f);
    // Both buffers are emptied so that nothing of the hard-left render can take part in the
    // comparison, which asks for identical samples at centre.
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    v->render (l.data(), r.data(), 4800);
    EXPECT_EQ (l, r);
}

TEST (SynthVoice, MovingTheFilterOutOfTheVoiceFadesItInFiveMilliseconds)
{
    auto v = makeVoice (48000.0f);
    v->filterEnabled = 1;
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 4800);
    v->filterInVoice = 0;
    renderMono (*v, 120, 1);
    EXPECT_NEAR (v->filterWet, 0.5f, 0.01f);
    EXPECT_NEAR (v->placementGain, 0.5f, 0.01f);
    // Five milliseconds are 240 samples, 120 of them already rendered. The 122 here leave two
    // spare for rounding, after which both gains must be exactly 0.
    renderMono (*v, 122, 1);
    EXPECT_EQ (v->filterWet, 0.0f);
    EXPECT_EQ (v->placementGain, 0.0f);
}

TEST (SynthVoice, ReleaseEndsTheVoiceAndFadeOutReleasesIt)
{
    auto v = makeVoice (48000.0f);
    v->setAmpRelease (0.05f);
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 1000);
    v->fadeOutAndRelease (0.01f);
    EXPECT_TRUE (v->isReleasing());
    // The 10 ms fade lasts 480 samples. The voice reports itself as releasing from the call on,
    // while the amp envelope enters its release once the fade is over.
    renderMono (*v, 480, 16);
    EXPECT_TRUE (v->ampEnv.isReleasing());
    // The 50 ms release takes 2400 samples, with 16 more for the block in which the voice ends.
    renderMono (*v, 2400 + 16);
    EXPECT_FALSE (v->isActive());
    EXPECT_FALSE (v->publishedActive.load());
}

TEST (SynthVoice, RepitchingAFadingVoiceWithoutRetriggerLetsItFadeOut)
{
    // A voice fading out towards its release is a tail: re-pitched without a new attack it
    // goes on fading and ends, instead of holding at whatever level the fade had reached.
    auto v = makeVoice (48000.0f);
    v->setAmpRelease (0.05f);
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 4800);
    v->fadeOutAndRelease (0.02f);
    // This is half of the 960-sample fade, so the new pitch arrives while the level is part of the
    // way down.
    renderMono (*v, 480);
    ASSERT_TRUE (v->isReleasing());
    v->start (550.0f, 1.0f, false, v->getPitch());
    EXPECT_EQ (v->getPitch(), 550.0f);
    const auto tail = renderMono (*v, 9600);
    EXPECT_FALSE (v->isActive());
    EXPECT_LT (maxAbs (tail, 4800), 1e-6f);
    // At 550 Hz half a period is about 44 samples, so the first 48 contain a crest to compare the
    // rest of the fade with.
    EXPECT_LE (maxAbs (tail, 0, 480), maxAbs (tail, 0, 48) * 1.01f); // no rise on the way down
}

TEST (SynthVoice, NoClickWhenAStyleChangesOnASoundingVoice)
{
    auto v = makeVoice (48000.0f);
    v->filterEnabled = 1;
    v->distEnabled = 1;
    v->setDistStyle (DistortionStage::softClip);
    v->start (220.0f, 1.0f, true, 0.0f);
    auto a = renderMono (*v, 9600);
    v->setDistStyle (DistortionStage::foldback);
    v->setFilterStyle (FilterStage::ladder);
    auto b = renderMono (*v, 9600);
    // The two styles may have differently steep waveforms, so the larger of their steady jumps is
    // the measure for the change.
    const float steady = std::max (maxJump (a, 4800), maxJump (b, 4800));
    // The end of the first render is joined to the start of the second, because a click exactly at
    // the change would be a step between the two vectors and show in neither alone.
    std::vector<float> joined (a.end() - 10, a.end());
    joined.insert (joined.end(), b.begin(), b.begin() + 960);
    EXPECT_LE (maxJump (joined), steady * 1.2f + 1e-4f);
}

TEST (SynthVoice, DestinationEnvelopesRunWhileTheirInputIsUnused)
{
    // Pan in a mono render, the shape and detune of a silent oscillator 2 and drift at a
    // negative depth use no input, but their envelopes still follow the note (they are
    // shown and may be needed later).
    auto v = makeVoice (48000.0f);
    for (int d : { (int) modPan, (int) modOsc2Shape, (int) modOsc2Detune, (int) modSlop })
    {
        v->setDestEnvelope (d, 0.01f, 0.0f, 1.0f, 0.05f);
        v->setDestDepth (d, d == modSlop ? -0.5f : 0.5f);
    }
    v->start (440.0f, 1.0f, true, 0.0f);
    renderMono (*v, 4800);
    for (int d : { (int) modPan, (int) modOsc2Shape, (int) modOsc2Detune, (int) modSlop })
    {
        EXPECT_EQ (v->envStage (d), SynthEnvelope::sustainStage) << d;
        EXPECT_EQ (v->envLevel (d), 1.0f) << d;
    }
    v->release();
    renderMono (*v, 4800); // 0.1 s: past their release, inside the amp envelope's
    ASSERT_TRUE (v->isActive());
    for (int d : { (int) modPan, (int) modOsc2Shape, (int) modOsc2Detune, (int) modSlop })
        EXPECT_EQ (v->envStage (d), SynthEnvelope::idle) << d;
}

TEST (SynthVoice, NonFiniteDetuneAndSlopCountAsZero)
{
    auto v = makeVoice (48000.0f);
    v->setLevel (0, 0.0f);
    v->setLevel (1, 1.0f);
    v->setOsc2Detune (std::numeric_limits<float>::quiet_NaN());
    v->setSlop (std::numeric_limits<float>::infinity());
    v->start (440.0f, 1.0f, true, 0.0f);
    const auto x = renderMono (*v, 24000);
    EXPECT_NEAR (zeroCrossingFrequency (x, 48000.0, 2400), 440.0, 0.5);
    // The pitch test alone says little about level, so this also requires that the voice really
    // sounds.
    EXPECT_GT (rms (x, 2400), 0.05);
}

TEST (SynthVoice, NonFiniteVelocityDoesNotSilenceTheNextNotes)
{
    auto v = makeVoice (48000.0f);
    v->start (440.0f, std::numeric_limits<float>::quiet_NaN(), true, 0.0f);
    const auto first = renderMono (*v, 4800);
    for (float s : first)
        ASSERT_TRUE (std::isfinite (s));
    // A NaN left in the smoothed velocity or in an envelope would carry over here, since the voice
    // is reused while it still sounds.
    v->start (440.0f, 1.0f, true, 0.0f); // retriggered while its envelope is up
    const auto next = renderMono (*v, 9600);
    EXPECT_GT (rms (next, 4800), 0.05);
}

TEST (SynthVoice, RendersWithoutAllocating)
{
    auto v = makeVoice (48000.0f);
    v->filterEnabled = 1;
    v->distEnabled = 1;
    v->setLevel (1, 0.5f);
    v->setSlop (10.0f);
    v->setGlideEnabled (true);
    std::vector<float> l (512), r (512);
    // Counting begins after the voice, its settings and the buffers exist, so their allocations
    // stay out. The loop then brings in a retrigger with glide and a filter switch on a sounding
    // voice, and the last calls the release and the mono path.
    ScopedAllocationCount count;
    v->start (220.0f, 1.0f, true, 0.0f);
    for (int b = 0; b < 50; ++b)
    {
        if (b == 10)
            v->start (330.0f, 0.8f, true, 0.0f);
        if (b == 20)
            v->setFilterType (1);
        v->render (l.data(), r.data(), 512);
    }
    v->release();
    v->render (l.data(), nullptr, 512);
    EXPECT_EQ (count.allocations(), 0u);
}
