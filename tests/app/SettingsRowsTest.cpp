// Every settings row: what it reads at construction, what it writes, what it reports; the
// theme card; the accessors the main content uses.
#include "SettingsTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
// Operates the controls of a SettingsPane and compares what reached the preferences file with what
// the callbacks received. A file's text has to be in place before the pane is built, since the
// rows read it at construction; later writes are delayed, so stored() flushes them before it
// looks. Two tables carry the repetitive rows, one of switches and one of file texts with the
// values they should show. Device tests put a FakeDeviceEngine behind the pane, and theme tests
// that need the theme to change call selectTheme from their own callback.
class SettingsRows : public SettingsTest
{};

//==============================================================================
struct SwitchCase
{
    const char* key;
    // Pointers to members rather than to objects, so one table row can be applied with .* to the
    // fresh pane that each round of the loop builds.
    ui::SwitchToggle SettingsContent::*toggle;
    std::function<void (bool)> SettingsPane::*callback;
    bool shownAtStart; // the defaults table's value
};

const SwitchCase switchCases[] = {
    { "use_jazz_symbols", &SettingsContent::jazzSwitch, &SettingsPane::onJazzSymbolsChanged, false },
    { "animate_laser_graphs", &SettingsContent::laserSwitch, &SettingsPane::onAnimateLaserGraphsChanged, true },
    { "show_keybinds", &SettingsContent::showKeybindsSwitch, &SettingsPane::onShowKeybindsChanged, true },
    { "midi_auto_input", &SettingsContent::autoInputSwitch, &SettingsPane::onMidiAutoInputChanged, true },
    { "midi_auto_output", &SettingsContent::autoOutputSwitch, &SettingsPane::onMidiAutoOutputChanged, true },
    { "keep_playing_on_scale_change", &SettingsContent::keepPlayingSwitch, &SettingsPane::onKeepPlayingChanged, true },
    { "update_chord_on_scale_change", &SettingsContent::updateChordSwitch, &SettingsPane::onUpdateChordChanged, true },
};

TEST_F (SettingsRows, EachSwitchWritesItsKeyThenReports)
{
    for (const auto& k : switchCases)
    {
        // Each round ends with its key back at the starting value, so the file left by earlier
        // rounds does not disturb the pane built here.
        SettingsPane pane (nullptr);
        auto& toggle = pane.getContent().*k.toggle;
        EXPECT_EQ (toggle.getToggleState(), k.shownAtStart) << k.key;

        // No callback installed: the key is written all the same.
        click (toggle);
        // For use_jazz_symbols, which starts false, the first click must store true; the second
        // click below brings it back to false.
        EXPECT_EQ (stored (k.key), std::optional<PreferenceValue> (! k.shownAtStart)) << k.key;

        std::vector<bool> reported;
        std::vector<bool> storedWhenReported;
        pane.*k.callback = [&] (bool on) {
            reported.push_back (on);
            // Reads the preference while the callback is still running. The two lists agree only
            // if the new value was already visible to readers before the pane reported it.
            storedWhenReported.push_back (std::get<bool> (loadPreferences().at (k.key)));
        };
        click (toggle);
        EXPECT_EQ (reported, std::vector<bool> { k.shownAtStart }) << k.key;
        EXPECT_EQ (storedWhenReported, reported) << k.key << ": reported before it was written";
        EXPECT_EQ (stored (k.key), std::optional<PreferenceValue> (k.shownAtStart)) << k.key;
    }
}

TEST_F (SettingsRows, OneWriteKeepsEveryOtherKey)
{
    writePreferencesText ("{ \"volume\": 12, \"color_theme\": \"granny\", \"use_jazz_symbols\": false }");
    SettingsPane pane (nullptr);
    // The jazz row knows nothing of volume or color_theme, so its write has to merge one key into
    // what the file holds instead of replacing the whole.
    click (pane.getContent().jazzSwitch);
    EXPECT_EQ (stored ("volume"), std::optional<PreferenceValue> (12));
    EXPECT_EQ (stored ("color_theme"), std::optional<PreferenceValue> (std::string ("granny")));
    EXPECT_EQ (stored ("use_jazz_symbols"), std::optional<PreferenceValue> (true));
}

