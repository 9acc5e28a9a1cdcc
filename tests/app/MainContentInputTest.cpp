/*
 * Drives a whole MainContent shell from outside, by key presses in a desktop window, MIDI messages
 * on a test port and stored preferences, then checks that pages, toolbar, synthesizer, MIDI output
 * and preferences agree. The fixture's synth, midi and keys objects outlive each shell, so a test
 * can build a second shell over the same state to act out a restart or to compare the program with
 * the plug-in. Messages pass through the port and then the message loop, so the helpers pump
 * before anything is checked. Many tables and steps build on the state the previous one left, so
 * their order matters.
 */
#include "MainContentTestSupport.h"

#include "app/CcMapTarget.h"
#include "stores/KeybindMap.h"

#include <map>
#include <thread>

using namespace qel;
using namespace qel::test::shell;
using qel::test::pump;

namespace
{
// A MIDI page that only records the mappings it is shown.
struct MappingMidiPage : MainContent::MidiPage
{
    juce::Component component;
    // Keeps the last target shown for each controller. A target of 0 would stay as an entry rather
    // than remove one, so comparing the whole map also catches a mapping that should not have been
    // shown.
    std::map<int, int> shownMappings;

    juce::Component& getComponent() override { return component; }
    void showPlayedNotes (const std::vector<int>&, const std::vector<std::uint8_t>&) override {}
    void setCcMapping (int controller, int target) override { shownMappings[controller] = target; }
    void setOnClockBeat (std::function<void()>) override {}
    void setOnCcMappingChanged (std::function<void (int, int)>) override {}
};

// Looks the key up at the moment of the call, so the tests follow whatever is bound and do not
// repeat the default keys.
juce::KeyPress bound (const char* action)
{
    return KeybindMap::getInstance().getKeyPress (action);
}

// The extra modifier flags are or-ed onto Ctrl. The text character is 0, which JUCE's key
// comparison treats as matching any character, so only the key code and modifiers decide.
juce::KeyPress ctrl (int code, int more = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | more), 0);
}

class ShellInputTest : public MainContentTest
{
protected:
    // Builds the shell under test and replaces the one before it. The returned reference, and any
    // page reference taken from it, ends with the next call or with content.reset(). The plug-in
    // shell comes from make (true) and gets no recording MIDI page.
    MainContent& makeMapped (bool plugin = false)
    {
        // The old shell must go first: assigning to content alone would construct the new shell
        // while the old one was still attached to the same synth and midi.
        content.reset();
        if (plugin)
            return make (true);
        MainContent::Flavour flavour;
        flavour.isPlugin = false;
        // The shell owns the page it is handed; the fixture keeps a bare pointer so that a test
        // can read what the page was shown.
        flavour.makeMidiPage = [this] (qel_chords::MidiEngine&) -> std::unique_ptr<MainContent::MidiPage> {
            auto page = std::make_unique<MappingMidiPage>();
            midiPage = page.get();
            return page;
        };
        content = std::make_unique<MainContent> (&synth, &midi, flavour, &keys);
        content->setSize (content->getDesignWidth(), content->getDesignHeight());
        pump (20); // the first tab change
        return *content;
    }

    // A keyboard plugged in and opened, as the MIDI page would.
    void connectKeyboard()
    {
        // The port has to exist before it can be opened by name. A failed ASSERT in this helper,
        // as in receive and showTab, leaves the helper but not the calling test, which runs on
        // with the failure recorded.
        ports.addInput ("Keys");
        ASSERT_TRUE (midi.initialise());
        ASSERT_TRUE (midi.openInput ("Keys"));
    }

    void receive (const juce::MidiMessage& message)
    {
        // Waits for the port to deliver first and pumps second, so that work the delivery hands to
        // the message thread has run when the caller checks. Pumping first could miss it.
        ASSERT_TRUE (ports.sendToInput ("Keys", message));
        ASSERT_TRUE (ports.waitUntilDelivered ("Keys"));
        pump (20);
    }

    void showTab (QelTabbedComponent::TabID id)
    {
        content->getTabs().selectTab (id);
        pump (20);
        ASSERT_EQ (content->getTabs().getCurrentTabId(), id);
    }

    // Merges the values into what is already stored, so keys written earlier in a test survive.
    // The controller map test counts on that for controller 21.
    static void storePreferences (const std::map<std::string, PreferenceValue>& values)
    {
        auto preferences = loadPreferences();
        for (const auto& [key, value] : values)
            preferences[key] = value;
        savePreferences (preferences);
    }

    // Not owned. Set by the page factory in makeMapped, null before the first program shell, and
    // valid only as long as that shell lives.
    MappingMidiPage* midiPage = nullptr;
};
} // namespace

