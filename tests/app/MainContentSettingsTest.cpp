/*
 * Follows a setting between its control, the objects that use it, the preferences file and the
 * undo history. An edit becomes an undo step by polling: recordSettingsEdit (false) has to find
 * the changed state twice in a row, while true records it at once, ahead of an undo. The start-up
 * tests go the other way and write a preferences file before they build the shell. What is on disk
 * is read only after pending writes have been flushed.
 */
#include "MainContentTestSupport.h"

#include "app/SettingsContent.h"
#include "stores/SynthPreset.h"

using namespace qel;
using namespace qel::test::shell;
using qel::test::pump;

namespace
{
// The preferences as the file on disk holds them (no defaults).
PreferenceMap preferencesOnDisk()
{
    // Writes are debounced, so without the flush the file could still hold the values from before
    // the edit.
    flushPreferences();
    PreferenceMap map;
    overlayPreferencesText (map, getPreferencesFilePath().loadFileAsString().toStdString());
    return map;
}

// A missing key and a value of another kind both give nullopt, so comparing the result with a
// value checks the stored kind as well: an int 1 asked for as bool gives nothing.
template <typename Kind>
std::optional<Kind> valueOf (const PreferenceMap& map, const std::string& key)
{
    if (const auto it = map.find (key); it != map.end())
        if (const auto* value = std::get_if<Kind> (&it->second))
            return *value;
    return std::nullopt;
}

// Writes preferences as a earlier run left them; the rest of the map stays at its defaults.
void storePreferences (const PreferenceMap& values)
{
    auto map = preferenceDefaults();
    for (const auto& [key, value] : values)
        map[key] = value;
    ASSERT_TRUE (writePreferencesFile (map));
}

// Wraps the two ways an edit gets into the history, so that tests can step through the polling
// without waiting for the timer.
class SettingsUndoTest : public MainContentTest
{
protected:
    // Two polls with nothing in between: what the 250 ms timer does once the user let go.
    void settle()
    {
        // The first call notices a change, the second finds it unchanged and records it. With
        // nothing new to record, the pair adds no step.
        content->recordSettingsEdit (false);
        content->recordSettingsEdit (false);
    }

    // What the undo key does.
    void undo()
    {
        // Records an edit the poll has not yet taken, so that undo takes back that edit and not
        // the one before it.
        content->recordSettingsEdit (true);
        content->getUndoHistory().undo();
    }

    // Looks the card up at each call, so it stays right after the shell is rebuilt.
    MidiStrum& strumCard() { return content->getHumanizePage().strumCard; }
};
} // namespace

// Takes the strum time from 30 to 80, back by undo and forward by redo. After each move the knob,
// the strummer and the file must agree.
TEST_F (SettingsUndoTest, StrumEditBecomesOneStepThatUndoAndRedoApplyEverywhere)
{
    auto& shell = make();
    // Gives the polling the start-up values as its starting point, so that the next change is the
    // only one it can see.
    settle();
    ASSERT_EQ (shell.getUndoHistory().undoCount(), 0u) << "the start-up values became a step";
    ASSERT_EQ (strumCard().settings.timeMs, 30);

    // The synchronous notification runs the listeners before setValue returns, so the strummer can
    // be checked on the next line.
    strumCard().getStrumKnob().setValue (80.0, juce::sendNotificationSync);
    ASSERT_EQ (shell.getStrummer().settings.timeMs, 80);

    shell.recordSettingsEdit (false);
    EXPECT_EQ (shell.getUndoHistory().undoCount(), 0u) << "one poll alone must not record";

    // Recording runs the step's do function once: it must change nothing.
    int applied = 0;
    // The capture copies the handler before the assignment replaces it, so the toolbar goes on
    // working while the calls are counted.
    shell.getToolbar().onChange = [&applied, previous = shell.getToolbar().onChange] {
        ++applied;
        previous();
    };
    shell.recordSettingsEdit (false);
    ASSERT_EQ (shell.getUndoHistory().undoCount(), 1u);
    EXPECT_EQ (applied, 0);
    settle();
    EXPECT_EQ (shell.getUndoHistory().undoCount(), 1u) << "the same state recorded twice";

    undo();
    // The undo puts back a whole state, yet it must reach the toolbar's listener as one change and
    // not once per control.
    EXPECT_EQ (applied, 1);
    EXPECT_EQ (strumCard().getStrumKnob().getValue(), 30.0);
    EXPECT_EQ (strumCard().settings.timeMs, 30);
    EXPECT_EQ (shell.getStrummer().settings.timeMs, 30);
    // The undone value has to be stored too, or the next start would bring back the 80.
    EXPECT_EQ (valueOf<int> (preferencesOnDisk(), "strum_time_ms"), 30);

    // After the undo the state differs from the one recorded last. Taken for a new edit, it would
    // become a step of its own and the redo would be lost.
    settle();
    EXPECT_EQ (shell.getUndoHistory().undoCount(), 0u) << "the undone state was recorded again";
    ASSERT_TRUE (shell.getUndoHistory().canRedo());

    shell.getUndoHistory().redo();
    EXPECT_EQ (strumCard().getStrumKnob().getValue(), 80.0);
    EXPECT_EQ (shell.getStrummer().settings.timeMs, 80);
    EXPECT_EQ (valueOf<int> (preferencesOnDisk(), "strum_time_ms"), 80);
}