//==============================================================================
// Values of another kind than the row expects show the row's own fallback.
struct ReadCase
{
    const char* file;
    // Expected readings of the steppers. The file holds the speed as a fraction, so 0.33 there is
    // 33 here.
    int octave, speedPercent, bassOctave;
    bool keepPlaying, bassLocked;
};

TEST_F (SettingsRows, ConstructionReadsEachKeyOfItsKind)
{
    // An absent key and a key of the wrong kind give different results. Without the key the octave
    // is 3, the speed 25 and keep playing on; with 5.0 the octave is 4, with "fast" the speed is
    // 50, and with 1 in place of a bool keep playing is off.
    const ReadCase cases[] = {
        { "{}", 3, 25, 2, true, false },
        { "{ \"preferred_octave\": 6, \"octave_correction_speed\": 0.33, \"bass_lock_octave\": 5, \"bass_octave_lock\": true }",
          6, 33, 5, true, true },
        { "{ \"octave_correction_speed\": 1 }", 3, 100, 2, true, false },    // an int is a number too
        { "{ \"octave_correction_speed\": 0.125 }", 3, 12, 2, true, false }, // 12.5 rounds to even
        { "{ \"octave_correction_speed\": 0.375 }", 3, 38, 2, true, false },
        { "{ \"preferred_octave\": 5.0, \"keep_playing_on_scale_change\": 1 }", 4, 25, 2, false, false },
        { "{ \"octave_correction_speed\": \"fast\", \"bass_lock_octave\": 3.5, \"bass_octave_lock\": \"yes\" }",
          3, 50, 2, true, false },
        { "{ \"preferred_octave\": 12, \"octave_correction_speed\": 2.5 }", 8, 100, 2, true, false }, // clamped
    };
    for (const auto& k : cases)
    {
        // The whole text is replaced before the pane is built, so no key from the case before
        // carries over.
        writePreferencesText (k.file);
        SettingsPane pane (nullptr);
        const auto& c = pane.getContent();
        EXPECT_EQ (c.octaveStepper.getValue(), k.octave) << k.file;
        // 0.125 and 0.375 are exact in binary, so both land precisely on a half: 12.5 goes down to
        // 12 and 37.5 up to 38. Rounding halves upwards would give 13 for the first.
        EXPECT_EQ (c.speedStepper.getValue(), k.speedPercent) << k.file;
        EXPECT_EQ (c.bassLockStepper.getValue(), k.bassOctave) << k.file;
        EXPECT_EQ (c.keepPlayingSwitch.getToggleState(), k.keepPlaying) << k.file;
        EXPECT_EQ (c.bassLockSwitch.getToggleState(), k.bassLocked) << k.file;
    }
}

TEST_F (SettingsRows, CorrectionSpeedStoresAFractionAndShowsAPercentage)
{
    writePreferencesText ("{ \"octave_correction_speed\": 1 }");
    std::vector<float> reported;
    {
        SettingsPane pane (nullptr);
        auto& stepper = pane.getContent().speedStepper;
        EXPECT_EQ (stepper.getValueText(), "100%");
        pane.onCorrectionSpeedChanged = [&] (float v) { reported.push_back (v); };

        stepper.setValue (33, true);
        stepper.step (1, true);
        stepper.setValue (100, true);
    }
    // Exact float comparison: each percentage must arrive as the float nearest to its hundredth,
    // with the single step from 33 giving 0.34.
    EXPECT_EQ (reported, (std::vector<float> { 0.33f, 0.34f, 1.0f }));
    EXPECT_EQ (loadPreferences().at ("octave_correction_speed"), PreferenceValue (1.0));
    // A whole number is written without a decimal point, although it reads back as the double
    // above. The comma in the search text rules out 1.0 or a longer fraction.
    EXPECT_NE (storedText().find ("\"octave_correction_speed\": 1,"), std::string::npos) << storedText();

    SettingsPane pane (nullptr);
    pane.getContent().speedStepper.setValue (33, true);
    // Sends the waiting write out first, so that the reopened pane is tested against the file and
    // shows that 33 survives the way to a fraction and back.
    flushPreferences();
    SettingsPane reopened (nullptr);
    EXPECT_EQ (reopened.getContent().speedStepper.getValue(), 33);
    EXPECT_EQ (reopened.getContent().speedStepper.getValueText(), "33%");
}

