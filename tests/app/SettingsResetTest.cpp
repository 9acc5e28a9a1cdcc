// "Reset All Settings": the question first, then files gone, controls reloaded, bindings
// reset and everything reported in order.
#include "SettingsTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
// Exercises the reset along two routes: clicking the button and answering the modal question, or
// calling resetAllSettings with a choice, which opens no window. Preferences and saved bindings
// are seeded before the SettingsPane is built, because the pane reads its controls at
// construction. A Recorder, where used, is attached after that, so its log holds just what the
// answer brings about. The outcome is then compared across the files, the controls, the bindings
// in memory and the log.
class SettingsReset : public SettingsTest
{
protected:
    // The question is a real window that takes the focus: hold the display, as window tests do.
    ScopedDisplayLock display;

    // The question the button opened, or null.
    static juce::AlertWindow* openDialog()
    {
        // Index 0 is the frontmost modal component. The cast also gives null when that component
        // is not an AlertWindow, so null alone does not prove that nothing is modal.
        return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    }

    static juce::Button* dialogButton (juce::AlertWindow& box, const juce::String& text)
    {
        for (auto* child : box.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;
        return nullptr;
    }

    static void answer (const juce::String& text)
    {
        // A failed ASSERT leaves only this function, not the test that called it, so the test
        // carries on with the question unanswered.
        auto* box = openDialog();
        ASSERT_NE (box, nullptr);
        auto* button = dialogButton (*box, text);
        ASSERT_NE (button, nullptr) << text;
        // triggerClick only posts a message: the window closes and its callback runs while pump
        // handles messages, so the check has to come after it.
        button->triggerClick();
        pump (60);
        EXPECT_EQ (openDialog(), nullptr);
    }

    // A record of every callback, in order.
    struct Recorder
    {
        // The callbacks capture this recorder by address, so it must stay in place and the pane
        // must not report once it is gone.
        explicit Recorder (SettingsPane& pane)
        {
            pane.onJazzSymbolsChanged = [this] (bool b) { log.add ("jazz " + juce::String ((int) b)); };
            pane.onPreferredOctaveChanged = [this] (int n) { log.add ("octave " + juce::String (n)); };
            pane.onCorrectionSpeedChanged = [this] (float v) { log.add ("speed " + juce::String (v)); };
            pane.onKeepPlayingChanged = [this] (bool b) { log.add ("keep " + juce::String ((int) b)); };
            pane.onUpdateChordChanged = [this] (bool b) { log.add ("update " + juce::String ((int) b)); };
            pane.onMidiAutoInputChanged = [this] (bool b) { log.add ("input " + juce::String ((int) b)); };
            pane.onMidiAutoOutputChanged = [this] (bool b) { log.add ("output " + juce::String ((int) b)); };
            pane.onKeybindsChanged = [this] { log.add ("keybinds"); };
            pane.onAnimateLaserGraphsChanged = [this] (bool) { log.add ("laser"); };
            pane.onShowKeybindsChanged = [this] (bool) { log.add ("show keybinds"); };
            pane.onBassOctaveLockChanged = [this] (bool, int) { log.add ("bass"); };
            pane.onThemeSelected = [this] (const std::string&) { log.add ("theme"); };
        }
        juce::StringArray log;
    };

    static const char* customisedFile()
    {
        // Each value differs from its default, so a control that was not reset shows up: octave 6
        // against 3, speed 0.8 against 0.25, bass octave 5 against 2.
        return "{ \"use_jazz_symbols\": true, \"preferred_octave\": 6, \"octave_correction_speed\": 0.8,"
               " \"keep_playing_on_scale_change\": false, \"update_chord_on_scale_change\": false,"
               " \"midi_auto_input\": false, \"midi_auto_output\": false, \"animate_laser_graphs\": false,"
               " \"show_keybinds\": false, \"bass_octave_lock\": true, \"bass_lock_octave\": 5 }";
    }
};

TEST_F (SettingsReset, CancelChangesNothing)
{
    QEL_REQUIRE_DISPLAY();
    writePreferencesText (customisedFile());
    const auto before = preferencesFile().loadFileAsString();
    KeybindMap::getInstance().setKeyPress ("play", juce::KeyPress ('P'));
    ASSERT_TRUE (KeybindMap::getInstance().save());

    SettingsPane pane (nullptr);
    Recorder recorder (pane);
    auto& c = pane.getContent();

    click (c.resetAllButton);
    auto* box = openDialog();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Reset All Settings");
    EXPECT_EQ (box->getNumButtons(), 2);
    ASSERT_NE (dialogButton (*box, "Cancel"), nullptr);
    ASSERT_NE (dialogButton (*box, "Reset"), nullptr);
    answer ("Cancel");

    // Escape and Return answer "Cancel" as well.
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        click (c.resetAllButton);
        ASSERT_NE (openDialog(), nullptr);
        // AlertWindow's own keyPressed is not public, so the call goes through Component and still
        // lands in the override. Calling it directly also makes the result independent of which
        // window has the focus.
        EXPECT_TRUE (static_cast<juce::Component*> (openDialog())->keyPressed (juce::KeyPress (key)));
        pump (60);
        EXPECT_EQ (openDialog(), nullptr);
    }