//==============================================================================
TEST_F (ShellInputTest, UndoAndRedoKeysWorkOnTheSharedHistoryExceptInTextFieldsAndSettings)
{
    QEL_REQUIRE_DISPLAY();

    auto& shell = makeMapped();
    auto& palette = shell.getPalettePage();
    test::DesktopWindow window (shell, shell.getWidth(), shell.getHeight());
    shell.grabKeyboardFocus();
    pump (20);

    // A copy, since clearing the slot changes the original. The slot must start with a chord, or
    // clearing and restoring it would look the same.
    const auto before = palette.getSlots()[2].rootName;
    ASSERT_FALSE (before.empty());

    // Within the palette's edit delay: committed, then undone by the same press.
    palette.clearSlot (2);
    // If the edit had already been committed here, the press below would test a plain undo and not
    // the commit and undo in one step.
    ASSERT_TRUE (palette.hasPendingEdit());
    EXPECT_TRUE (window.key (ctrl ('z')));
    EXPECT_FALSE (palette.hasPendingEdit());
    EXPECT_EQ (palette.getSlots()[2].rootName, before);

    struct Case
    {
        const char* name;
        juce::KeyPress key;
        bool consumed;
        bool cleared; // slot 2 after the key
    };
    // Each row starts from the slot the row before it left. The undo above restored the chord, so
    // redo clears it, undo restores it and the second redo clears it again; the last two keys must
    // then leave it cleared.
    const std::vector<Case> cases {
        { "Ctrl+Y redoes", ctrl ('y'), true, true },
        { "Ctrl+Z undoes", ctrl ('z'), true, false },
        { "Ctrl+Shift+Z redoes", ctrl ('z', juce::ModifierKeys::shiftModifier), true, true },
        { "Ctrl+Alt+Z is neither", ctrl ('z', juce::ModifierKeys::altModifier), false, true },
        { "Shift+Z is no undo", juce::KeyPress ('z', juce::ModifierKeys::shiftModifier, 'Z'), false, true },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (window.key (c.key), c.consumed) << c.name;
        EXPECT_EQ (palette.getSlots()[2].rootName.empty(), c.cleared) << c.name;
    }

    // A Humanize knob moved 100 ms before Ctrl+Z, younger than the settings poll: recorded,
    // then undone by that press.
    auto& strumKnob = shell.getHumanizePage().strumCard.getStrumKnob();
    const double strumBefore = strumKnob.getValue();
    const int strumTimeBefore = shell.getStrummer().settings.timeMs;
    // The synchronous notification runs the knob's listeners inside this call, so the strummer's
    // time can be checked on the next line without pumping.
    strumKnob.setValue (strumBefore + 50.0, juce::sendNotificationSync);
    ASSERT_NE (shell.getStrummer().settings.timeMs, strumTimeBefore);
    pump (100);
    EXPECT_TRUE (window.key (ctrl ('z')));
    EXPECT_EQ (strumKnob.getValue(), strumBefore);
    EXPECT_EQ (shell.getStrummer().settings.timeMs, strumTimeBefore);
    EXPECT_TRUE (window.key (ctrl ('y')));
    EXPECT_EQ (strumKnob.getValue(), strumBefore + 50.0);
    // The history now holds the palette edit below the strum edit. This press takes back the strum
    // edit alone, the next one the palette edit, and the final Ctrl+Y redoes just the palette
    // edit. That leaves the slot cleared with one step to undo, which the focus checks below need.
    EXPECT_TRUE (window.key (ctrl ('z')));
    EXPECT_TRUE (palette.getSlots()[2].rootName.empty()) << "the palette edit went with the settings edit";
    EXPECT_TRUE (window.key (ctrl ('z')));
    EXPECT_EQ (palette.getSlots()[2].rootName, before);
    EXPECT_TRUE (window.key (ctrl ('y')));
    ASSERT_TRUE (palette.getSlots()[2].rootName.empty());

    // A text field and the settings page keep Ctrl+Z for themselves.
    juce::TextEditor field;
    shell.addAndMakeVisible (field);
    field.setBounds (10, 10, 200, 24);
    field.grabKeyboardFocus();
    pump (20);
    ASSERT_TRUE (field.hasKeyboardFocus (false)) << "the focus policy took the text field's focus";
    // The result is not checked, because the field may use the key itself. What counts is that the
    // palette slot stays cleared.
    window.key (ctrl ('z'));
    EXPECT_TRUE (palette.getSlots()[2].rootName.empty()) << "a text field's Ctrl+Z undid the palette";

    showTab (QelTabbedComponent::Settings);
    shell.getSettingsPage().grabKeyboardFocus();
    pump (20);
    ASSERT_TRUE (shell.isTextOrSettingsFocus (juce::Component::getCurrentlyFocusedComponent()));
    window.key (ctrl ('z'));
    EXPECT_TRUE (palette.getSlots()[2].rootName.empty()) << "Ctrl+Z on the settings page undid the palette";
    // Shows that there was still something to undo; with an empty history the unchanged slot would
    // prove nothing.
    EXPECT_TRUE (shell.getUndoHistory().canUndo());
    // The field lives on the stack and the shell does not own it, so it is taken out before it
    // goes out of scope.
    shell.removeChildComponent (&field);
}

