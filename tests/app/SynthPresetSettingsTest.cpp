/*
 * Drives the preset commands of the main content through their real dialogs and checks what the
 * answers leave behind. A test builds the content with make(), opens a dialog through a shell
 * method or a toolbar callback, and answers it with a fixture helper that also pumps the message
 * loop. It then compares the list in memory, the preset file, the current name and the combo box.
 * The helpers find the dialog on JUCE's global modal stack, so a box has to be answered before the
 * next step looks for its own. Saved presets pile up in the file within a test, which is why two
 * of the looping tests delete it between rounds.
 */
#include "MainContentTestSupport.h"

#include "stores/SynthPreset.h"

using namespace qel;
using namespace qel::test::shell;
using qel::test::pump;

namespace
{
// Index 0 is the frontmost modal component. The result is null when nothing is modal, and also
// when the frontmost component is not an AlertWindow.
juce::AlertWindow* openDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
}

// Texts come in child order, so comparing with a list checks the order of the buttons as well as
// their wording.
juce::StringArray buttonTexts (juce::AlertWindow& box)
{
    juce::StringArray texts;
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// Keeps the order of the presets, so the comparisons in the tests also pin down the sorting.
std::vector<std::string> namesOf (const std::vector<SynthPreset>& presets)
{
    std::vector<std::string> names;
    for (const auto& preset : presets)
        names.push_back (preset.name);
    return names;
}

// The raw text instead of parsed presets, so that a comparison notices a change to any part of the
// file. A missing file reads as an empty string.
juce::String fileText()
{
    return getSynthPresetsFilePath().loadFileAsString();
}

class SynthPresetTest : public MainContentTest
{
protected:
    // The dialogs are real windows that take the focus.
    test::ScopedDisplayLock display;

    // A failed assertion can leave a dialog open, and the modal stack is shared by the whole
    // process, so leftovers are answered with 0 here before the base class tears down.
    void TearDown() override
    {
        // Answering one box may bring up another, hence the new lookup in each round. Ten rounds
        // bound the loop, so a box that keeps returning cannot hang the run.
        for (int i = 0; i < 10 && openDialog() != nullptr; ++i)
        {
            openDialog()->exitModalState (0);
            pump (20);
        }
        MainContentTest::TearDown();
    }

    // The save dialog, answered with a name typed into its field.
    void answerSaveDialog (const juce::String& name, int result = 1)
    {
        auto* dialog = openDialog();
        // A failed ASSERT returns from this helper alone; the calling test runs on and reports its
        // own failures.
        ASSERT_NE (dialog, nullptr);
        ASSERT_EQ (dialog->getName(), "Save Synth Preset");
        auto* field = dialog->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        field->setText (name, false);
        // exitModalState ends the modal state, but JUCE hands the result to the callback later
        // from the message loop, so nothing may be checked before the pump.
        dialog->exitModalState (result);
        pump (40);
    }

    // Result 1 stands for "Save" and 0 for "Cancel". A follow-up box, such as the overwrite
    // question or a write warning, is left open for the caller to answer.
    void save (const juce::String& name, int result = 1)
    {
        content->showSavePresetDialog();
        answerSaveDialog (name, result);
    }

    // Clicks a button of the open message box, as the user would; a box it leads to may open.
    void press (const juce::String& text)
    {
        auto* box = openDialog();
        ASSERT_NE (box, nullptr);
        for (auto* child : box->getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            {
                // The click is expected to delete the box, so a plain pointer would dangle by the
                // time of the check. SafePointer turns null when its component is deleted.
                juce::Component::SafePointer<juce::AlertWindow> pressed (box);
                // triggerClick posts the click as a message, so it takes effect during the pump.
                button->triggerClick();
                pump (60);
                EXPECT_EQ (pressed, nullptr) << text << " left its box open";
                return;
            }
        FAIL() << "no button " << text;
    }

    // A key typed into the open box (the toolkit's Component entry point, as the window gets it).
    static void pressKey (int keyCode)
    {
        // The call is virtual and runs the alert window's own key handling. With no box open the
        // key goes nowhere.
        if (juce::Component* box = openDialog())
            box->keyPressed (juce::KeyPress (keyCode));
        pump (40);
    }

    void expectBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                    const juce::StringArray& buttons)
    {
        auto* box = openDialog();
        ASSERT_NE (box, nullptr) << title;
        EXPECT_EQ (box->getAlertType(), icon) << title;
        EXPECT_EQ (box->getName(), title);
        // The description joins title and message, as in: Save Synth Preset. Preset name:
        EXPECT_EQ (box->getDescription(), title + ". " + message);
        EXPECT_EQ (buttonTexts (*box), buttons);
    }

    // The combo box's items and the item it shows.
    juce::StringArray comboItems()
    {
        juce::StringArray items;
        auto& combo = content->getToolbar().getSoundPresetBar().getPresetCombo();
        for (int i = 0; i < combo.getNumItems(); ++i)
            items.add (combo.getItemText (i));
        return items;
    }

    juce::String comboShows() { return content->getToolbar().getSoundPresetBar().getPresetCombo().getText(); }

    // A sound that differs from Init where a preset shows it.
    void changeTheSound (float cutoff)
    {
        // Starting from a snapshot leaves every other value alone, so the cutoff serves as the
        // mark by which a test recognises this sound in a stored preset.
        auto sound = content->getSoundPage().makePresetSnapshot();
        sound.filter_cutoff = cutoff;
        content->applySynthPreset (sound);
    }

    // Reads the file again on each call. The returned pointer refers into storedList and is valid
    // until the next call replaces that list.
    const SynthPreset* stored (const std::string& name)
    {
        storedList = loadSynthPresets();
        for (const auto& preset : storedList)
            if (preset.name == name)
                return &preset;
        return nullptr;
    }

    // Kept in the fixture because stored() returns pointers into it; a local list would be gone on
    // return.
    std::vector<SynthPreset> storedList;
};
} // namespace

