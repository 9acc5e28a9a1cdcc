/*
 * Works the controls of the sound page's cards and checks where an edit arrives: in the page's
 * current sound, in the engine, and in the callbacks meant for the toolbar and the shell. An edit
 * normally passes from a control through its card's hook into the sound and the engine, and leaves
 * a save pending. The tests also cover the exceptions: edits during a refresh, settings that are
 * not part of the sound, and values that only the shell may set. Many tests run a table of cases
 * on one page, so the order of the rows can matter.
 */
#include "SoundPaneTestSupport.h"

#include "sound/ModDestination.h"
#include "stores/KeybindMap.h"
#include "ui/WaveformPicker.h"

#include <functional>

using namespace qel;
using namespace qel::test;
using qel_chords::modAmpLevel;
using qel_chords::modCutoff;

namespace
{
using SoundPaneHooks = SoundPaneTest;

// Makes a control report the new value as a user's edit would. Where a control has to change
// without its hook running, the tests pass dontSendNotification or false instead.
const auto send = juce::sendNotification;

// The engine and the callback number the modes differently: segment 0 is engine mode 0 but is
// reported as 1, while segment 1 is 2 for both. The third row goes back to segment 0, so the
// change is tried in both directions.
TEST_F (SoundPaneHooks, ThePlayCardsModeSetsTheEnginesPlaybackModeAndTellsTheToolbarWithoutASave)
{
    auto& p = makePage();
    std::vector<int> reported;
    p.onTriggerModeChanged = [&] (int mode) { reported.push_back (mode); };

    const struct
    {
        int segment, engineMode, reported;
    } cases[] = { { 0, 0, 1 }, { 1, 2, 2 }, { 0, 0, 1 } };

    for (const auto& c : cases)
    {
        // Neither segment writes mode 1, so the check below passes only if the hook really set the
        // engine.
        engine.setPlaybackMode (1); // One Shot, from elsewhere
        p.playCard.modeControl.setSelectedIndex (c.segment, send);
        EXPECT_EQ (engine.getPlaybackMode(), c.engineMode);
        EXPECT_EQ (reported.back(), c.reported);
    }
    // One report for each selection; setting the engine's mode directly reports nothing.
    EXPECT_EQ (reported.size(), 3u);
    EXPECT_FALSE (p.isSavePending()) << "the trigger mode is not part of the sound";
}

// The clicks are made from inside refreshCards, through onCardsRefreshed, because that is when the
// page counts as updating. Root bass has to get through even then, while the mode, cutoff and
// voice limit edits must leave the sound and the engine alone.
TEST_F (SoundPaneHooks, DuringARefreshCardHooksAreDroppedButRootBassStillReachesTheToolbar)
{
    auto& p = makePage();
    std::vector<bool> rootBass;
    std::vector<int> modes;
    p.onRootBassChanged = [&] (bool on) { rootBass.push_back (on); };
    p.onTriggerModeChanged = [&] (int mode) { modes.push_back (mode); };

    // The hook fires while the page still writes into its cards.
    p.onCardsRefreshed = [&] {
        // A failed ASSERT returns from this lambda only; the test body goes on after refreshCards.
        ASSERT_TRUE (p.isUpdating());
        clickSwitch (p.playCard.rootBassSwitch);
        p.playCard.modeControl.setSelectedIndex (0, send);
        p.filterCard.cutoffKnob.setValue (300.0, send);
        clickSwitch (p.playCard.limitVoicesSwitch);
    };
    // A copy, not a reference, so that it still holds the old sound after the refresh.
    const auto before = p.getCurrentSound();
    // Selecting segment 0 would write mode 0, so a 2 that survives shows the hook was dropped.
    engine.setPlaybackMode (2);
    p.refreshCards();

    EXPECT_EQ (rootBass, std::vector<bool> { true });
    EXPECT_TRUE (modes.empty());
    EXPECT_EQ (engine.getPlaybackMode(), 2);
    EXPECT_EQ (p.getCurrentSound(), before) << "a refresh never writes back";
    EXPECT_NE (engine.getFilterCutoff(), 300.0f);
    EXPECT_FALSE (p.isSavePending());
    EXPECT_FALSE (p.isUpdating());

    // Outside a refresh the same clicks go through.
    p.onCardsRefreshed = nullptr;
    // The switch kept the on state from the click during the refresh, so this click turns it off
    // and reports false.
    clickSwitch (p.playCard.rootBassSwitch);
    EXPECT_EQ (rootBass, (std::vector<bool> { true, false }));
}

// One click on the play card has to arrive in four places: its own switch, the oscillator card's
// switch, the sound and the engine. The limit must start on, as asserted first, because each click
// only toggles: the loop expects off, then on.
TEST_F (SoundPaneHooks, LimitVoicesOnThePlayCardDrivesTheOscillatorCardsSwitchTheSoundAndTheEngine)
{
    auto& p = makePage();
    ASSERT_TRUE (p.getCurrentSound().limit_polyphony);

    for (const bool on : { false, true })
    {
        clickSwitch (p.playCard.limitVoicesSwitch);
        EXPECT_EQ (p.playCard.limitVoicesSwitch.getToggleState(), on);
        EXPECT_EQ (p.oscillatorsCard.limitVoicesSwitch.getToggleState(), on) << "the model of the voice limit";
        EXPECT_EQ (p.getCurrentSound().limit_polyphony, on);
        EXPECT_EQ (engine.isLimitPolyphony(), on);
        EXPECT_TRUE (p.isSavePending());
    }
}

// The foot is the octave rounded to a whole number, plus 2, held within 0 to 4. So -1.4 rounds to
// -1 and gives 1, 0.49 rounds to 0 and gives 2, and 2.6 rounds to 3, which would give 5 and is
// held at 4.
TEST (SoundPaneConversions, TheOctaveKnobRoundsToAFootWithinTheFiveFeet)
{
    const struct
    {
        double octave;
        int foot;
    } cases[] = { { -2.4, 0 }, { -2.0, 0 }, { -1.4, 1 }, { 0.0, 2 }, { 0.49, 2 }, { 1.0, 3 }, { 2.0, 4 }, { 2.6, 4 }, { 9.0, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (SoundPane::footOfOctave (c.octave), c.foot) << c.octave;
}

TEST_F (SoundPaneHooks, TheOscillatorHookConvertsPickerOrderPercentAndOctaves)
{
    auto& p = makePage();
    auto& card = p.oscillatorsCard;

    // Picker order and stored wave numbers differ only in the first two, which are swapped: picker
    // 0, Triangle, is wave 1 and picker 1, Sine, is wave 0.
    const struct
    {
        int picker, wave;
    } waves[] = { { 0, 1 }, { 1, 0 }, { 2, 2 }, { 3, 3 } }; // Triangle, Sine, Saw, Square

    for (const auto& w : waves)
    {
        // Quietly moves the picker to another waveform first, so the next call is a real change
        // even when the picker already showed the wanted one.
        card.osc1.picker.setWaveform ((w.picker + 1) % 4, false);
        card.osc1.picker.setWaveform (w.picker, true);
        EXPECT_EQ (p.getCurrentSound().osc[0].wave, w.wave) << w.picker;
        EXPECT_EQ (engine.getOscWave (0), w.wave);
        EXPECT_EQ (card.osc2.getGhostWave(), w.picker) << "Osc 2's preview shows oscillator 1 in picker order";

        card.osc2.picker.setWaveform ((w.picker + 2) % 4, false);
        card.osc2.picker.setWaveform (w.picker, true);
        EXPECT_EQ (engine.getOscWave (1), w.wave);
    }

    // Level is a percentage stored as a fraction, 40 becoming 0.4, and octave -1 becomes foot 1.
    // The fourth knob differs by oscillator: on the first it sets the slop, on the second the
    // detune of oscillator 2.
    card.osc1.levelKnob.setValue (40.0, send);
    card.osc1.octaveKnob.setValue (-1.0, send);
    card.osc2.shapeKnob.setValue (0.25, send);
    card.osc1.fourthKnob.setValue (12.5, send);
    card.osc2.fourthKnob.setValue (-3.0, send);

    const auto& s = p.getCurrentSound();
    EXPECT_FLOAT_EQ (s.osc[0].level, 0.4f);
    EXPECT_EQ (s.osc[0].foot, 1);
    EXPECT_FLOAT_EQ (s.osc[1].shape, 0.25f);
    EXPECT_FLOAT_EQ (s.slop, 12.5f);
    EXPECT_FLOAT_EQ (s.osc2_detune, -3.0f);
    EXPECT_FLOAT_EQ (engine.getOscLevel (0), 0.4f);
    EXPECT_EQ (engine.getOscFoot (0), 1);
    EXPECT_FLOAT_EQ (engine.getOscShape (1), 0.25f);
    EXPECT_FLOAT_EQ (engine.getSlop(), 12.5f);
    EXPECT_FLOAT_EQ (engine.getOsc2Detune(), -3.0f);
    // The preview gets the level as a fraction but the octave as the knob has it, -1 rather than
    // foot 1.
    EXPECT_FLOAT_EQ (card.osc2.getGhostLevel(), 0.4f);
    EXPECT_EQ (card.osc2.getGhostOctave(), -1);
    EXPECT_TRUE (p.isSavePending());
}

TEST_F (SoundPaneHooks, EveryEditOfTheSoundReachesTheEngineAndAsksForASave)
{
    auto& p = makePage();
    // Each row edits one card and then checks the result in its own units. The lambdas hold the
    // page by reference and run only in the loop below.
    const struct
    {
        const char* name;
        std::function<void()> edit;
        std::function<void()> check;
    } cases[] = {
        { "filter",
          [&] {
              p.filterCard.setType (2, true);
              p.filterCard.cutoffKnob.setValue (440.0, send);
              p.filterCard.resonanceKnob.setValue (3.0, send);
              p.filterCard.mixKnob.setValue (50.0, send);
              // Both switches are on after the refresh, so a single click turns each off.
              clickSwitch (p.filterCard.keyTrackingSwitch);
              clickSwitch (p.filterCard.enableSwitch);
          },
          [&] {
              const auto& s = p.getCurrentSound();
              EXPECT_EQ (s.filter_type, 2);
              EXPECT_EQ (engine.getFilterType(), 2);
              EXPECT_FLOAT_EQ (engine.getFilterCutoff(), 440.0f);
              EXPECT_FLOAT_EQ (engine.getFilterResonance(), 3.0f);
              EXPECT_FLOAT_EQ (s.filter_mix, 0.5f);
              EXPECT_FLOAT_EQ (engine.getFilterMix(), 0.5f);
              EXPECT_FALSE (engine.isKeyTrack());
              EXPECT_FALSE (s.key_track);
              EXPECT_FALSE (engine.isFilterEnabled());
          } },
        { "distortion",
          [&] {
              p.distortionCard.setStyle (4, true);
              p.distortionCard.driveKnob.setValue (3.5, send);
              // The two knobs scale differently: level 75 is divided by 50 and gives 1.5, mix 40
              // is divided by 100 and gives 0.4.
              p.distortionCard.levelKnob.setValue (75.0, send);
              p.distortionCard.mixKnob.setValue (40.0, send);
              clickSwitch (p.distortionCard.autoLevelSwitch);
          },
          [&] {
              const auto& s = p.getCurrentSound();
              EXPECT_EQ (engine.getDistortionStyle(), 4);
              EXPECT_FLOAT_EQ (engine.getDistortionDrive(), 3.5f);
              EXPECT_FLOAT_EQ (s.dist_level, 1.5f) << "Level / 50";
              EXPECT_FLOAT_EQ (engine.getDistortionLevel(), 1.5f);
              EXPECT_FLOAT_EQ (engine.getDistortionMix(), 0.4f);
              EXPECT_FALSE (s.dist_auto_level) << "stored only";
          } },
        { "volume envelope",
          [&] {
              // The card works in milliseconds and percent, the sound and engine in seconds and
              // fractions: 20 becomes 0.02 and 70 becomes 0.7.
              p.volumeEnvelopeCard.setEnvelope ({ 20.0, 100.0, 70.0, 300.0 }, true);
              p.volumeEnvelopeCard.depthKnob.setValue (80.0, send);
          },
          [&] {
              const auto& env = p.getCurrentSound().adsr[0];
              EXPECT_FLOAT_EQ (env.attack, 0.02f);
              EXPECT_FLOAT_EQ (env.sustain, 0.7f);
              EXPECT_FLOAT_EQ (env.depth, 0.8f);
              EXPECT_FLOAT_EQ (engine.getAmpAttack(), 0.02f);
              EXPECT_FLOAT_EQ (engine.getAmpDecay(), 0.1f);
              EXPECT_FLOAT_EQ (engine.getAmpSustain(), 0.7f);
              EXPECT_FLOAT_EQ (engine.getAmpRelease(), 0.3f);
          } },
        { "glide",
          [&] {
              // Unlike the envelope times, the glide time stays in milliseconds all the way to the
              // engine.
              p.glideCard.timeKnob.setValue (420.0, send);
              p.glideCard.modeSelector.setSelectedIndex (1, send);
          },
          [&] {
              EXPECT_FLOAT_EQ (p.getCurrentSound().glide_time, 420.0f);
              EXPECT_TRUE (p.getCurrentSound().glide_proportional);
              EXPECT_FLOAT_EQ (engine.getGlideTime(), 420.0f);
              EXPECT_TRUE (engine.isGlideProportional());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.refreshCards();
        c.edit();
        c.check();
        EXPECT_TRUE (p.isSavePending());
        renderBlock();
    }
    // Covers all the rows together: with a block rendered after each, no command may have been
    // dropped.
    EXPECT_EQ (engine.engine.getDroppedCommands(), 0u);
}

TEST_F (SoundPaneHooks, TheVolumeEnvelopeOffLeavesAShortFullEnvelopeWhateverTheCardSays)
{
    auto& p = makePage();
    // Envelope and depth are set without notifying, so only the click below runs the hook. The
    // stored attack of 0.9 then shows that the hook reads the whole card, not just the switch.
    p.volumeEnvelopeCard.setEnvelope ({ 900.0, 700.0, 20.0, 1500.0 }, false);
    p.volumeEnvelopeCard.depthKnob.setValue (30.0, juce::dontSendNotification);
    clickSwitch (p.volumeEnvelopeCard.enableSwitch);
    ASSERT_FALSE (p.getCurrentSound().adsr[0].enabled);
    renderBlock();

    EXPECT_FLOAT_EQ (engine.getAmpAttack(), 0.005f);
    EXPECT_FLOAT_EQ (engine.getAmpDecay(), 0.005f);
    EXPECT_FLOAT_EQ (engine.getAmpSustain(), 1.0f);
    EXPECT_FLOAT_EQ (engine.getAmpRelease(), 0.02f);
    EXPECT_FLOAT_EQ (engine.engine.envelopeRoutes[modAmpLevel].depth, 1.0f);
    EXPECT_FLOAT_EQ (p.getCurrentSound().adsr[0].attack, 0.9f) << "the sound keeps the card's envelope";

    clickSwitch (p.filterEnvelopeCard.enableSwitch); // Init's filter envelope is on: now off
    renderBlock();
    // Off means depth 0 for the cutoff, whereas the volume envelope goes to depth 1 when off.
    EXPECT_FLOAT_EQ (engine.engine.envelopeRoutes[modCutoff].depth, 0.0f);
}

TEST_F (SoundPaneHooks, AnAppliedSoundDimsTheDepthKnobsOfItsEnvelopesThatAreOff)
{
    auto& p = makePage();
    // The two envelopes get opposite states, so a knob dimmed by the wrong envelope's switch would
    // fail. The last pass checks that dimming returns after being lifted.
    for (const bool on : { false, true, false })
    {
        auto sound = p.getCurrentSound();
        sound.adsr[0].enabled = on;
        sound.adsr[1].enabled = ! on;
        p.applyPreset (sound);
        // JUCE keeps a component's alpha in steps of 1/255, so 0.45 does not come back exactly;
        // hence the tolerance.
        EXPECT_NEAR (p.volumeEnvelopeCard.depthKnob.getAlpha(), on ? 1.0f : 0.45f, 0.005f) << on;
        EXPECT_NEAR (p.filterEnvelopeCard.depthKnob.getAlpha(), on ? 0.45f : 1.0f, 0.005f) << on;
        renderBlock();
    }
}

TEST_F (SoundPaneHooks, CutoffIndicationsShowOnlyWhileTheFilterEnvelopeOrKeyTrackingMovesTheCutoff)
{
    const struct
    {
        bool envelope, keyTrack, shown;
    } cases[] = { { false, false, false }, { true, false, true }, { false, true, true }, { true, true, true } };

    for (const auto& c : cases)
    {
        // A new page for each row, so that no indication is left over from the row before.
        auto& p = makePage();
        auto sound = p.getCurrentSound();
        sound.adsr[1].enabled = c.envelope;
        sound.key_track = c.keyTrack;
        p.applyPreset (sound);

        p.showFilterCutoffIndicator (800.0f);
        // A live proportion below zero means that no indication is shown.
        EXPECT_EQ (p.filterCard.cutoffKnob.getLiveProportion() >= 0.0, c.shown) << c.envelope << c.keyTrack;
        if (c.shown)
        {
            EXPECT_NEAR (p.filterCard.cutoffKnob.getDisplayValue(), 800.0, 1.0);
        }
        renderBlock();
    }
}

// The page compares its switch with the engine and calls onPortamentoChanged only if they differ.
// The test plays the shell by setting the engine itself.
TEST_F (SoundPaneHooks, TheGlideSwitchAsksTheShellOnlyWhenItDiffersFromTheEngine)
{
    auto& p = makePage();
    std::vector<bool> asked;
    p.onPortamentoChanged = [&] (bool on) { asked.push_back (on); };

    clickSwitch (p.glideCard.enableSwitch); // on, the engine off
    EXPECT_EQ (asked, std::vector<bool> { true });
    EXPECT_FALSE (engine.isPortamento()) << "the page never sets the portamento itself";

    engine.setPortamento (true); // what the shell does
    p.glideCard.timeKnob.setValue (300.0, send);
    EXPECT_EQ (asked.size(), 1u) << "a time change with the switch agreeing";

    // A stale switch clicked into the engine's state.
    p.glideCard.enableSwitch.setToggleState (false, juce::dontSendNotification);
    // The click turns the switch on, which the engine already is, so nothing is asked, though the
    // edit still leaves a save pending.
    clickSwitch (p.glideCard.enableSwitch);
    EXPECT_EQ (asked.size(), 1u);
    EXPECT_TRUE (p.isSavePending());

    // A refresh shows the engine's switch.
    engine.setPortamento (false);
    p.refreshCards();
    EXPECT_FALSE (p.glideCard.enableSwitch.getToggleState());
}

TEST_F (SoundPaneHooks, ThePagesGlideKnobCoversASecondInWholeMilliseconds)
{
    auto& p = makePage();
    auto& knob = p.glideCard.timeKnob;

    // Values are held within 0 to 1000 and then sit on whole numbers: 1500 gives 1000, 12.4 gives
    // 12 and 999.6 gives 1000.
    const struct
    {
        double given, stored;
    } cases[] = { { 1500.0, 1000.0 }, { -5.0, 0.0 }, { 12.4, 12.0 }, { 999.6, 1000.0 } };
    for (const auto& c : cases)
    {
        knob.setValue (c.given, send);
        EXPECT_DOUBLE_EQ (knob.getValue(), c.stored) << c.given;
        EXPECT_FLOAT_EQ (p.getCurrentSound().glide_time, (float) c.stored);
    }

    knob.setProportion (0.5, send);
    EXPECT_DOUBLE_EQ (knob.getValue(), 500.0) << "linear";
    EXPECT_DOUBLE_EQ (knob.getResetValue(), 150.0);
}

TEST_F (SoundPaneHooks, SyncPlayCardMirrorsTheToolbarQuietly)
{
    auto& p = makePage();
    int fired = 0;
    p.onTriggerModeChanged = [&] (int) { ++fired; };
    p.onRootBassChanged = [&] (bool) { ++fired; };

    // Modes 0 and 1 both select segment 0, while 2 and the out-of-range 7 select segment 1. From
    // row to row both the segment and root bass flip, so a control left unchanged would show.
    const struct
    {
        int mode;
        bool rootBass;
        int segment;
    } cases[] = { { 1, true, 0 }, { 2, false, 1 }, { 0, true, 0 }, { 7, false, 1 } };
    for (const auto& c : cases)
    {
        p.syncPlayCard (c.mode, c.rootBass);
        EXPECT_EQ (p.playCard.modeControl.getSelectedIndex(), c.segment);
        EXPECT_EQ (p.playCard.rootBassSwitch.getToggleState(), c.rootBass);
    }
    EXPECT_EQ (fired, 0);
}

TEST_F (SoundPaneHooks, TheGlideBadgeShowsThePortamentoKeyExceptInThePlugIn)
{
    // The expected text is read from the key bindings, not written out, so the test holds
    // whichever key is bound.
    EXPECT_EQ (makePage().glideCard.getKeyHint(), KeybindMap::getInstance().getKeyText ("portamento"));
    EXPECT_TRUE (makePage (true).glideCard.getKeyHint().isEmpty());
}
} // namespace