TEST_F (SettingsRows, PreferredOctaveWritesAnInt)
{
    SettingsPane pane (nullptr);
    std::vector<int> reported;
    pane.onPreferredOctaveChanged = [&] (int n) { reported.push_back (n); };
    pane.getContent().octaveStepper.step (1, true);
    pane.getContent().octaveStepper.setValue (9, true); // clamped to 8
    // Starts at the default 3, so one step gives 4. The request for 9 is reported as 8: listeners
    // get the value after clamping, the same one that is stored.
    EXPECT_EQ (reported, (std::vector<int> { 4, 8 }));
    // The comparison includes the kind, so a double 8.0 would not match. It matters because the
    // row reads a double as the wrong kind and falls back to 4.
    EXPECT_EQ (stored ("preferred_octave"), std::optional<PreferenceValue> (8));
}

TEST_F (SettingsRows, LockBassOctaveGreysItsStepperWhileOff)
{
    writePreferencesText ("{ \"bass_octave_lock\": true, \"bass_lock_octave\": 3 }");
    SettingsPane pane (nullptr);
    auto& c = pane.getContent();
    EXPECT_TRUE (c.bassLockStepper.isEnabled());
    EXPECT_NEAR (c.bassLockStepper.getAlpha(), 1.0f, 0.01f);

    std::vector<std::pair<bool, int>> reported;
    pane.onBassOctaveLockChanged = [&] (bool locked, int octave) { reported.emplace_back (locked, octave); };

    click (c.bassLockSwitch);
    EXPECT_FALSE (c.bassLockStepper.isEnabled());
    // Half of 255 is not a whole number, so the alpha read back is slightly off 0.5 and needs the
    // tolerance.
    EXPECT_NEAR (c.bassLockStepper.getAlpha(), 0.5f, 0.01f); // stored in eight bits
    EXPECT_EQ (stored ("bass_octave_lock"), std::optional<PreferenceValue> (false));

    click (c.bassLockSwitch);
    EXPECT_TRUE (c.bassLockStepper.isEnabled());
    c.bassLockStepper.setValue (6, true);
    // Both controls feed one callback with the full pair: the switch sends the current octave
    // along, and the stepper sends the current lock state.
    EXPECT_EQ (reported, (std::vector<std::pair<bool, int>> { { false, 3 }, { true, 3 }, { true, 6 } }));
    EXPECT_EQ (stored ("bass_lock_octave"), std::optional<PreferenceValue> (6));

    // Absent keys: unlocked, octave 2, greyed.
    preferencesFile().deleteFile();
    // The stored() call above has already flushed, so no waiting write can bring the deleted file
    // back before this pane reads.
    SettingsPane fresh (nullptr);
    EXPECT_FALSE (fresh.getContent().bassLockSwitch.getToggleState());
    EXPECT_EQ (fresh.getContent().bassLockStepper.getValue(), 2);
    EXPECT_FALSE (fresh.getContent().bassLockStepper.isEnabled());
}

//==============================================================================
TEST_F (SettingsRows, OutputDeviceSwitchesThroughTheEngine)
{
    auto enginePtr = std::make_unique<FakeDeviceEngine>(); // about 1 MB: not on the stack
    auto& engine = *enginePtr;
    // Engine indexes count from 0 and list ids from 1: current 2 is "Headphones" with id 3, and
    // failing 1 is "Speakers" with id 2.
    engine.current = 2;
    engine.failing = { 1 };
    // The pane gets a plain pointer, so the engine is declared first and is destroyed after it.
    SettingsPane pane (&engine);
    auto& list = pane.getContent().deviceList;
    ASSERT_EQ (list.getNumItems(), 3);
    EXPECT_EQ (list.getText(), "Headphones");

    list.setSelectedId (1, juce::sendNotificationSync); // "System Default"
    EXPECT_EQ (engine.selected, std::vector<int> { 0 });
    // The default device is stored under a fixed word rather than the name in the list; the other
    // device below is stored by its name.
    EXPECT_EQ (stored ("audio_device"), std::optional<PreferenceValue> (std::string ("system_default")));

    list.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (stored ("audio_device"), std::optional<PreferenceValue> (std::string ("Headphones")));

    // Speakers do not open: nothing written, the list back on the device still in use.
    list.setSelectedId (2, juce::sendNotificationSync);
    // The engine notes an index before it refuses it, so the 1 shows that opening Speakers was
    // really tried. No further entry follows: putting the list back must not select a device
    // again.
    EXPECT_EQ (engine.selected, (std::vector<int> { 0, 2, 1 }));
    EXPECT_EQ (stored ("audio_device"), std::optional<PreferenceValue> (std::string ("Headphones")));
    EXPECT_EQ (list.getText(), "Headphones");
    EXPECT_EQ (list.getNumItems(), 3);
}