TEST_F (ShellInputTest, BoundGlobalKeysActInTheProgramAndNotInThePlugin)
{
    QEL_REQUIRE_DISPLAY();

    auto& shell = makeMapped();
    test::DesktopWindow window (shell, shell.getWidth(), shell.getHeight());
    shell.grabKeyboardFocus();
    pump (20);

    // Every tab key, each from the tab before it.
    const std::vector<std::pair<const char*, QelTabbedComponent::TabID>> tabKeys {
        { "tab_progression", QelTabbedComponent::Palette },
        { "tab_midi", QelTabbedComponent::MIDI },
        { "tab_humanize", QelTabbedComponent::Humanize },
        { "tab_synth", QelTabbedComponent::Sound },
        { "tab_fx", QelTabbedComponent::FX },
        { "tab_info", QelTabbedComponent::About },
        { "tab_settings", QelTabbedComponent::Settings },
        { "tab_chords", QelTabbedComponent::Scale },
    };
    // Set behind the pages' backs: Sound and FX take them up when they come up.
    synth.setTempo (97.0f);
    synth.setFilterCutoff (3456.0f);
    for (const auto& [action, tab] : tabKeys)
    {
        ASSERT_TRUE (bound (action).isValid()) << action;
        EXPECT_TRUE (window.key (bound (action))) << action;
        pump (20);
        EXPECT_EQ (shell.getTabs().getCurrentTabId(), tab) << action;
        if (tab == QelTabbedComponent::Sound)
        {
            EXPECT_NEAR (shell.getSoundPage().filterCard.cutoffKnob.getValue(), 3456.0, 0.5);
        }
        if (tab == QelTabbedComponent::FX)
        {
            EXPECT_EQ (shell.getFxPage().digitalDelayCard.getBpm(), 97.0);
        }
        // The strip knows positions and not tab ids, so it is compared with the current tab's
        // index.
        EXPECT_EQ (shell.getToolbar().getTabStrip().getSelectedIndex(), shell.getTabs().getCurrentTabIndex()) << action;
        // Each page is given the focus; only the settings page keeps it.
        EXPECT_EQ (shell.hasKeyboardFocus (false), tab != QelTabbedComponent::Settings) << action;
    }
    // Scale is last in the table and so follows Settings, the one page that keeps the focus. This
    // checks that leaving Settings gives the focus back to the shell.
    EXPECT_TRUE (shell.hasKeyboardFocus (false)) << "the Scale page kept the focus";

    // The jazz-symbol key flips the setting, stores it and reaches both pages.
    const bool jazz = shell.getSettingsPage().getJazzSymbols();
    EXPECT_TRUE (window.key (bound ("jazz_symbols")));
    EXPECT_EQ (shell.getSettingsPage().getJazzSymbols(), ! jazz);
    EXPECT_EQ (shell.getScalePage().isUseJazzSymbols(), ! jazz);
    EXPECT_EQ (shell.getPalettePage().isUseJazzSymbols(), ! jazz);
    const auto stored = loadPreferences()["use_jazz_symbols"];
    // Looking up a missing key yields a default value and no error, so the type is checked before
    // std::get, which throws on the wrong alternative.
    ASSERT_TRUE (std::holds_alternative<bool> (stored));
    EXPECT_EQ (std::get<bool> (stored), ! jazz);

    const bool glide = synth.isPortamento();
    EXPECT_TRUE (window.key (bound ("portamento")));
    EXPECT_EQ (synth.isPortamento(), ! glide);
    EXPECT_EQ (shell.getToolbar().isGlide(), ! glide);

    const bool legato = shell.getToolbar().isLegato();
    EXPECT_TRUE (window.key (bound ("legato")));
    EXPECT_EQ (shell.getToolbar().isLegato(), ! legato);

    const bool flats = shell.getToolbar().isFlats();
    EXPECT_TRUE (window.key (bound ("toggle_accidental")));
    EXPECT_EQ (shell.getToolbar().isFlats(), ! flats);
    // flats holds the state before the press, so the expected spelling is the opposite one: flats
    // before means sharps now.
    EXPECT_EQ (shell.getScalePage().getKeyScaleToolbar().getAccidentalStyle(),
               flats ? KeyScaleToolbar::sharpSpelling : KeyScaleToolbar::flatSpelling);

    const bool muted = synth.isMuted();
    EXPECT_TRUE (window.key (bound ("mute")));
    EXPECT_EQ (synth.isMuted(), ! muted);
    EXPECT_EQ (shell.getToolbar().isVolumeMuted(), ! muted);

    // The theme key: consumed without a hook; Shift steps back.
    const auto themeKey = bound ("cycle_theme");
    // withFlags adds Shift to the modifiers the binding already has, so this stays right if the
    // theme key is bound with Ctrl or Alt.
    const juce::KeyPress shifted (themeKey.getKeyCode(), themeKey.getModifiers().withFlags (juce::ModifierKeys::shiftModifier), 0);
    EXPECT_TRUE (window.key (themeKey));
    std::vector<int> steps;
    shell.setOnCycleTheme ([&steps] (int step) { steps.push_back (step); });
    window.key (themeKey);
    window.key (shifted);
    EXPECT_EQ (steps, (std::vector<int> { 1, -1 }));

    // The plug-in's key listener takes none of these, and changes nothing.
    auto& plugin = makeMapped (true);
    // Taken after the plug-in shell is built, so that a change made while building it is not
    // mistaken for the work of the mute key.
    const bool pluginMuted = synth.isMuted();
    // The keys go straight to the listener, since the window above was made for the program's
    // shell. A result of false leaves the key to others.
    for (const auto* action : { "tab_progression", "tab_fx", "jazz_symbols", "legato", "toggle_accidental", "cycle_theme", "mute" })
        EXPECT_FALSE (plugin.handleGlobalShortcut (bound (action))) << action;
    EXPECT_FALSE (plugin.handleGlobalShortcut (ctrl ('z')));
    EXPECT_FALSE (plugin.handleGlobalShortcut (ctrl ('y')));
    pump (20);
    EXPECT_EQ (plugin.getTabs().getCurrentTabId(), QelTabbedComponent::Scale);
    EXPECT_EQ (synth.isMuted(), pluginMuted);
}

