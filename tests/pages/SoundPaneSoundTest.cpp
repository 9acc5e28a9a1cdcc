/*
 * Plays the synth offline and judges the rendered samples, so that a setting is followed from the
 * sound page through the engine's command ring into the audio. Each test applies a plain saw,
 * plays a chord and then renders, in that order, because waiting commands are taken when a block
 * is rendered. The first two tests use the fixture's engine; the filter test builds a new core and
 * page for each cutoff, so neither measurement carries over into the other.
 */
#include "SoundPaneTestSupport.h"

#include "sound/SoundMeasure.h"
#include "sound/SynthCommandRing.h"

using namespace qel;
using namespace qel::test;

namespace
{
using SoundPaneSound = SoundPaneTest;

// Both oscillators saw and in tune, nothing moving the cutoff, no distortion and no effects:
// what comes out is the filter's work on a plain saw.
SynthPreset plainSaw()
{
    auto s = SoundPane::initSound();
    s.osc[0].wave = 2;
    s.osc[1].wave = 2;
    s.osc2_detune = 0.0f;
    s.slop = 0.0f;
    s.key_track = false;
    s.adsr[1].enabled = false;
    s.filter_enabled = true;
    s.filter_type = 0;
    s.filter_mix = 1.0f;
    s.dist_enabled = false;
    s.fx_rack = {};
    return s;
}

TEST_F (SoundPaneSound, AWholeSoundAndAChordPostedBetweenTwoBlocksArriveWhole)
{
    auto& p = makePage();
    // Empties the ring of whatever building the page posted, so that `burst` counts the preset's
    // commands alone.
    renderBlock();

    auto sound = plainSaw();
    sound.fx_order = { 0, 1, 2 };
    sound.filter_cutoff = 900.0f;
    p.applyPreset (sound);
    const auto burst = engine.engine.commands.waiting();
    engine.playChord ({ 57, 61, 64 }, { 0.8f, 0.8f, 0.8f }, { 57, 61, 64 }, false, true);

    // A sound push is some 160 commands: the ring holds 1,023.
    EXPECT_LT (burst, qel_chords::SynthCommandRing::capacity / 4);
    EXPECT_GT (burst, 0u);

    const auto first = renderBlock();
    EXPECT_EQ (engine.engine.commands.waiting(), 0u);
    EXPECT_EQ (engine.engine.getDroppedCommands(), 0u);
    EXPECT_EQ (engine.engine.insertOrder.slots[0], 0) << "the sound's insert order reached the audio thread";

    // 0.1 s at 48 kHz: 19 blocks of 256 are rendered and the result is cut to 4,800 samples.
    const auto later = renderMono (4800);
    EXPECT_GT (rms (later), 0.01) << "the chord sounds";
}

TEST_F (SoundPaneSound, TheScopeShowsTheSignalBeforeOrAfterTheEffectsAsItsTapSays)
{
    auto& p = makePage();
    auto sound = plainSaw();
    sound.adsr[0] = { true, 0.002f, 0.01f, 1.0f, 0.02f, 1.0f };
    sound.fx_rack = { 1 }; // the digital delay only
    sound.delay_enabled = true;
    sound.delay_sync = false;
    sound.delay_time = 0.3f;
    sound.delay_feedback = 0.6f;
    sound.delay_mix = 0.5f;
    p.applyPreset (sound);

    // A short note; when the last 2048 samples are read only its first echo still sounds.
    engine.playChord ({ 57 }, { 1.0f }, { 57 }, false, true);
    // Whole blocks make this 4,864 samples held and 12,032 after the release, 16,896 in all. The
    // 0.3 s echo begins at 14,400 and the next at 28,800, while the last 2,048 samples begin at
    // 14,848.
    renderMono (4800);
    engine.allNotesOff();
    renderMono (12000);

    float peaks[2] {};
    for (const auto tap : { ui::OutputScopeCard::PreFx, ui::OutputScopeCard::PostFx })
    {
        p.scopeCard.setTap (tap, false);
        p.scopeCard.refresh();
        peaks[tap] = juce::jmax (p.scopeCard.getPeak (0), p.scopeCard.getPeak (1));
    }
    EXPECT_LT (peaks[ui::OutputScopeCard::PreFx], 0.001f) << "the dry note has ended";
    EXPECT_GT (peaks[ui::OutputScopeCard::PostFx], 0.01f) << "its echo";
}

TEST_F (SoundPaneSound, ALowPassAt300HertzTakesTheUpperHarmonicsOfASaw)
{
    constexpr double sampleRate = 48000.0;
    constexpr double harmonic27 = 27.0 * 110.0; // note 45 is A2

    double level[2] {};
    const float cutoffs[] = { 300.0f, 8000.0f };
    for (int i = 0; i < 2; ++i)
    {
        qel_chords::SynthCore core;
        core.prepare ((float) sampleRate);
        SoundPane p (&core);
        p.applyPreset (plainSaw());
        p.filterCard.cutoffKnob.setValue (cutoffs[i], juce::sendNotification); // as the user turns it
        ASSERT_FLOAT_EQ (core.getFilterCutoff(), cutoffs[i]);

        core.playChord ({ 45 }, { 1.0f }, { 45 }, false, true);
        std::vector<float> out;
        std::vector<float> left (256), right (256);
        float* channels[2] = { left.data(), right.data() };
        while (out.size() < 48000)
        {
            core.render (channels, 2, 256);
            out.insert (out.end(), left.begin(), left.end());
        }
        EXPECT_EQ (core.engine.getDroppedCommands(), 0u);
        // From 0.2 s to 1 s, past the onset: 88 whole periods of 110 Hz and 2,376 of the harmonic.
        level[i] = amplitudeAt (out, harmonic27, sampleRate, 9600, 48000);
        EXPECT_GT (amplitudeAt (out, 110.0, sampleRate, 9600, 48000), 0.01) << "the fundamental sounds at " << cutoffs[i];
    }

    // The harmonic, 2,970 Hz, lies over three octaves above 300 Hz but below 8,000 Hz. 20 dB is a
    // tenth of the amplitude.
    EXPECT_LE (toDb (level[0]), toDb (level[1]) - 20.0) << toDb (level[0]) << " dB against " << toDb (level[1]) << " dB";
}
} // namespace