TEST_F (SettingsRows, RefreshRescansOnceAfter100ms)
{
    auto enginePtr = std::make_unique<FakeDeviceEngine>(); // about 1 MB: not on the stack
    auto& engine = *enginePtr;
    engine.afterRescan = { "System Default", "Speakers", "Headphones", "USB Interface" };
    SettingsPane pane (&engine);
    auto& c = pane.getContent();

    click (c.refreshButton);
    EXPECT_FALSE (c.refreshButton.isEnabled());
    // click pumps for just 20 ms, so the rescan due after 100 ms has not run yet, while the button
    // is already disabled.
    EXPECT_EQ (engine.rescans, 0);
    pump (200);
    EXPECT_EQ (engine.rescans, 1);
    EXPECT_TRUE (c.refreshButton.isEnabled());
    EXPECT_EQ (c.deviceList.getNumItems(), 4);
    EXPECT_EQ (c.deviceList.getText(), "System Default");
    // Waits past another 100 ms to show that the delay fires once and does not repeat.
    pump (200);
    EXPECT_EQ (engine.rescans, 1);
}

TEST_F (SettingsRows, EngineWithoutDevicesGivesAnEmptyList)
{
    auto engine = std::make_unique<qel_chords::SynthCore>(); // the plain engine lists nothing, opens nothing
    SettingsPane pane (engine.get());
    EXPECT_EQ (pane.getContent().deviceList.getNumItems(), 0);
    EXPECT_FALSE (stored ("audio_device").has_value());
}

//==============================================================================
TEST_F (SettingsRows, FontListShowsTheFontInMemory)
{
    {
        SettingsPane pane (nullptr);
        EXPECT_EQ (pane.getContent().fontList.getText(), "DejaVu Sans");
    }

    setAppFontNameQuietly ("Another Build's Font");
    SettingsPane pane (nullptr);
    auto& list = pane.getContent().fontList;
    // Id 0 means that nothing is selected. A font the list does not offer leaves it that way and
    // is not added as an entry.
    EXPECT_EQ (list.getSelectedId(), 0);
    ASSERT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItemText (1), "Lucida Grande");

    list.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (getAppFontName(), "Lucida Grande");
    EXPECT_EQ (stored ("app_font"), std::optional<PreferenceValue> (std::string ("Lucida Grande")));
    // The choice reaches labels that already exist, without building the page again.
    EXPECT_EQ (pane.getContent().jazzLabel.getFont().getTypefaceName(), "Lucida Grande");
}

TEST_F (SettingsRows, JazzSymbolsTooltipKeepsTheKeyOfConstruction)
{
    SettingsPane pane (nullptr);
    // The symbols are spelled as UTF-8 bytes and need CharPointer_UTF8, because juce::String takes
    // a plain char pointer as ASCII. The key in brackets is the binding held when the pane was
    // built.
    const auto expected = juce::String (juce::CharPointer_UTF8 ("Use jazz chord symbols (\xe2\x88\x92, \xe2\x96\xb3, \xc3\xb8, etc.) [Z]"));
    EXPECT_EQ (pane.getContent().jazzSwitch.getTooltip(), expected);
    KeybindMap::getInstance().setKeyPress ("jazz_symbols", juce::KeyPress ('J'));
    EXPECT_EQ (pane.getContent().jazzSwitch.getTooltip(), expected);
}