TEST_F (SynthPresetTest, SaveDialogStoresTheCurrentSoundUnderTheTrimmedName)
{
    auto& shell = make();
    changeTheSound (640.0f);

    // Goes through the toolbar's callback, so the wiring from toolbar to dialog is covered too.
    shell.getToolbar().onSavePreset();
    expectBox (juce::MessageBoxIconType::NoIcon, "Save Synth Preset", "Preset name:", { "Save", "Cancel" });
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->getTextEditorContents ("name"), "My Preset") << "offered while Init is current";
    answerSaveDialog ("  My Pad  ");

    EXPECT_EQ (namesOf (shell.getSynthPresets()), (std::vector<std::string> { "My Pad" }));
    ASSERT_NE (stored ("My Pad"), nullptr);
    EXPECT_EQ (stored ("My Pad")->filter_cutoff, 640.0f);
    EXPECT_EQ (shell.getCurrentPresetName(), "My Pad");
    // "Init" is an item of the combo box but not part of the preset list checked above.
    EXPECT_EQ (comboItems(), (juce::StringArray { "Init", "My Pad" }));
    EXPECT_EQ (comboShows(), "My Pad");

    // The next save offers the current name.
    shell.showSavePresetDialog();
    ASSERT_NE (openDialog(), nullptr);
    EXPECT_EQ (openDialog()->getTextEditorContents ("name"), "My Pad");
    answerSaveDialog ("Other", 0);
    EXPECT_EQ (namesOf (loadSynthPresets()), (std::vector<std::string> { "My Pad" })) << "Cancel saved";
}

TEST_F (SynthPresetTest, InitInAnyCaseAndEmptyNamesSaveNothingWhileCaseMakesANewName)
{
    auto& shell = make();
    save ("My Pad");

    struct Case
    {
        juce::String typed;
        // Both the list and the file build up from case to case, so the order of the cases
        // matters.
        std::vector<std::string> names; // after the save, in list and file
    };
    // Sorting is by character code: "My Pad" comes before its extension "My Pad2", and a capital M
    // before a small m puts "my pad" last.
    const std::vector<Case> cases {
        { "INIT", { "My Pad" } },
        { "init", { "My Pad" } },
        { " Init ", { "My Pad" } },
        { "   ", { "My Pad" } },
        { "Init pad", { "Init pad", "My Pad" } },
        { "my pad", { "Init pad", "My Pad", "my pad" } },
        { "My Pad2", { "Init pad", "My Pad", "My Pad2", "my pad" } },
    };
    for (const auto& c : cases)
    {
        const auto before = fileText();
        save (c.typed);
        EXPECT_EQ (openDialog(), nullptr) << c.typed << ": asked to overwrite";
        EXPECT_EQ (namesOf (shell.getSynthPresets()), c.names) << c.typed;
        EXPECT_EQ (namesOf (loadSynthPresets()), c.names) << c.typed;
        // One name left means the input was refused, and then the file must keep its exact text.
        if (c.names.size() == 1)
        {
            EXPECT_EQ (fileText(), before) << c.typed;
        }
    }
}