    EXPECT_TRUE (recorder.log.isEmpty()) << recorder.log.joinIntoString (", ");
    EXPECT_EQ (preferencesFile().loadFileAsString(), before);
    EXPECT_TRUE (keybindsFile().existsAsFile());
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress ('P'));
    EXPECT_TRUE (c.jazzSwitch.getToggleState());
    EXPECT_EQ (c.octaveStepper.getValue(), 6);
}

TEST_F (SettingsReset, ResetRestoresDefaultsAndReportsInOrder)
{
    QEL_REQUIRE_DISPLAY();
    writePreferencesText (customisedFile());
    KeybindMap::getInstance().setKeyPress ("play", juce::KeyPress ('P'));
    ASSERT_TRUE (KeybindMap::getInstance().save());

    SettingsPane pane (nullptr);
    pane.setSize (1000, 700);
    auto& c = pane.getContent();
    c.saveKeybindsButton.setActive (true);
    Recorder recorder (pane);

    click (c.resetAllButton);
    answer ("Reset");

    // Bindings come first, then the seven preferences. The speed is reported as the fraction 0.25,
    // while its stepper below shows 25.
    EXPECT_EQ (recorder.log.joinIntoString (", "),
               "keybinds, jazz 0, octave 3, speed 0.25, keep 1, update 1, input 1, output 1");
    EXPECT_FALSE (preferencesFile().existsAsFile());
    EXPECT_FALSE (keybindsFile().existsAsFile());
    EXPECT_FALSE (c.jazzSwitch.getToggleState());
    EXPECT_EQ (c.octaveStepper.getValue(), 3);
    EXPECT_EQ (c.speedStepper.getValue(), 25);
    EXPECT_TRUE (c.keepPlayingSwitch.getToggleState());
    EXPECT_TRUE (c.updateChordSwitch.getToggleState());
    EXPECT_TRUE (c.autoInputSwitch.getToggleState());
    EXPECT_TRUE (c.autoOutputSwitch.getToggleState());
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (c.keybindEditor.findRow ("play")->keyLabel.getText(), "Space");
    EXPECT_FALSE (c.saveKeybindsButton.isActive());

    // Left alone until the next start.
    EXPECT_FALSE (c.laserSwitch.getToggleState());
    // The file that held these values is gone, yet the controls keep them: the bass octave stays
    // 5, although an absent key reads as 2.
    EXPECT_FALSE (c.showKeybindsSwitch.getToggleState());
    EXPECT_TRUE (c.bassLockSwitch.getToggleState());
    EXPECT_EQ (c.bassLockStepper.getValue(), 5);
    EXPECT_EQ (getCurrentThemeId(), "natural");

    // Nothing is written back: the defaults hold until a setting changes.
    pump (700);
    // 700 ms outlast the writer's 500 ms delay, so a write still waiting after the reset would
    // have recreated the file by now.
    EXPECT_FALSE (preferencesFile().existsAsFile());
}