TEST_F (SettingsUndoTest, OnlyAChangeThatHeldStillForOnePollIsRecorded)
{
    auto& shell = make();
    auto& toolbar = shell.getToolbar();
    const bool legato = toolbar.isLegato();

    // On and off again between two polls.
    shell.recordSettingsEdit (false);
    toolbar.setLegato (! legato, true);
    toolbar.setLegato (legato, true);
    // The poll compares states, not events: legato is back where it was, so there is nothing to
    // record.
    shell.recordSettingsEdit (false);
    settle();
    EXPECT_EQ (shell.getUndoHistory().undoCount(), 0u);

    // A drag that pauses twice: one step per pause.
    auto& knob = strumCard().getStrumKnob();
    // In the first round one poll sees 40, but 45 replaces it before the next, so only 45 is
    // recorded. The second round does the same with 50 and 55, which leaves two steps, 45 and 55.
    for (double value : { 40.0, 50.0 })
    {
        knob.setValue (value, juce::sendNotificationSync);
        shell.recordSettingsEdit (false);
        knob.setValue (value + 5.0, juce::sendNotificationSync);
        settle();
    }
    EXPECT_EQ (shell.getUndoHistory().undoCount(), 2u);

    // The undo key records a change younger than one poll before undoing it.
    toolbar.setLegato (! legato, true);
    // One poll has seen the change but not recorded it, which is the state an early undo key
    // meets.
    shell.recordSettingsEdit (false);
    undo();
    EXPECT_EQ (toolbar.isLegato(), legato);
    EXPECT_EQ (synth.isLegato(), legato);
    // The knob shows that only legato went back. Had the change not been recorded first, the undo
    // would have moved the knob from 55 to 45.
    EXPECT_EQ (knob.getValue(), 55.0);
}

// The palette edit is committed by its own call and the settings edit by polling, yet they must
// come back in the order in which they were made.
TEST_F (SettingsUndoTest, PaletteAndSettingsEditsShareOneHistory)
{
    auto& shell = make();
    auto& palette = shell.getPalettePage();
    const auto rootBefore = palette.getSlots()[2].rootName;
    ASSERT_FALSE (rootBefore.empty());

    palette.clearSlot (2);
    palette.commitPaletteEdit();
    ASSERT_NE (palette.getSlots()[2].rootName, rootBefore);
    shell.getToolbar().setRootBass (false, true);
    settle();
    ASSERT_EQ (shell.getUndoHistory().undoCount(), 2u);

    undo();
    EXPECT_TRUE (shell.getToolbar().isRootBass()) << "the settings edit, newest, first";
    EXPECT_NE (palette.getSlots()[2].rootName, rootBefore);

    // Before it undoes, this looks for an unrecorded edit again. The state put back by the first
    // undo must not count as one, or the palette step would not be reached.
    undo();
    EXPECT_EQ (palette.getSlots()[2].rootName, rootBefore);
    EXPECT_TRUE (shell.getToolbar().isRootBass());
}

TEST_F (SettingsUndoTest, SoundEditsAreUndoneAsTheWholeSound)
{
    auto& shell = make();
    auto& sound = shell.getSoundPage();
    // A copy of the sound, so the edits below leave it alone.
    const auto original = sound.getCurrentSound();

    auto edited = sound.makePresetSnapshot();
    edited.filter_cutoff = 640.0f;
    edited.osc[1].wave = 3;
    edited.volume = 0.5f;
    // Three values change in one call, so the history gets a single step that holds the sound as a
    // whole.
    shell.applySynthPreset (edited);
    settle();
    ASSERT_EQ (shell.getUndoHistory().undoCount(), 1u);

    undo();
    EXPECT_EQ (sound.getCurrentSound().filter_cutoff, original.filter_cutoff);
    EXPECT_EQ (sound.getCurrentSound().osc[1].wave, original.osc[1].wave);
    EXPECT_EQ (synth.getVolume(), original.volume);
    // The toolbar counts volume in whole percent while the sound uses a fraction: 0.5 shows as 50.
    EXPECT_EQ (shell.getToolbar().getVolume(), juce::roundToInt (original.volume * 100.0f));

    shell.getUndoHistory().redo();
    EXPECT_EQ (sound.getCurrentSound().filter_cutoff, 640.0f);
    EXPECT_EQ (shell.getToolbar().getVolume(), 50);
}