TEST_F (SynthPresetTest, AnExistingNameAsksBeforeItIsOverwrittenInPlace)
{
    auto& shell = make();
    // Saved out of alphabetical order, so the sorted result cannot come from insertion order.
    for (const char* name : { "Pad", "Bass", "Lead" })
        save (name);
    const std::vector<std::string> sorted { "Bass", "Lead", "Pad" };
    ASSERT_EQ (namesOf (shell.getSynthPresets()), sorted);

    // The live sound now differs from the stored "Lead"; a cutoff of 640 in the preset would show
    // that it was overwritten.
    changeTheSound (640.0f);
    const auto before = fileText();

    save ("Lead");
    expectBox (juce::MessageBoxIconType::QuestionIcon, "Overwrite Preset", "A preset named \"Lead\" already exists. Overwrite it?", { "Cancel", "Overwrite" });
    press ("Cancel");
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (fileText(), before);
    EXPECT_EQ (namesOf (shell.getSynthPresets()), sorted);
    EXPECT_NE (shell.findSynthPreset ("Lead")->filter_cutoff, 640.0f);

    // Neither key of the keyboard replaces the preset: only a click on "Overwrite" does.
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        save ("Lead");
        ASSERT_NE (openDialog(), nullptr);
        pressKey (key);
        EXPECT_EQ (openDialog(), nullptr) << key;
        EXPECT_EQ (fileText(), before) << key;
    }

    // The name is trimmed before the lookup, so the padded form still leads to the overwrite
    // question.
    save (" Lead ");
    press ("Overwrite");
    EXPECT_EQ (namesOf (shell.getSynthPresets()), sorted);
    EXPECT_EQ (namesOf (loadSynthPresets()), sorted);
    EXPECT_EQ (shell.findSynthPreset ("Lead")->filter_cutoff, 640.0f);
    ASSERT_NE (stored ("Lead"), nullptr);
    EXPECT_EQ (stored ("Lead")->filter_cutoff, 640.0f);
    EXPECT_NE (stored ("Bass")->filter_cutoff, 640.0f);
    EXPECT_EQ (shell.getCurrentPresetName(), "Lead");
    EXPECT_EQ (comboShows(), "Lead");
}

TEST_F (SynthPresetTest, DeletingAnyPresetLoadsInit)
{
    auto init = makeInitSynthPreset();
    setInitEffectDefaults (init);

    struct Case
    {
        const char* current;
        const char* deleted;
    };
    // The first case deletes the current preset, the second another one; both have to end on Init.
    for (const auto& c : { Case { "B", "B" }, Case { "B", "A" } })
    {
        auto& shell = make();
        changeTheSound (640.0f);
        save ("A");
        save ("B");
        shell.selectSynthPreset (c.current);
        ASSERT_EQ (shell.getCurrentPresetName(), c.current);

        shell.getToolbar().onDeletePreset (c.deleted);
        expectBox (juce::MessageBoxIconType::QuestionIcon, "Delete Preset", juce::String ("Delete the preset \"") + c.deleted + "\"?", { "Cancel", "Delete" });
        press ("Cancel");
        EXPECT_EQ (shell.getSynthPresets().size(), 2u) << c.deleted;
        // The same question opened directly, this time dismissed with Escape.
        shell.confirmDeletePreset (c.deleted);
        pressKey (juce::KeyPress::escapeKey);
        EXPECT_EQ (openDialog(), nullptr) << c.deleted;
        EXPECT_EQ (namesOf (loadSynthPresets()).size(), 2u) << "Escape deleted " << c.deleted;

        shell.confirmDeletePreset (c.deleted);
        press ("Delete");
        // The std::string makes this a comparison of contents and not of pointers.
        const std::vector<std::string> left { c.deleted == std::string ("A") ? "B" : "A" };
        EXPECT_EQ (namesOf (shell.getSynthPresets()), left) << c.deleted;
        EXPECT_EQ (namesOf (loadSynthPresets()), left) << c.deleted;
        EXPECT_EQ (shell.getCurrentPresetName(), "Init") << c.deleted;
        EXPECT_EQ (comboShows(), "Init") << c.deleted;
        EXPECT_EQ (shell.getSoundPage().getCurrentSound().filter_cutoff, init.filter_cutoff) << c.deleted;

        // The next round must begin without presets. The first round leaves "A" behind, and saving
        // "A" again would open the overwrite question.
        content.reset();
        getSynthPresetsFilePath().deleteFile();
    }
}