TEST_F (SettingsReset, WithoutAnyFileStillReloadsAndReports)
{
    ASSERT_FALSE (preferencesFile().existsAsFile());
    SettingsPane pane (nullptr);
    auto& c = pane.getContent();
    // Neither this call nor the next one writes: the setter only moves the switch, and false keeps
    // the stepper from notifying. The controls leave their defaults while the file stays absent.
    pane.setJazzSymbols (true);
    c.octaveStepper.setValue (7, false);
    KeybindMap::getInstance().setKeyPress ("legato", juce::KeyPress ('L'));
    Recorder recorder (pane);

    c.resetAllSettings (SettingsContent::resetChoice);
    // Keep, update, input and output already stood at 1 and are reported all the same, so a report
    // does not depend on a changed value.
    EXPECT_EQ (recorder.log.joinIntoString (", "),
               "keybinds, jazz 0, octave 3, speed 0.25, keep 1, update 1, input 1, output 1");
    EXPECT_FALSE (pane.getJazzSymbols());
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("legato"), juce::KeyPress ('B'));
}

TEST_F (SettingsReset, AnswerOtherThanResetDoesNothing)
{
    writePreferencesText (customisedFile());
    SettingsPane pane (nullptr);
    Recorder recorder (pane);
    for (const int result : { SettingsContent::cancelChoice, -1, 2 })
        pane.getContent().resetAllSettings (result);
    EXPECT_TRUE (recorder.log.isEmpty());
    EXPECT_TRUE (preferencesFile().existsAsFile());
}

TEST_F (SettingsReset, PreferenceWrittenJustBeforeDoesNotComeBack)
{
    SettingsPane pane (nullptr);
    auto& c = pane.getContent();
    click (c.jazzSwitch); // waits 500 ms in the writer
    c.octaveStepper.setValue (8, true);
    // About 120 ms have passed since the click, less than the writer's 500 ms, so both changes are
    // still waiting when the reset comes.
    pump (100);

    c.resetAllSettings (SettingsContent::resetChoice);
    EXPECT_FALSE (c.jazzSwitch.getToggleState());
    EXPECT_EQ (c.octaveStepper.getValue(), 3);

    pump (700);
    EXPECT_FALSE (preferencesFile().existsAsFile());
    // With no file to read, loadPreferences answers with the defaults: false and 3 here, not the
    // true and 8 set above.
    const auto preferences = loadPreferences();
    EXPECT_EQ (preferences.at ("use_jazz_symbols"), PreferenceValue (false));
    EXPECT_EQ (preferences.at ("preferred_octave"), PreferenceValue (3));

    SettingsPane reopened (nullptr);
    EXPECT_FALSE (reopened.getJazzSymbols());
}

TEST_F (SettingsReset, PluginDeletesKeybindsFileButKeepsBindingsInMemory)
{
    KeybindMap::getInstance().setKeyPress ("play", juce::KeyPress ('P'));
    ASSERT_TRUE (KeybindMap::getInstance().save());
    writePreferencesText (customisedFile());

    SettingsPane pane (nullptr, SettingsVariant::plugin);
    Recorder recorder (pane);
    pane.getContent().resetAllSettings (SettingsContent::resetChoice);

    EXPECT_FALSE (keybindsFile().existsAsFile());
    EXPECT_FALSE (preferencesFile().existsAsFile());
    // The plugin variant leaves the map alone, so P stays bound though the file is gone, and the
    // log below has no keybinds entry.
    EXPECT_EQ (KeybindMap::getInstance().getKeyPress ("play"), juce::KeyPress ('P'));
    EXPECT_EQ (recorder.log.joinIntoString (", "), "jazz 0, octave 3, speed 0.25, keep 1, update 1, input 1, output 1");
}

TEST_F (SettingsReset, AnswerAfterThePageWentIsDropped)
{
    QEL_REQUIRE_DISPLAY();
    writePreferencesText (customisedFile());
    auto pane = std::make_unique<SettingsPane> (nullptr);
    click (pane->getContent().resetAllButton);
    ASSERT_NE (openDialog(), nullptr);
    // The question outlives the page that opened it. Its answer must notice that the page is gone
    // and do nothing; a reset would delete the file checked below.
    pane.reset();

    answer ("Reset");
    EXPECT_TRUE (preferencesFile().existsAsFile());
}
} // namespace
