/*
 * Plays one chord through a rack that holds only the reverb, once with the reverb on and once with
 * it off, and compares what is left of the sound after the release. Each run builds its own core,
 * sound page and effects page and sets the reverb through the card's controls, so the path from
 * click to samples is covered. The render also returns the index of the release, from which both
 * tails are measured.
 */
#include "FxPaneTestSupport.h"

#include "sound/SoundMeasure.h"

using namespace qel;
using namespace qel::test;

namespace
{
using FxPaneSound = FxPaneTest;

constexpr double sampleRate = 48000.0;

// A 200 ms chord with a 20 ms release, through a rack holding only the reverb, which the
// user switches and turns to full mix on the reverb card. Returns the left channel.
std::vector<float> renderChordThroughTheReverb (bool reverbOn, size_t& releaseAt)
{
    qel_chords::SynthCore core;
    core.prepare ((float) sampleRate);
    SoundPane sound (&core);
    FxPane fx (&core, &sound);
    sound.onCardsRefreshed = [&fx] { fx.refreshCards(); };

    auto preset = SoundPane::initSound();
    preset.adsr[0] = { true, 0.002f, 0.01f, 1.0f, 0.02f, 1.0f };
    preset.adsr[1].enabled = false;
    preset.dist_enabled = false;
    preset.fx_rack = { FxPane::reverbId };
    // The sound starts in the opposite state, so the single click on the card's switch has to
    // bring about the wanted one.
    preset.reverb_enabled = ! reverbOn;
    sound.applyPreset (preset);

    clickSwitch (fx.reverbCard.enableSwitch);
    fx.reverbCard.mixKnob.setValue (100.0, juce::sendNotification);
    EXPECT_EQ (sound.getCurrentSound().reverb_enabled, reverbOn);
    EXPECT_FLOAT_EQ (sound.getCurrentSound().reverb_mix, 1.0f);

    std::vector<float> out, left (256), right (256);
    float* channels[2] = { left.data(), right.data() };
    const auto renderFor = [&] (double seconds) {
        const auto end = out.size() + (size_t) (seconds * sampleRate);
        while (out.size() < end)
        {
            core.render (channels, 2, 256);
            out.insert (out.end(), left.begin(), left.end());
        }
    };

    core.render (channels, 2, 256); // the sound and the rack arrive
    core.playChord ({ 57, 61, 64 }, { 0.8f, 0.8f, 0.8f }, { 57, 61, 64 }, false, true);
    renderFor (0.2);
    core.allNotesOff();
    // Blocks are whole: 0.2 s is 9,600 samples but takes 38 blocks, 9,728 samples, so the index is
    // read here, not computed.
    releaseAt = out.size();
    renderFor (1.6);
    EXPECT_EQ (core.engine.getDroppedCommands(), 0u);
    return out;
}

TEST_F (FxPaneSound, AFullMixReverbCarriesAChordWellPastItsRelease)
{
    size_t releaseWet = 0, releaseDry = 0;
    const auto wet = renderChordThroughTheReverb (true, releaseWet);
    const auto dry = renderChordThroughTheReverb (false, releaseDry);

    EXPECT_GT (rms (dry, 2400, releaseDry), 0.01) << "the chord sounds";
    // From 0.5 to 1.5 s after the release, inside the 1.6 s rendered and far beyond the 20 ms
    // release.
    const auto tail = [] (const std::vector<float>& x, size_t release) { return rms (x, release + (size_t) (0.5 * sampleRate), release + (size_t) (1.5 * sampleRate)); };

    const double wetDb = toDb (tail (wet, releaseWet));
    const double dryDb = toDb (tail (dry, releaseDry));
    EXPECT_GE (wetDb, dryDb + 40.0) << wetDb << " dB with the reverb, " << dryDb << " dB without";
    EXPECT_GT (wetDb, -60.0) << "a tail one can hear";
}
} // namespace