TEST_F (SettingsRows, TooltipLabelsTakeThePointerOthersLetItThrough)
{
    SettingsPane pane (nullptr);
    pane.setSize (1000, 700);
    auto& c = pane.getContent();
    // getComponentAt gives the frontmost component that accepts the mouse at that point. A label
    // that lets the pointer through therefore yields the content behind it. The label's bounds are
    // relative to its parent, so this works for direct children of the content.
    const auto at = [&c] (juce::Label& label) { return c.getComponentAt (label.getBounds().getCentre()); };
    EXPECT_EQ (at (c.autoInputLabel), &c.autoInputLabel);
    EXPECT_EQ (at (c.autoOutputLabel), &c.autoOutputLabel);
    EXPECT_EQ (at (c.updateChordLabel), &c.updateChordLabel);
    EXPECT_EQ (at (c.jazzLabel), &c);
    EXPECT_EQ (c.autoInputLabel.getTooltip(), c.autoInputSwitch.getTooltip());
    EXPECT_TRUE (c.autoInputLabel.getTooltip().isNotEmpty());
}

//==============================================================================
TEST_F (SettingsRows, AccessorsNeitherWriteNorReport)
{
    SettingsPane pane (nullptr);
    int calls = 0;
    pane.onJazzSymbolsChanged = [&] (bool) { ++calls; };
    pane.onMidiAutoInputChanged = [&] (bool) { ++calls; };
    pane.onMidiAutoOutputChanged = [&] (bool) { ++calls; };

    pane.setJazzSymbols (true);
    pane.setMidiAutoInput (false);
    pane.setMidiAutoOutput (false);
    EXPECT_TRUE (pane.getJazzSymbols());
    EXPECT_FALSE (pane.getContent().autoInputSwitch.getToggleState());
    EXPECT_FALSE (pane.getContent().autoOutputSwitch.getToggleState());
    pane.setJazzSymbols (false);
    EXPECT_FALSE (pane.getJazzSymbols());

    EXPECT_EQ (calls, 0);
    // storedText flushes before it reads, so a delayed write from the setters would show here;
    // empty means that no file came about.
    EXPECT_EQ (storedText(), "");
}

//==============================================================================
TEST_F (SettingsRows, NextThemeStepsAndWrapsAround)
{
    SettingsPane pane (nullptr);
    std::vector<std::string> reported;
    pane.onThemeSelected = [&] (const std::string& id) {
        reported.push_back (id);
        selectTheme (id, programLook()); // what the main content does
    };

    selectTheme ("granny", programLook());
    // The theme was changed behind the page's back, so the list has to be brought to "granny"
    // before the button can step on from it.
    pane.getContent().syncThemeSelection();
    for (int i = 0; i < 3; ++i)
        click (pane.getContent().nextThemeButton);
    // "granny" has id 6 of 8, so three clicks visit 7 and 8 and then wrap round to 1.
    EXPECT_EQ (reported, (std::vector<std::string> { "pastel_splash", "juicy", "natural" }));
    EXPECT_EQ (pane.getContent().themeList.getSelectedId(), 1);
}

TEST_F (SettingsRows, NextThemeWithoutAMatchStartsAtTheFirst)
{
    SettingsPane pane (nullptr);
    pane.getContent().themeList.setSelectedId (0, juce::dontSendNotification);
    std::vector<std::string> reported;
    // This callback does not select the theme, yet the second click moves on to "modern_lab": the
    // button steps from the list's own selection, not from the theme in use.
    pane.onThemeSelected = [&] (const std::string& id) { reported.push_back (id); };
    click (pane.getContent().nextThemeButton);
    click (pane.getContent().nextThemeButton);
    EXPECT_EQ (reported, (std::vector<std::string> { "natural", "modern_lab" }));
}