//==============================================================================
TEST_F (ShellInputTest, VoicingKeysGoToThePageWhoseChordSounds)
{
    QEL_REQUIRE_DISPLAY();

    auto& shell = makeMapped();
    auto& scale = shell.getScalePage();
    auto& palette = shell.getPalettePage();
    shell.getToolbar().setTriggerMode (2, true); // Hold: the chords sound while their keys are down
    test::DesktopWindow window (shell, shell.getWidth(), shell.getHeight());
    shell.grabKeyboardFocus();
    pump (20);

    const auto octaveOf = [] (const ChordDetails& d) { return d.getVoicingState().octave; };
    const auto inversionOf = [] (const ChordDetails& d) { return d.getVoicingState().inversion; };
    const juce::KeyPress up (juce::KeyPress::upKey), left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey);

    // On Sound: Up moves the sounding palette chord, then the sounding Scale chord.
    showTab (QelTabbedComponent::Sound);
    // Makes the palette the sounding source although Sound is the tab shown, so the voicing key
    // has to follow the chord and not the tab. The note is released below before the Scale page's
    // turn.
    palette.noteOn (60);
    ASSERT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    int paletteOctave = octaveOf (palette.getChordDetails());
    int scaleOctave = octaveOf (scale.getChordDetails());
    EXPECT_TRUE (window.key (up));
    EXPECT_EQ (octaveOf (palette.getChordDetails()), paletteOctave + 1);
    EXPECT_EQ (octaveOf (scale.getChordDetails()), scaleOctave);
    palette.noteOff (60);

    // keys.down stands for the keys held on the keyboard, while window.key delivers only the
    // press. In Hold mode a chord lasts while its key is down, so the key is entered as held
    // before it is pressed.
    keys.down.insert ('1');
    EXPECT_TRUE (window.key (juce::KeyPress ('1')));
    ASSERT_EQ (shell.getSoundingSource(), MainContent::scaleSource);
    paletteOctave = octaveOf (palette.getChordDetails());
    scaleOctave = octaveOf (scale.getChordDetails());
    EXPECT_TRUE (window.key (up));
    EXPECT_EQ (octaveOf (scale.getChordDetails()), scaleOctave + 1);
    EXPECT_EQ (octaveOf (palette.getChordDetails()), paletteOctave);

    // On Palette, showing the Scale chord: Left and Right are the Scale page's, Up the palette's.
    showTab (QelTabbedComponent::Palette);
    keys.down.clear();
    // Tells the window that a key changed. The set must be empty by then, so that '1' is seen as
    // released before '2' starts a new chord.
    window.getPeer()->handleKeyUpOrDown (false);
    keys.down.insert ('2');
    EXPECT_TRUE (window.key (juce::KeyPress ('2')));
    ASSERT_TRUE (palette.isShowingExternalChord());
    const int scaleInversion = inversionOf (scale.getChordDetails());
    EXPECT_TRUE (window.key (right));
    EXPECT_EQ (inversionOf (scale.getChordDetails()), scaleInversion + 1);
    EXPECT_TRUE (window.key (left));
    EXPECT_EQ (inversionOf (scale.getChordDetails()), scaleInversion);
    // Both octaves are read again after Left and Right, so the comparison below measures the Up
    // key alone.
    paletteOctave = octaveOf (palette.getChordDetails());
    scaleOctave = octaveOf (scale.getChordDetails());
    EXPECT_TRUE (window.key (up));
    EXPECT_EQ (octaveOf (palette.getChordDetails()), paletteOctave + 1);
    EXPECT_EQ (octaveOf (scale.getChordDetails()), scaleOctave);
}