// A sound that cannot be read must not stop the rest of the state: the current sound stays and the
// other fields are applied.
TEST_F (SettingsUndoTest, AStateWhoseSoundNoLongerParsesRestoresAllButTheSound)
{
    auto& shell = make();
    const auto before = shell.captureSettingsState();

    auto target = before;
    target.soundText = "{ this is no sound";
    target.strum.timeMs = 120;
    target.strum.enabled = ! before.strum.enabled;
    // The new values are taken from the present ones where that is simple, so that they differ
    // whatever the defaults are.
    target.velocityCentre = before.velocityCentre - 10;
    target.velocityRange = 7;
    target.bassVelocity = 44;
    target.randomVelocity = ! before.randomVelocity;
    target.legato = ! before.legato;
    // Picks 2 if the mode is 1, and 1 otherwise, which differs from the present mode in either
    // case.
    target.triggerMode = before.triggerMode == 1 ? 2 : 1;
    target.rootBass = ! before.rootBass;
    shell.applySettingsState (target);

    // The one field that differs from the request is the sound text, which keeps its value from
    // before.
    auto expected = target;
    expected.soundText = before.soundText;
    EXPECT_EQ (shell.captureSettingsState(), expected);
    EXPECT_EQ (shell.getStrummer().settings.timeMs, 120);
    EXPECT_EQ (synth.isLegato(), target.legato);

    settle();
    EXPECT_EQ (shell.getUndoHistory().undoCount(), 0u) << "an applied state must not come back as a step";
}

TEST_F (SettingsUndoTest, TheRealPollRecordsAfterTheSettingsHeldStill)
{
    auto& shell = make();
    strumCard().getStrumKnob().setValue (80.0, juce::sendNotificationSync);

    // Two ticks after the edit: the first sees the change, the second sees it held still. The
    // limit only guards against a poll that never runs; a busy machine makes the ticks later.
    const auto firstTick = shell.getSettingsPollTicks() + 1;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Pumping lets the shell's own timer fire. If the counter stands at 5 after the edit,
    // firstTick is 6 and the loop ends at 7.
    while (shell.getSettingsPollTicks() < firstTick + 1 && juce::Time::getMillisecondCounterHiRes() - started < 60000.0)
        pump (20);
    ASSERT_GE (shell.getSettingsPollTicks(), firstTick + 1) << "the poll does not run";
    // Exactly one step, even if more ticks have passed than the two needed: an unchanged state is
    // not recorded again.
    ASSERT_EQ (shell.getUndoHistory().undoCount(), 1u);

    undo();
    EXPECT_EQ (shell.getStrummer().settings.timeMs, 30);
}

//==============================================================================
TEST_F (SettingsUndoTest, WritersStoreTheirKeysAtOnceAndKeepEachOthers)
{
    // Several writers store their own keys shortly after one another. One that wrote back an older
    // copy of the whole map would wipe out the values of the others.
    auto& shell = make();

    // Strum and random velocity in one applied state: two writers within one debounce.
    auto state = shell.captureSettingsState();
    // The values stand in the order enabled, time, humanize, direction, bass mode and scope, as
    // the keys checked below show.
    state.strum = { true, 90, 20, StrumSettings::down, StrumSettings::onBeat, 0 };
    state.randomVelocity = ! state.randomVelocity;
    shell.applySettingsState (state);
    // Calls the toolbar's callback directly, which adds another writer with a key of its own.
    shell.getToolbar().onGlide (true);

    const auto disk = preferencesOnDisk();
    EXPECT_EQ (valueOf<bool> (disk, "strum_enabled"), true);
    EXPECT_EQ (valueOf<int> (disk, "strum_time_ms"), 90);
    EXPECT_EQ (valueOf<int> (disk, "strum_humanize_ms"), 20);
    EXPECT_EQ (valueOf<int> (disk, "strum_direction"), (int) StrumSettings::down);
    EXPECT_EQ (valueOf<int> (disk, "strum_bass_mode"), (int) StrumSettings::onBeat);
    EXPECT_EQ (valueOf<int> (disk, "strum_scope"), 0);
    EXPECT_EQ (valueOf<bool> (disk, "random_velocity"), state.randomVelocity);
    EXPECT_EQ (valueOf<bool> (disk, "portamento_enabled"), true);

    // The glide also has to reach the synthesizer, the toolbar and the sound page, or a preset
    // saved from the page would miss it.
    EXPECT_TRUE (synth.isPortamento());
    EXPECT_TRUE (shell.getToolbar().isGlide());
    EXPECT_TRUE (shell.getSoundPage().makePresetSnapshot().glide_enabled);
    EXPECT_EQ (shell.getHumanizePage().velocityCard.getEnableSwitch().getToggleState(), state.randomVelocity);
}