TEST_F (SettingsRows, SwatchReportsFirstThenReselectsTheList)
{
    SettingsPane pane (nullptr);
    auto& c = pane.getContent();
    int selectedWhenReported = -1;
    pane.onThemeSelected = [&] (const std::string& id) {
        selectedWhenReported = c.themeList.getSelectedId();
        selectTheme (id, programLook());
    };

    // Calls the swatch's callback directly in place of a mouse click. Themes count from 0 here and
    // ids from 1, so index 5 must end up as id 6.
    c.swatches.onSelect (getThemeList()[5]); // granny
    // While the report runs, the list still stands on "natural"; it is reselected only after the
    // callback has changed the theme.
    EXPECT_EQ (selectedWhenReported, 1);
    EXPECT_EQ (c.themeList.getSelectedId(), 6);

    // A theme the list does not have: reported, the selection stays.
    ThemeInfo missing;
    missing.id = "not_listed";
    pane.onThemeSelected = [&] (const std::string&) {};
    c.swatches.onSelect (missing);
    EXPECT_EQ (c.themeList.getSelectedId(), 6);
}

TEST_F (SettingsRows, ThemeChangeRecoloursTheTextsAndReselects)
{
    SettingsPane pane (nullptr);
    pane.setSize (1000, 700);
    auto& c = pane.getContent();
    const auto natural = published().shellText;

    selectTheme ("modern_lab", programLook());
    // Guards the checks below: if both themes had the same text colour, they would pass without
    // any recolouring.
    ASSERT_NE (published().shellText, natural);
    // Selecting a theme publishes its colours; this call then tells the pane and its children to
    // take them up, which the labels need before they are read.
    pane.sendLookAndFeelChange();

    EXPECT_EQ (c.jazzLabel.findColour (juce::Label::textColourId), published().shellText);
    EXPECT_EQ (c.updateChordLabel.findColour (juce::Label::textColourId), published().shellText);
    EXPECT_EQ (c.keybindEditor.getHeaders()[0]->label.findColour (juce::Label::textColourId), published().shellText);
    EXPECT_EQ (c.keybindEditor.findRow ("play")->keyLabel.findColour (juce::Label::textColourId), published().shellText);
    EXPECT_EQ (c.keybindEditor.findRow ("tab_fx")->keyLabel.findColour (juce::Label::textColourId), published().shellTextDim);
    EXPECT_EQ (c.themeList.getSelectedId(), 2);
}

TEST_F (SettingsRows, EditThemeRefillsTheListWhileThePageLives)
{
    auto pane = std::make_unique<SettingsPane> (nullptr);
    pane->setSize (1000, 600);
    juce::Component* owner = nullptr;
    std::function<void()> themesChanged;
    // Keeps the page's completion callback, so the test can play the theme editor and call it
    // whenever it likes, even after the page is gone.
    pane->onEditTheme = [&] (juce::Component* o, std::function<void()> done) {
        owner = o;
        themesChanged = std::move (done);
    };
    click (pane->getContent().editThemeButton);
    ASSERT_TRUE (themesChanged != nullptr);
    EXPECT_EQ (owner, pane.get());

    // The studio saved a ninth theme: a third row of swatches.
    ThemeLibrary user;
    auto theme = *findTheme ("granny");
    theme.id = "my_granny";
    theme.name = "My Granny";
    user.themeList.push_back (ThemeInfo::of (theme));
    // A library holds its themes twice, as list entries and by id, so a new theme goes into both
    // before it is written.
    user.themesById[theme.id] = theme;
    ASSERT_TRUE (writeThemeLibrary (user, getUserThemesFile()));
    // The file alone changes nothing in memory: the themes are reloaded and the new one selected
    // before the page is told to refill its list.
    reloadThemes();
    selectTheme ("my_granny", programLook());

    themesChanged();
    auto& c = pane->getContent();
    EXPECT_EQ (c.themeList.getNumItems(), 9);
    EXPECT_EQ (c.themeList.getItemText (8), "My Granny");
    EXPECT_EQ (c.themeList.getSelectedId(), 9);
    // The card keeps 16 at either side of the 1000 wide page, leaving 968. With the third row it
    // is 234 high, and the next card follows 16 below, at 250.
    EXPECT_EQ (c.getCards()[0].bounds, juce::Rectangle<int> (16, 0, 968, 234));
    EXPECT_EQ (c.getCards()[1].bounds.getY(), 250);

    pane.reset();
    // The callback may be held longer than the page lives, so it has to check for the page before
    // it touches the list.
    themesChanged(); // the page is gone: nothing happens
}
} // namespace