TEST_F (ShellInputTest, VoicingKeysAreTheArrowsAndInTheProgramTheirBindings)
{
    // The key map is one object shared by the whole process, so the two bindings changed here
    // would reach later tests. The loop uses EXPECT and not ASSERT, so the reset at the end runs
    // even when a case fails.
    auto& keybinds = KeybindMap::getInstance();
    keybinds.setKeyPress ("octave_up", juce::KeyPress ('.'));
    keybinds.setKeyPress ("inversion_down", juce::KeyPress (juce::KeyPress::pageDownKey));

    struct Case
    {
        juce::KeyPress key;
        bool program, plugin;
    };
    // The arrows count in both flavours even though octave up and inversion down are bound to
    // other keys here. Those bindings count in the program and not in the plug-in, and '1', a
    // chord key, counts in neither.
    const std::vector<Case> cases {
        { juce::KeyPress (juce::KeyPress::upKey), true, true },
        { juce::KeyPress (juce::KeyPress::downKey), true, true },
        { juce::KeyPress (juce::KeyPress::leftKey), true, true },
        { juce::KeyPress (juce::KeyPress::rightKey), true, true },
        { juce::KeyPress ('.'), true, false },
        { juce::KeyPress (juce::KeyPress::pageDownKey), true, false },
        { juce::KeyPress ('1'), false, false },
    };
    for (const bool plugin : { false, true })
    {
        auto& shell = makeMapped (plugin);
        for (const auto& c : cases)
            EXPECT_EQ (shell.isVoicingKey (c.key), plugin ? c.plugin : c.program) << c.key.getTextDescription() << plugin;
    }
    keybinds.resetAllToDefaults();
}

TEST_F (ShellInputTest, AfterAToolbarClickTheNextChordKeyStillPlays)
{
    QEL_REQUIRE_DISPLAY();

    auto& shell = makeMapped();
    synth.setPlaybackMode (1); // One Shot: every fresh press plays
    test::DesktopWindow window (shell, shell.getWidth(), shell.getHeight());
    shell.grabKeyboardFocus();
    pump (20);
    int chords = 0;
    shell.onChordPlayed = [&chords] { ++chords; };

    auto& legato = shell.getToolbar().getLegatoSwitch();
    const bool wasLegato = shell.getToolbar().isLegato();
    window.click (legato, legato.getLocalBounds().getCentre().toFloat());
    pump (30);
    ASSERT_NE (shell.getToolbar().isLegato(), wasLegato) << "the click missed the switch";
    // The switch must not keep the focus after the click, or the chord key below would go to it
    // and not to the shell.
    EXPECT_TRUE (shell.hasKeyboardFocus (false));

    keys.down.insert ('3');
    EXPECT_TRUE (window.key (juce::KeyPress ('3')));
    // Exactly one: the toolbar click plays nothing and the key press plays once.
    EXPECT_EQ (chords, 1);
    EXPECT_EQ (shell.getSoundingSource(), MainContent::scaleSource);
}

//==============================================================================
TEST_F (ShellInputTest, MappedControllersDriveCutoffRootBassAndVolume)
{
    auto& shell = makeMapped();
    connectKeyboard();
    shell.setCcMapping (74, (int) CcMapTarget::FilterCutoff);
    shell.setCcMapping (80, (int) CcMapTarget::BassOnOff);
    shell.setCcMapping (7, (int) CcMapTarget::MasterVolume);

    const double knob = shell.getSoundPage().filterCard.cutoffKnob.getValue();
    // The cutoff is linear in the controller value from 20 to 20000 Hz: 64 gives 20 + 19980 * 64 /
    // 127 = 10088.66.
    for (const auto& [value, hz] : std::vector<std::pair<int, float>> { { 0, 20.0f }, { 64, 10088.66f }, { 127, 20000.0f } })
    {
        receive (juce::MidiMessage::controllerEvent (1, 74, value));
        EXPECT_NEAR (synth.getFilterCutoff(), hz, 0.01f) << value;
    }
    EXPECT_EQ (shell.getSoundPage().filterCard.cutoffKnob.getValue(), knob) << "the cutoff controller moved the knob";

    // Root bass off; the controller switches it on at 64 and leaves the toolbar alone.
    shell.getToolbar().setRootBass (false, true);
    // The value sets a state and does not toggle one: 63 is still off, 64 is on, a second 64 and
    // then 100 keep it on, and 10 switches it off. A toggle would fail at the second 64.
    for (const auto& [value, on] : std::vector<std::pair<int, bool>> { { 63, false }, { 64, true }, { 64, true }, { 100, true }, { 10, false } })
    {
        receive (juce::MidiMessage::controllerEvent (1, 80, value));
        EXPECT_EQ (synth.isRootBass(), on) << value;
        EXPECT_EQ (shell.getScalePage().isRootBass(), on) << value;
        EXPECT_EQ (shell.getPalettePage().isRootBass(), on) << value;
        EXPECT_FALSE (shell.getToolbar().isRootBass()) << value;
    }

    receive (juce::MidiMessage::controllerEvent (1, 7, 127));
    EXPECT_FLOAT_EQ (synth.getVolume(), 1.0f);
    EXPECT_EQ (shell.getToolbar().getVolume(), 100);
    receive (juce::MidiMessage::controllerEvent (1, 7, 0));
    EXPECT_FLOAT_EQ (synth.getVolume(), 0.0f);
    EXPECT_EQ (shell.getToolbar().getVolume(), 0);

    // The voicing controller sweeps the chord of the page shown: the palette's on Palette,
    // the Scale page's everywhere else.
    shell.setCcMapping (16, (int) CcMapTarget::Voicing);
    // A note struck and let go gives the palette a chord to sweep, with nothing left sounding.
    shell.getPalettePage().noteOn (62);
    shell.getPalettePage().noteOff (62);
    const auto voicingOf = [] (ChordsPane& p) { return p.getChordDetails().getVoicingState(); };
    const auto paletteVoicingOf = [] (ProgressionPane& p) { return p.getChordDetails().getVoicingState(); };
    for (const auto tab : { QelTabbedComponent::Sound, QelTabbedComponent::Palette, QelTabbedComponent::Scale })
    {
        showTab (tab);
        // Each tab starts from value 0, and the low voicings are read after it. Going to 127 must
        // then change one page's voicing and leave the other's equal to its low reading.
        receive (juce::MidiMessage::controllerEvent (1, 16, 0));
        const auto scaleLow = voicingOf (shell.getScalePage());
        const auto paletteLow = paletteVoicingOf (shell.getPalettePage());
        receive (juce::MidiMessage::controllerEvent (1, 16, 127));
        const bool onPalette = tab == QelTabbedComponent::Palette;
        EXPECT_EQ (voicingOf (shell.getScalePage()) == scaleLow, onPalette) << tab;
        EXPECT_EQ (paletteVoicingOf (shell.getPalettePage()) == paletteLow, ! onPalette) << tab;
    }

    // An unmapped controller, and a mapping taken away, change nothing.
    shell.setCcMapping (74, 0);
    receive (juce::MidiMessage::controllerEvent (1, 74, 64));
    receive (juce::MidiMessage::controllerEvent (1, 75, 64));
    // 20000 Hz is left from the sweep that ended at 127. Had controller 74 still been mapped, the
    // value 64 would have brought it to about 10089 Hz.
    EXPECT_NEAR (synth.getFilterCutoff(), 20000.0f, 0.01f);
}