// The file starts with text in place of a number and a number in place of a switch. The writers
// must replace the kind along with the value, since a reader takes another kind as missing.
TEST_F (SettingsUndoTest, WritersReplaceAValueOfAnotherKind)
{
    storePreferences ({ { "strum_time_ms", std::string ("slow") }, { "random_velocity", 1 } });
    auto& shell = make();

    // All six strum values are passed, and the second of them, 45, is the time that has to replace
    // the text.
    shell.saveStrumSettings ({ false, 45, 15, 4, 1, 1 });
    shell.saveRandomVelocity (false);

    const auto disk = preferencesOnDisk();
    EXPECT_EQ (valueOf<int> (disk, "strum_time_ms"), 45);
    EXPECT_EQ (valueOf<bool> (disk, "random_velocity"), false);
}

//==============================================================================
TEST_F (SettingsUndoTest, StartUpReadsEachKeyWithItsKindFallbackAndRange)
{
    // Pairs what the file holds with what the shell must start with, so each case covers reading
    // and correcting together.
    struct Case
    {
        const char* what;
        PreferenceMap stored;
        StrumSettings strum;
        bool bassLock;
        int bassOctave;
    };
    // Strum settings as the type itself initialises them; they must match what start-up uses for a
    // missing key.
    const StrumSettings defaults;
    // Numbers out of range move to the nearest limit: a time of 400 becomes 250, a direction of 9
    // becomes 4 and -5 becomes 0. A value of another kind is not converted, so the text "80" is
    // not read as 80 and a direction of 2.5 is not rounded.
    const std::vector<Case> cases {
        { "nothing stored", {}, defaults, false, 2 },
        { "above the ranges",
          { { "strum_time_ms", 400 }, { "strum_direction", 9 }, { "strum_humanize_ms", 60 }, { "strum_bass_mode", 5 }, { "strum_scope", 3 } },
          { false, 250, 50, 4, 2, 1 },
          false,
          2 },
        { "below the ranges",
          { { "strum_time_ms", -5 }, { "strum_direction", -1 }, { "strum_humanize_ms", -2 }, { "strum_bass_mode", -3 }, { "strum_scope", -1 } },
          { false, 0, 0, 0, 0, 0 },
          false,
          2 },
        { "other kinds count as missing",
          { { "strum_time_ms", std::string ("80") }, { "strum_enabled", 1 }, { "strum_direction", 2.5 }, { "bass_octave_lock", std::string ("yes") } },
          defaults,
          false,
          2 },
        { "values in range",
          { { "strum_enabled", true }, { "strum_time_ms", 120 }, { "strum_humanize_ms", 5 }, { "strum_direction", 1 }, { "strum_bass_mode", 0 }, { "strum_scope", 0 }, { "bass_octave_lock", true }, { "bass_lock_octave", 4 } },
          { true, 120, 5, 1, 0, 0 },
          true,
          4 },
        { "lock without its octave", { { "bass_octave_lock", true } }, defaults, true, 2 },
    };

    for (const auto& c : cases)
    {
        // The shell goes before the stores it uses, and the file is replaced after both are gone.
        // The new shell then starts from c.stored and not from what the round before left behind.
        content.reset();
        shutdownDataStores();
        getPreferencesFilePath().deleteFile();
        storePreferences (c.stored);

        auto& shell = make();
        // The card and the strummer hold their own settings, so the corrected values have to be
        // checked in both.
        EXPECT_EQ (shell.getHumanizePage().strumCard.settings, c.strum) << c.what;
        EXPECT_EQ (shell.getStrummer().settings, c.strum) << c.what;
        EXPECT_EQ (shell.getScalePage().isBassOctaveLock(), c.bassLock) << c.what;
        EXPECT_EQ (shell.getScalePage().getBassLockOctave(), c.bassOctave) << c.what;
        // Loading and correcting values at start-up must not look like an edit by the user.
        EXPECT_FALSE (shell.getUndoHistory().canUndo()) << c.what;
    }
}