TEST_F (SynthPresetTest, InitAndUnknownNamesAreNeverDeletedOrShown)
{
    auto& shell = make();
    save ("Pad");

    for (const char* name : { "Init", "init", "Nothing" })
    {
        shell.confirmDeletePreset (name);
        EXPECT_EQ (openDialog(), nullptr) << name;
    }

    shell.selectSynthPreset ("Nothing");
    EXPECT_EQ (shell.getCurrentPresetName(), "Pad") << "an unknown choice changed the current name";

    // "pad" is here because names match by exact case: it does not find the stored "Pad" and falls
    // back to Init like an unknown or empty name.
    for (const char* name : { "Nothing", "pad", "" })
    {
        shell.refreshPresetCombo (name);
        EXPECT_EQ (shell.getCurrentPresetName(), "Init") << name;
        EXPECT_EQ (comboShows(), "Init") << name;
    }
    EXPECT_EQ (comboItems(), (juce::StringArray { "Init", "Pad" }));
}

TEST_F (SynthPresetTest, ADialogAnsweredAfterItsContentWentDoesNothing)
{
    struct Case
    {
        const char* what;
        std::function<void (MainContent&)> open;
        // Takes no shell, because the content is already destroyed when the answer is given.
        std::function<void()> answer;
    };
    const std::vector<Case> cases {
        { "save", [] (MainContent& shell) { shell.showSavePresetDialog(); },
          [] {
              openDialog()->getTextEditor ("name")->setText ("Fresh", false);
              openDialog()->exitModalState (1);
          } },
        { "overwrite", [this] (MainContent& shell) {
              shell.showSavePresetDialog();
              answerSaveDialog ("Pad"); },
          [] { openDialog()->exitModalState (1); } },
        { "delete", [] (MainContent& shell) { shell.confirmDeletePreset ("Pad"); },
          [] { openDialog()->exitModalState (1); } },
    };

    for (const auto& c : cases)
    {
        // Without this, saving "Pad" in the second round would stop at the overwrite question.
        getSynthPresetsFilePath().deleteFile();
        make();
        save ("Pad");
        const auto before = fileText();
        c.open (*content);
        ASSERT_NE (openDialog(), nullptr) << c.what;

        // The content goes while its dialog is still open, so the callback later runs without the
        // object that opened it.
        content.reset();
        c.answer();
        pump (40);
        EXPECT_EQ (openDialog(), nullptr) << c.what;
        EXPECT_EQ (fileText(), before) << c.what;
    }
}

TEST_F (SynthPresetTest, AFileThatCannotBeWrittenIsReportedAndTheListKept)
{
    // A folder in place of the file makes every write fail. It has to exist before make(), so the
    // content starts with an empty list.
    ASSERT_TRUE (getSynthPresetsFilePath().createDirectory());
    auto& shell = make();

    save ("Pad");
    expectBox (juce::MessageBoxIconType::WarningIcon, "Save Synth Preset", "Could not save " + getSynthPresetsFilePath().getFullPathName(), { "OK" });
    press ("OK");
    EXPECT_EQ (namesOf (shell.getSynthPresets()), (std::vector<std::string> { "Pad" }));
    EXPECT_EQ (shell.getCurrentPresetName(), "Pad");
    EXPECT_EQ (comboItems(), (juce::StringArray { "Init", "Pad" }));

    shell.confirmDeletePreset ("Pad");
    press ("Delete");
    // press() has checked that the question closed, so the box found here is the warning that
    // followed it.
    expectBox (juce::MessageBoxIconType::WarningIcon, "Delete Preset", "Could not save " + getSynthPresetsFilePath().getFullPathName(), { "OK" });
    press ("OK");
    // The change in memory stands even though the file could not be written, just as it did after
    // the failed save.
    EXPECT_TRUE (shell.getSynthPresets().empty());
    EXPECT_EQ (shell.getCurrentPresetName(), "Init");
}