TEST_F (ShellInputTest, ControllerMapIsStoredAndOnlyWellFormedKeysLoad)
{
    auto& shell = makeMapped();
    shell.setCcMapping (7, (int) CcMapTarget::MasterVolume);
    shell.setCcMapping (21, (int) CcMapTarget::Voicing);
    auto preferences = loadPreferences();
    ASSERT_TRUE (std::holds_alternative<int> (preferences["cc_map_7"]));
    EXPECT_EQ (std::get<int> (preferences["cc_map_7"]), 2);

    // Target 0 means no mapping: the controller leaves the map and its key leaves the preferences,
    // rather than being stored as 0.
    shell.setCcMapping (7, 0);
    EXPECT_EQ (shell.getControllerMap(), (std::map<int, int> { { 21, 1 } }));
    // Loaded afresh, and tested with count, because operator[] would itself insert a missing key
    // into the local copy.
    preferences = loadPreferences();
    EXPECT_EQ (preferences.count ("cc_map_7"), 0u);
    EXPECT_EQ (preferences.count ("cc_map_21"), 1u);

    // At the next start only keys naming a controller 0..127 with an action 1..4 map; the
    // others stay in the file.
    const std::map<std::string, PreferenceValue> stored {
        { "cc_map_12", 5 },
        { "cc_map_13", std::string ("3") },
        { "cc_map_14", true },
        { "cc_map_abc", 2 },
        { "cc_map_300", 2 },
        { "cc_map_", 2 },
        { "cc_map_7x", 2 },
        { "cc_map_0000", 2 },
        { "cc_map_007", 3 },
        { "cc_map_127", 4 },
        { "cc_map_15", 0 },
    };
    storePreferences (stored);
    auto& restarted = makeMapped();
    // Controller 7 comes from cc_map_007 and 127 from its own key; 21 was stored by the first
    // shell and kept by the merge.
    const std::map<int, int> expected { { 7, 3 }, { 21, 1 }, { 127, 4 } };
    EXPECT_EQ (restarted.getControllerMap(), expected);
    ASSERT_NE (midiPage, nullptr);
    EXPECT_EQ (midiPage->shownMappings, expected);
    preferences = loadPreferences();
    for (const auto& [key, value] : stored)
        EXPECT_EQ (preferences.count (key), 1u) << key << " was removed";

    // The plug-in has no controller map.
    EXPECT_TRUE (makeMapped (true).getControllerMap().empty());
}