// Covers preferences that more than one page uses. The palette and the Scale page's voicing model
// are asked separately, since either could have missed the stored value.
TEST_F (SettingsUndoTest, StartUpAppliesTheStoredVoicingAndVelocityPreferences)
{
    struct Case
    {
        const char* what;
        PreferenceMap stored;
        int octave;
        // A whole number is accepted here: a stored int of 1 gives 1.0f, unlike the strum keys,
        // where a value of another kind counts as missing.
        float speed;
        bool jazz, keepPlaying, updateChord, randomVelocity;
    };
    // A first start has the store's defaults, not the pages' own 4 and 0.5.
    const std::vector<Case> cases {
        { "first start", {}, 3, 0.25f, false, true, true, true },
        { "stored values",
          { { "preferred_octave", 5 }, { "octave_correction_speed", 0.75 }, { "use_jazz_symbols", true }, { "keep_playing_on_scale_change", false }, { "update_chord_on_scale_change", false }, { "random_velocity", false } },
          5,
          0.75f,
          true,
          false,
          false,
          false },
        { "a whole correction speed", { { "octave_correction_speed", 1 } }, 3, 1.0f, false, true, true, true },
    };

    for (const auto& c : cases)
    {
        content.reset();
        shutdownDataStores();
        getPreferencesFilePath().deleteFile();
        // An empty map stands for a first start with no file at all; storePreferences would write
        // one filled with the defaults.
        if (! c.stored.empty())
            storePreferences (c.stored);

        auto& shell = make();
        EXPECT_EQ (shell.getPalettePage().getPreferredOctave(), c.octave) << c.what;
        EXPECT_EQ (shell.getScalePage().getChordDetails().getVoicingModel().getPreferredOctave(), c.octave) << c.what;
        EXPECT_FLOAT_EQ (shell.getPalettePage().getOctaveCorrectionSpeed(), c.speed) << c.what;
        EXPECT_FLOAT_EQ (shell.getScalePage().getChordDetails().getVoicingModel().getOctaveCorrectionSpeed(), c.speed) << c.what;
        EXPECT_EQ (shell.getScalePage().isUseJazzSymbols(), c.jazz) << c.what;
        EXPECT_EQ (shell.getScalePage().isKeepPlayingOnScaleChange(), c.keepPlaying) << c.what;
        EXPECT_EQ (shell.getScalePage().isUpdateChordOnScaleChange(), c.updateChord) << c.what;
        EXPECT_EQ (shell.getToolbar().isRandomVelocity(), c.randomVelocity) << c.what;
        // The switch on the velocity card must agree with the toolbar from the start, since both
        // show the same setting.
        EXPECT_EQ (shell.getHumanizePage().velocityCard.getEnableSwitch().getToggleState(), c.randomVelocity) << c.what;
    }
}

// "Animate Laser Graphs" reaches the effects page's cards: from the stored preference at
// start-up, and whenever the switch changes.
TEST_F (SettingsUndoTest, AnimateLaserGraphsReachesTheEffectCards)
{
    // The fixture may already have a shell and open stores, so they are closed before the file is
    // replaced; the preference has to be there when the shell is built.
    content.reset();
    shutdownDataStores();
    getPreferencesFilePath().deleteFile();
    storePreferences ({ { "animate_laser_graphs", false } });

    auto& shell = make();
    auto& fx = shell.getFxPage();
    // Asks the four cards afresh at each call, so the same check serves before and after the
    // clicks.
    const auto animated = [&fx] {
        std::vector<bool> states { fx.chorusCard.isAnimationEnabled(), fx.analogDelayCard.isAnimationEnabled(),
                                   fx.digitalDelayCard.isAnimationEnabled(), fx.reverbCard.isAnimationEnabled() };
        return states;
    };
    EXPECT_EQ (animated(), std::vector<bool> (4, false)) << "stored off";

    auto& laser = shell.getSettingsPage().getContent().laserSwitch;
    // The clicks toggle, so the switch has to start off for the first click to mean on. This also
    // shows that it took over the stored value.
    ASSERT_FALSE (laser.getToggleState());
    qel::test::clickButton (laser);
    EXPECT_EQ (animated(), std::vector<bool> (4, true)) << "switched on";
    qel::test::clickButton (laser);
    EXPECT_EQ (animated(), std::vector<bool> (4, false)) << "switched off";
}