// A mapping stored under another spelling of its controller ("cc_map_07") is one the user can
// take away: None erases every key naming the controller, and a new action is stored plainly.
TEST_F (ShellInputTest, AMappingStoredUnderAnySpellingIsRemovedForGood)
{
    // Controller 70 is there because its key begins like one for controller 7; taking 7 away must
    // not touch it.
    storePreferences ({ { "cc_map_07", 3 }, { "cc_map_009", 1 }, { "cc_map_70", 2 } });
    auto& shell = makeMapped();
    ASSERT_EQ (shell.getControllerMap(), (std::map<int, int> { { 7, 3 }, { 9, 1 }, { 70, 2 } }));

    shell.setCcMapping (7, 0);
    // Controller 9 was stored as cc_map_009. Mapping it anew must erase that key and write
    // cc_map_9, or two keys would name one controller at the next start.
    shell.setCcMapping (9, (int) CcMapTarget::BassOnOff);
    flushPreferences();
    auto& restarted = makeMapped();
    EXPECT_EQ (restarted.getControllerMap(), (std::map<int, int> { { 9, 4 }, { 70, 2 } }));

    std::vector<std::string> keys;
    for (const auto& [key, value] : loadPreferences())
        if (key.rfind ("cc_map_", 0) == 0)
            keys.push_back (key);
    // The keys come in text order, not number order, so 70 stands before 9. An old spelling left
    // behind would show up as an extra entry.
    EXPECT_EQ (keys, (std::vector<std::string> { "cc_map_70", "cc_map_9" }));
}

TEST_F (ShellInputTest, AutoConnectSwitchesComeFromThePreferences)
{
    struct Case
    {
        const char* name;
        // No value means the key is absent from the preferences, which is a different case from a
        // stored false.
        std::optional<PreferenceValue> input, output;
        bool autoInput, autoOutput;
    };
    // Both switches are on unless a real boolean false is stored. In the last row the number 0 and
    // the text "false" are not booleans, so both stay on.
    const std::vector<Case> cases {
        { "missing", std::nullopt, std::nullopt, true, true },
        { "input off", false, true, false, true },
        { "output off", true, false, true, false },
        { "not booleans", 0, std::string ("false"), true, true },
    };
    for (const bool plugin : { false, true })
        for (const auto& c : cases)
        {
            // The previous shell goes before the preferences are rewritten, so none is alive while
            // its settings change underneath it.
            content.reset();
            auto preferences = loadPreferences();
            preferences.erase ("midi_auto_input");
            preferences.erase ("midi_auto_output");
            if (c.input)
                preferences["midi_auto_input"] = *c.input;
            if (c.output)
                preferences["midi_auto_output"] = *c.output;
            savePreferences (preferences);
            // Both flags start opposite to the expected result, so the checks pass only if
            // building the shell sets them.
            midi.autoConnectInput = ! c.autoInput;
            midi.autoConnectOutput = ! c.autoOutput;

            auto& shell = makeMapped (plugin);
            EXPECT_EQ (midi.autoConnectInput, c.autoInput) << c.name << plugin;
            EXPECT_EQ (midi.autoConnectOutput, c.autoOutput) << c.name << plugin;
            if (! plugin)
            {
                EXPECT_EQ (shell.getSettingsPage().getContent().autoInputSwitch.getToggleState(), c.autoInput) << c.name;
                EXPECT_EQ (shell.getSettingsPage().getContent().autoOutputSwitch.getToggleState(), c.autoOutput) << c.name;
            }
        }
}

//==============================================================================
TEST_F (ShellInputTest, ClockSetsTheTempoAnd120StandsBeforeAnyClock)
{
    makeMapped();
    connectKeyboard();
    // A tempo other than 120, so that the 120 below has to come from the start message.
    synth.setTempo (90.0f);

    receive (juce::MidiMessage::midiStart());
    EXPECT_FLOAT_EQ (synth.getTempo(), 120.0f);

    // MIDI clock runs at 24 ticks to a quarter note. Ticks about 40 ms apart, 20 pumped and 20
    // slept, make a beat of roughly 0.96 s, near 62 BPM and well away from the 120 that must be
    // replaced.
    for (int i = 0; i < 6; ++i)
    {
        receive (juce::MidiMessage::midiClock());
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    ASSERT_GT (midi.getClockTempo(), 0.0);
    EXPECT_FLOAT_EQ (synth.getTempo(), (float) midi.getClockTempo());
    EXPECT_NE (synth.getTempo(), 120.0f);
}

TEST_F (ShellInputTest, MidiNotesPlayThePaletteOnEveryTabAndLeavingItReleasesThem)
{
    auto& shell = makeMapped();
    auto& palette = shell.getPalettePage();
    shell.getToolbar().setTriggerMode (2, true);
    // Without the root bass the chord has no added note, so the page's notes, the MIDI output and
    // the synthesizer can be compared directly.
    shell.getToolbar().setRootBass (false, true);
    connectKeyboard();

    // Sound shows: the note still plays the palette's chord, on the synthesizer and as MIDI.
    showTab (QelTabbedComponent::Sound);
    receive (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    ASSERT_EQ (shell.getSoundingSource(), MainContent::paletteSource);
    const auto chord = shell.getLastChordNotes();
    ASSERT_GE (chord.size(), 3u);
    EXPECT_EQ (palette.getChordDetails().getRootPitchClass(), 0);
    EXPECT_EQ (midi.getSoundingChord(), juce::Array<int> (chord.data(), (int) chord.size()));
    // The synthesizer's voices show up only once audio has been rendered, so a short stretch is
    // rendered before its notes are read.
    renderSeconds (0.05);
    EXPECT_EQ (soundingNotes(), chord);

    receive (juce::MidiMessage::noteOff (1, 60));
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
    EXPECT_TRUE (midi.getSoundingChord().isEmpty());

    // A negative note, as from either slot, releases everything held.
    for (const bool fromNoteOn : { true, false })
    {
        // Two notes are held, so releasing just one of them would still leave a held key and fail
        // the check.
        receive (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
        receive (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100));
        ASSERT_TRUE (palette.hasHeldKeys());
        if (fromNoteOn)
            shell.noteOnReceived (-1, 0);
        else
            shell.noteOffReceived (-1);
        EXPECT_FALSE (palette.hasHeldKeys()) << fromNoteOn;
        EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource) << fromNoteOn;
        EXPECT_TRUE (midi.getSoundingChord().isEmpty()) << fromNoteOn;
    }

    // All notes off from the keyboard.
    receive (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    receive (juce::MidiMessage::allNotesOff (1));
    EXPECT_FALSE (palette.hasHeldKeys());
    EXPECT_TRUE (midi.getSoundingChord().isEmpty());

    // Palette to Sound: the held MIDI notes go, and the toolbar shows the Scale page's key and scale.
    showTab (QelTabbedComponent::Palette);
    EXPECT_EQ (shell.getToolbar().getActiveKeyScaleToolbar(), &palette.getKeyScaleToolbar());
    receive (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 100));
    ASSERT_TRUE (palette.hasHeldKeys());
    // No note-off is sent for 65, so the tab change alone has to release it.
    showTab (QelTabbedComponent::Sound);
    EXPECT_FALSE (palette.hasHeldKeys());
    EXPECT_EQ (shell.getSoundingSource(), MainContent::noSource);
    EXPECT_TRUE (midi.getSoundingChord().isEmpty());
    EXPECT_EQ (shell.getToolbar().getActiveKeyScaleToolbar(), &shell.getScalePage().getKeyScaleToolbar());
}

//==============================================================================
// The chord pages apply the Toggle rule to their own chord; a chord a page asks to sound must
// sound on the synthesizer as it goes out as MIDI, also when the other page's chord had the
// same notes.
TEST_F (ShellInputTest, SynthAndMidiAgreeWhenAChordPassesBetweenThePages)
{
    struct Case
    {
        const char* name;
        int triggerMode; // 1 Toggle, 2 Hold
        bool legato;
    };
    const std::vector<Case> cases {
        { "Toggle, legato off", 1, false },
        { "Toggle, legato on", 1, true },
        { "Hold, legato off", 2, false },
    };
    for (const auto& c : cases)
    {
        auto& shell = makeMapped();
        auto& scale = shell.getScalePage();
        auto& palette = shell.getPalettePage();
        shell.getToolbar().setTriggerMode (c.triggerMode, true);
        shell.getToolbar().setLegato (c.legato, true);
        shell.getToolbar().setRootBass (false, true);

        // Compares the two outputs after a step and returns whether anything sounds. Callers
        // expect true, since silence on both sides would also count as agreement. The MIDI notes
        // are sorted because the order they were sent in does not matter here.
        const auto agree = [&] (const char* step) {
            renderSeconds (0.05);
            const auto out = midi.getSoundingChord();
            std::vector<int> midiNotes (out.begin(), out.end());
            std::sort (midiNotes.begin(), midiNotes.end());
            EXPECT_EQ (soundingNotes(), midiNotes) << c.name << ": " << step;
            return ! midiNotes.empty();
        };

        // C major from the palette's C key, then the Scale page's I, then the palette again.
        palette.noteOn (60);
        const auto paletteChord = shell.getLastChordNotes();
        EXPECT_TRUE (agree ("the palette's C"));

        keys.down.insert ('1');
        // Called on the page itself and not through a window, so this test needs no display or
        // keyboard focus.
        ASSERT_TRUE (scale.keyPressed (juce::KeyPress ('1')));
        ASSERT_EQ (shell.getSoundingSource(), MainContent::scaleSource) << c.name;
        // Confirms the premise of the case: both pages must have played the same pitch classes, or
        // the handover of equal chords would not be tested.
        ASSERT_TRUE (qel_chords::samePitchClassSet (shell.getLastChordNotes(), paletteChord)) << c.name;
        EXPECT_TRUE (agree ("the Scale page's I over it"));

        // The palette's key is let go first, so the next note-on is a fresh press and not a repeat
        // of a held key.
        palette.noteOff (60);
        palette.noteOn (60);
        EXPECT_TRUE (agree ("the palette's C again"));

        // Held keys are cleared and the shell is dropped before the next case, so no chord or key
        // carries over into it.
        keys.down.clear();
        content.reset();
        pump (10);
    }
}
