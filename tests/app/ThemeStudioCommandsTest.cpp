// The studio's toolbar commands against real files in a temporary folder: save (over the
// saved form or as new, with the ids it suggests), new, delete or reset, restore from the
// snapshots and export, their dialogs and every message they leave in the status line.
#include "ThemeStudioTestSupport.h"

#include "platform/FileNames.h"
#include "support/ScopedVanishedWorkingFolder.h"

using namespace qel;
using namespace qel::test;

namespace
{
// Tests use the studio's public commands and buttons, then look at three places: the status line,
// the user themes file and the working theme. In the dialogs answered here, 1 is the first button
// and 0 is Cancel.
class StudioCommands : public StudioTest
{
protected:
    // GTEST_SKIP returns from SetUp, so without a display the lock stays null and the test body
    // does not run.
    void SetUp() override
    {
        StudioTest::SetUp();
        if (! haveDisplay())
            GTEST_SKIP() << "dialogs need an X display";
        lock = std::make_unique<ScopedDisplayLock>();
    }

    // Undoes SetUp in reverse order. Resetting a null lock does nothing, so this also works after
    // a skip.
    void TearDown() override
    {
        lock.reset();
        StudioTest::TearDown();
    }

    // One committed edit: slot 0's base colour.
    static void editSomething (QelThemeStudio& studio, juce::Colour colour = juce::Colours::olive)
    {
        // The preview alone is not yet an edit in the history; commitPreview makes it one and
        // marks the theme as having unsaved edits.
        selectSlotItem (studio, 0);
        ASSERT_TRUE (studio.previewThemePaletteSlot (colour));
        ASSERT_TRUE (studio.commitPreview());
    }

    // Answers with the name alone, so the id is the one the studio suggests for it. A failed save
    // is not noticed here; callers read the status line or the saved id.
    static void saveAsNew (QelThemeStudio& studio, const juce::String& name)
    {
        studio.showSaveAsNewDialog();
        answer (studio, 1, name);
    }

    // Relies on the selector listing the themes in the same order as the store's entries.
    static void selectInSelector (QelThemeStudio& studio, const juce::String& id)
    {
        const auto& entries = studio.getStore().entries();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].id == id)
            {
                // The synchronous notification runs the selector's handler inside this call, so a
                // dialog it opens is already there when the helper returns.
                studio.themeSelector.setSelectedItemIndex ((int) i, juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << "not listed: " << id;
    }

    // Held by pointer so that it can be taken after the display check; a plain member would be
    // constructed before SetUp runs.
    std::unique_ptr<ScopedDisplayLock> lock;
};

// The cases run in order against one studio, and each saved id limits what the later ones can get.
TEST_F (StudioCommands, SaveAsNewSuggestsIdsFromTheName)
{
    QelThemeStudio studio;
    studio.showSaveAsNewDialog();
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save As New Theme");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Natural Copy");
    EXPECT_EQ (buttonTexts (*dialog), "Save, Cancel");
    answer (studio, 0);

    struct Case
    {
        const char* name;
        const char* id;
    };
    // Letters are lowercased and a run of other characters becomes one underscore, with none left
    // at the ends: "My--Theme" gives "my_theme". As that id and "my_theme_2" are taken by then, it
    // ends up as "my_theme_3". A name without a usable character falls back to "theme".
    const Case cases[] = {
        { "My Theme!", "my_theme" },
        { "  My Theme!  ", "my_theme_2" },
        { "My--Theme", "my_theme_3" },
        { "!!!", "theme" },
        { "***", "theme_2" },
    };
    for (const auto& c : cases)
    {
        saveAsNew (studio, c.name);
        EXPECT_EQ (studio.getSavedThemeId(), c.id) << c.name;
        EXPECT_EQ (studio.getStatusMessage(), "Saved theme: " + juce::String (c.name).trim());
        // The expected ids also ascend alphabetically, so the newest is the last one whether the
        // list is sorted or in order of saving.
        EXPECT_EQ (userThemeIds().back(), c.id);
        EXPECT_EQ (workingTheme().id, c.id);
    }
    // One theme for each case shows that no save replaced an earlier one.
    EXPECT_EQ (userThemeIds().size(), std::size (cases));
    // The saved themes are listed as the user's.
    EXPECT_EQ (studio.themeSelector.getText(), "*** (User)");
}

TEST_F (StudioCommands, NewThemeSavesWithoutADialogThenOffersOverwrite)
{
    QelThemeStudio studio;
    studio.newButton.triggerClick();
    pump (10);
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "New Theme");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Natural Copy");
    EXPECT_EQ (buttonTexts (*dialog), "Create, Cancel");
    answer (studio, 1, "Night Shift");

    EXPECT_EQ (studio.getStatusMessage(), "Editing new theme: Night Shift (unsaved)");
    // An empty saved id marks a theme that has not been stored, and it is what lets the next
    // "Save" store it as new without asking.
    EXPECT_TRUE (studio.getSavedThemeId().isEmpty());
    EXPECT_TRUE (studio.hasUnsavedEdits());
    EXPECT_EQ (studio.titleLabel.getText(), "Night Shift");
    // Creating a theme changes the working theme alone; the disk is untouched until the save.
    EXPECT_FALSE (userThemesFile().existsAsFile());

    studio.saveButton.triggerClick();
    pump (10);
    EXPECT_EQ (studio.getOpenDialog(), nullptr);
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { "night_shift" });
    EXPECT_EQ (studio.getStatusMessage(), "Saved theme: Night Shift");
    EXPECT_EQ (studio.getSavedThemeId(), "night_shift");
    EXPECT_FALSE (studio.hasUnsavedEdits());

    // Now that there is a saved id, the same button has to ask whether to overwrite.
    studio.saveButton.triggerClick();
    pump (10);
    dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Night Shift");
    EXPECT_EQ (buttonTexts (*dialog), "Overwrite, Save As New, Cancel");

    // "Overwrite" writes the edits under the same id.
    editSomething (studio);
    // The question from the previous press was left unanswered; this press brings it up again, and
    // answer() replies to the one now open.
    studio.saveButton.triggerClick();
    pump (10);
    answer (studio, 1);
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { "night_shift" });
    EXPECT_EQ (readThemesFile (userThemesFile())->themesById.at ("night_shift").palette[0].base, juce::Colours::olive);
}

// The backup holds the user file as it was just before the latest save, while the original is
// taken once and then left alone. The test keeps the file's text after each save and compares the
// snapshots with it.
TEST_F (StudioCommands, EverySaveTakesABackupAndOnlyTheFirstAnOriginal)
{
    QelThemeStudio studio;
    const auto backup = ThemeStore::snapshotFile ("backup"), original = ThemeStore::snapshotFile ("original");
    EXPECT_EQ (backup.getFileName(), "themes-backup.json");
    EXPECT_EQ (original.getFileName(), "themes-original.json");

    // Builds a new menu on each call, because an item's enabled state is set when the menu is
    // made. The first value is for the backup, the second for the original.
    auto restoreItems = [&studio] {
        std::vector<bool> enabled;
        // The iterator walks this menu, so it needs a named variable that outlives the loop.
        const auto menu = studio.makeRestoreMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            enabled.push_back (it.getItem().isEnabled);
        return enabled;
    };
    const auto menu = studio.makeRestoreMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Restore Last Backup");
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Restore Original");
    EXPECT_EQ (restoreItems(), (std::vector<bool> { false, false }));

    saveAsNew (studio, "First");
    // The very first save already produces both snapshots, although there was no user theme before
    // it.
    EXPECT_EQ (restoreItems(), (std::vector<bool> { true, true }));
    const auto originalText = original.loadFileAsString();
    const auto afterFirst = userThemesFile().loadFileAsString();

    editSomething (studio);
    juce::String error;
    // Passing true overwrites the theme under its saved id, here the one just stored as "First".
    ASSERT_TRUE (studio.saveTheme (true, error)) << error;
    EXPECT_EQ (backup.loadFileAsString(), afterFirst);
    const auto afterSecond = userThemesFile().loadFileAsString();
    // The two texts must differ, or the backup checks could not tell which save a snapshot belongs
    // to.
    EXPECT_NE (afterSecond, afterFirst);

    saveAsNew (studio, "Second");
    // The backup has moved on by one save: it held the first text and now holds the second.
    EXPECT_EQ (backup.loadFileAsString(), afterSecond);
    EXPECT_EQ (original.loadFileAsString(), originalText);

    // Back to the file before the last save: "Second" is gone, "First" is loaded.
    studio.showRestoreDialog (false);
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Restore Last Backup");
    EXPECT_EQ (buttonTexts (*dialog), "Restore, Cancel");
    answer (studio, 1);
    EXPECT_EQ (studio.getStatusMessage(), "Restored last backup.");
    EXPECT_EQ (userThemesFile().loadFileAsString(), afterSecond);
    EXPECT_EQ (studio.getSavedThemeId(), "natural"); // "second" is no longer listed
    EXPECT_FALSE (studio.getStore().hasTheme ("second"));

    // The original state had no user themes at all.
    ASSERT_TRUE (studio.restoreThemes (true, error)) << error;
    EXPECT_EQ (studio.getStatusMessage(), "Restored original user themes.");
    EXPECT_TRUE (userThemeIds().empty());
    EXPECT_FALSE (studio.getStore().hasTheme ("first"));
}

TEST_F (StudioCommands, ResetAUserCopyOfABuiltInTheme)
{
    QelThemeStudio studio;
    // A copy taken before the edited theme is stored under the same id, to compare with after the
    // reset.
    const Theme builtIn = *findTheme ("natural");
    EXPECT_EQ (studio.deleteButton.getButtonText(), "Reset");
    EXPECT_FALSE (studio.deleteButton.isEnabled()); // no user copy yet

    editSomething (studio);
    juce::String error;
    // Overwriting a built-in theme does not alter the built-in itself: it puts a user copy with
    // the same id into the user file.
    ASSERT_TRUE (studio.saveTheme (true, error)) << error;
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { "natural" });
    EXPECT_EQ (studio.themeSelector.getText(), "Natural (User)");
    EXPECT_TRUE (studio.deleteButton.isEnabled());
    EXPECT_EQ (studio.deleteButton.getButtonText(), "Reset");

    studio.deleteButton.triggerClick();
    pump (10);
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Reset Natural");
    EXPECT_EQ (buttonTexts (*dialog), "Reset, Cancel");
    answer (studio, 1);

    EXPECT_EQ (studio.getStatusMessage(), "Reset theme: natural");
    EXPECT_TRUE (userThemeIds().empty());
    // With the user copy removed, the id "natural" leads back to the built-in values, so the saved
    // id can stay the same.
    EXPECT_TRUE (themesEqual (workingTheme(), builtIn));
    EXPECT_EQ (studio.getSavedThemeId(), "natural");
    EXPECT_FALSE (studio.deleteButton.isEnabled());
}

// The button's label follows the loaded theme: "Reset" for a built-in id, "Delete" for one that
// exists in the user file alone.
TEST_F (StudioCommands, DeleteAThemeOnlyTheUserHas)
{
    QelThemeStudio studio;
    saveAsNew (studio, "Mine");
    ASSERT_TRUE (studio.loadTheme ("granny"));
    EXPECT_FALSE (studio.deleteButton.isEnabled()); // built-in, no user copy
    EXPECT_EQ (studio.deleteButton.getButtonText(), "Reset");
    ASSERT_TRUE (studio.loadTheme ("mine"));
    EXPECT_TRUE (studio.deleteButton.isEnabled());
    EXPECT_EQ (studio.deleteButton.getButtonText(), "Delete");

    studio.confirmDeleteOrReset();
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Delete Mine");
    EXPECT_EQ (buttonTexts (*dialog), "Delete, Cancel");
    // Cancel has to leave the theme in the file, so that the second question still has something
    // to delete.
    answer (studio, 0);
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { "mine" });

    studio.confirmDeleteOrReset();
    answer (studio, 1);
    EXPECT_EQ (studio.getStatusMessage(), "Deleted theme: mine");
    EXPECT_FALSE (studio.getStore().hasTheme ("mine"));
    // The deleted theme was the loaded one, so the studio moves to the first listed entry, which
    // the next line shows to be "natural".
    EXPECT_EQ (studio.getSavedThemeId(), studio.getStore().entries().front().id);
    EXPECT_TRUE (themesEqual (workingTheme(), *findTheme ("natural")));
}

TEST_F (StudioCommands, ExportWritesTheWorkingThemeWithItsPreview)
{
    QelThemeStudio studio;
    selectSlotItem (studio, 4);
    // Left as a preview without a commit, because the export must include colours that are still
    // being tried out.
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colour (0xff123456u)));

    const auto file = platform::documentsFolder().getChildFile ("qel-theme.json");
    // The documents folder does not exist at the start of a test, so it is created for the export.
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    studio.reportExport (file);
    EXPECT_EQ (studio.getStatusMessage(), "Exported qel-theme.json");
    const auto library = readThemesFile (file);
    ASSERT_TRUE (library.has_value());
    EXPECT_EQ (library->version, 6);
    // The export holds the working theme and none of the other listed themes.
    ASSERT_EQ (library->themesById.size(), 1u);
    EXPECT_EQ (library->themesById.begin()->second.palette[4].base, juce::Colour (0xff123456u));
    EXPECT_TRUE (studio.isPreviewActive()); // exporting commits nothing

    // An empty file object stands for a chooser closed without a choice.
    studio.reportExport ({});
    EXPECT_EQ (studio.getStatusMessage(), "Export cancelled");

    // A plain file where the target's parent folder should be makes the export fail without
    // depending on permissions.
    const auto blocked = platform::documentsFolder().getChildFile ("a file");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    studio.reportExport (blocked.getChildFile ("out.json"));
    EXPECT_EQ (studio.getStatusMessage(), "Export failed: out.json");

    // A name starting with "~" is written in its folder; the toolkit's own chooser answers a
    // typed "~name" as a path of no folder, which is refused without writing anywhere.
    const auto tilde = platform::childFile (platform::documentsFolder(), "~theme.json");
    studio.reportExport (tilde);
    EXPECT_EQ (studio.getStatusMessage(), "Exported ~theme.json");
    EXPECT_TRUE (readThemesFile (tilde).has_value());
    const auto working = platform.root().getChildFile ("working here");
    {
        // Makes an empty folder the working folder while exporting, so a file written relative to
        // it would show up in the count below.
        ScopedWorkingFolder here (working);
        studio.reportExport (juce::File ("~qel-nobody-theme.json"));
    }
    EXPECT_EQ (studio.getStatusMessage(), "Export failed: ~qel-nobody-theme.json");
    EXPECT_EQ (working.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A fresh account has no documents folder: the export question starts at home, where the
// file can be saved, and in the documents folder once there is one.
TEST_F (StudioCommands, ExportStartsInAFolderThatExists)
{
    QelThemeStudio studio;
    const auto home = platform.homeFolder();
    ASSERT_TRUE (home.createDirectory());
    const auto documents = platform::documentsFolder();
    ASSERT_FALSE (documents.exists());

    // Opens the export question, reads the file it proposes and closes it again. Without a file
    // browser the result is an empty file, which fails the comparison.
    const auto offered = [&studio] {
        studio.exportTheme();
        pump (50);
        juce::FileBrowserComponent* browser = nullptr;
        // A std::function and not a plain lambda, because it calls itself for every child
        // component.
        std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
                browser = b;
            for (auto* child : c.getChildren())
                find (*child);
        };
        if (auto* dialog = juce::ModalComponentManager::getInstance()->getModalComponent (0))
            find (*dialog);
        // Read before closeDialogs(), as the browser belongs to the dialog.
        const auto file = browser != nullptr ? browser->getSelectedFile (0) : juce::File();
        closeDialogs();
        return file;
    };
    EXPECT_EQ (offered(), home.getChildFile ("qel-theme.json"));
    ASSERT_TRUE (documents.createDirectory());
    // The start folder is chosen anew on each export, so the same studio offers the new folder at
    // once.
    EXPECT_EQ (offered(), documents.getChildFile ("qel-theme.json"));
}

TEST_F (StudioCommands, SwitchingThemesWithUnsavedChangesAsksFirst)
{
    QelThemeStudio studio;
    editSomething (studio);
    // Theme and selector item are noted before the switch, to show that Cancel restores both.
    const Theme edited = workingTheme();
    const int naturalId = studio.themeSelector.getSelectedId();

    selectInSelector (studio, "granny");
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save Changes First?");
    EXPECT_EQ (buttonTexts (*dialog), "Save, Discard, Cancel");
    answer (studio, 0);
    // The selector had already moved to "granny" when the question opened, so Cancel has to move
    // it back.
    EXPECT_EQ (studio.themeSelector.getSelectedId(), naturalId);
    EXPECT_TRUE (themesEqual (workingTheme(), edited));
    EXPECT_TRUE (studio.hasUnsavedEdits());

    selectInSelector (studio, "granny");
    // Answer 2 is "Discard": the switch goes ahead and nothing is written.
    answer (studio, 2);
    EXPECT_EQ (studio.getSavedThemeId(), "granny");
    EXPECT_TRUE (themesEqual (workingTheme(), *findTheme ("granny")));
    EXPECT_FALSE (studio.hasUnsavedEdits());
    EXPECT_TRUE (userThemeIds().empty());

    // "Save" writes the edits first, then switches.
    editSomething (studio, juce::Colours::plum);
    selectInSelector (studio, "sk8");
    answer (studio, 1);
    // Just "granny" is stored. The earlier edit of "natural" was discarded and must not turn up
    // here.
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { "granny" });
    EXPECT_EQ (studio.getSavedThemeId(), "sk8");
    // Without changes the selector switches at once.
    selectInSelector (studio, "juicy");
    EXPECT_EQ (studio.getOpenDialog(), nullptr);
    EXPECT_EQ (studio.getSavedThemeId(), "juicy");
}

// The history belongs to the studio and not to the loaded theme, so undo can lead back to a theme
// edited before the current one.
TEST_F (StudioCommands, LoadsAndSavesLeaveTheHistoryAsItIs)
{
    QelThemeStudio studio;
    editSomething (studio, juce::Colours::olive);
    const Theme firstEdit = workingTheme();
    editSomething (studio, juce::Colours::plum);
    ASSERT_TRUE (studio.undo());
    ASSERT_TRUE (studio.loadTheme ("granny"));
    // Two edits make two undo steps; one undo leaves one step on each side, and loading another
    // theme changes neither.
    EXPECT_EQ (studio.getUndoDepth(), 1u);
    EXPECT_EQ (studio.getRedoDepth(), 1u);
    saveAsNew (studio, "Granny Two");
    EXPECT_EQ (studio.getUndoDepth(), 1u);

    // Undo brings back the snapshot of the theme edited before.
    ASSERT_TRUE (studio.undo());
    EXPECT_EQ (workingTheme().id, "natural");
    EXPECT_TRUE (studio.hasUnsavedEdits());
    // The remaining step was the olive edit, so undoing it gives the colour from before that edit,
    // not the olive kept in firstEdit.
    EXPECT_NE (workingTheme().palette[0].base, firstEdit.palette[0].base);
}

TEST_F (StudioCommands, ASecondDialogReplacesTheFirst)
{
    QelThemeStudio studio;
    studio.showNewThemeDialog();
    juce::Component::SafePointer<juce::AlertWindow> first (studio.getOpenDialog());
    ASSERT_NE (first, nullptr);

    studio.showSaveAsNewDialog();
    // No pump in between: the first dialog is deleted while the second is being opened.
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (studio.getOpenDialog(), nullptr);
    EXPECT_EQ (studio.getOpenDialog()->getName(), "Save As New Theme");
    pump (30); // the first dialog's answer (none) arrives and changes nothing
    EXPECT_EQ (studio.getStatusMessage(), "");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
    answer (studio, 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// Covers two cases: a dialog already answered when the studio goes, and one still open.
TEST_F (StudioCommands, ADialogAnsweredAfterTheStudioIsGoneDoesNothing)
{
    auto studio = std::make_unique<QelThemeStudio>();
    studio->showNewThemeDialog();
    studio->getOpenDialog()->getTextEditor ("name")->setText ("Ghost", false);
    // The answer is only queued here. The studio is destroyed before the pump delivers it, so the
    // callback must not touch the studio.
    studio->getOpenDialog()->exitModalState (1);
    studio.reset();
    pump (30);
    EXPECT_EQ (workingTheme().id, "natural");

    // Left open, the dialog goes with the studio.
    studio = std::make_unique<QelThemeStudio>();
    studio->showSaveAsNewDialog();
    juce::Component::SafePointer<juce::AlertWindow> dialog (studio->getOpenDialog());
    studio.reset();
    // Checked before the pump, so the dialog has to be deleted within the studio's destruction.
    EXPECT_EQ (dialog, nullptr);
    pump (30);
    EXPECT_FALSE (userThemesFile().existsAsFile());
}

TEST_F (StudioCommands, TheFirstButtonOfADialogIsDrawnEmphasised)
{
    QelThemeStudio studio;
    studio.confirmDiscardChanges ([] {});
    auto* dialog = studio.getOpenDialog();
    ASSERT_NE (dialog, nullptr);
    pump (30);
    auto* save = findButton (*dialog, "Save");
    auto* discard = findButton (*dialog, "Discard");
    ASSERT_TRUE (save != nullptr && discard != nullptr);
    // A property that is not set converts to false, so this also fails when the mark is missing
    // altogether.
    EXPECT_TRUE ((bool) save->getProperties()["qelPrimary"]);
    EXPECT_FALSE (discard->getProperties().contains ("qelPrimary"));

    // At scale 1 the image's pixels match the dialog's coordinates, so points can be used without
    // conversion.
    const auto image = dialog->createComponentSnapshot (dialog->getLocalBounds(), true, 1.0f);
    saveAppPng (image, "theme-studio-dialog");
    // Turns a point near the button's top left corner into dialog coordinates, where the fill can
    // be sampled.
    const auto inside = [dialog] (juce::Button& b) { return dialog->getLocalPoint (&b, juce::Point<int> (6, 4)); };
    const auto p = inside (*save), q = inside (*discard);
    EXPECT_TRUE (pixelIs (image, p.x, p.y, published().shellControlActive));
    EXPECT_TRUE (pixelIs (image, q.x, q.y, published().shellControlInactive));
    // The box itself: card colour inside a border.
    EXPECT_TRUE (pixelIs (image, 4, dialog->getHeight() / 2, published().shellCard));
    answer (studio, 0);
}

// Every command in the table is refused and must leave the theme and the saved id as they were, so
// all cases can share one studio.
TEST_F (StudioCommands, FailuresAreReportedInTheStatusLine)
{
    QelThemeStudio studio;
    juce::String error;
    const juce::String invalid ("Invalid theme id; use lowercase letters, digits, '-' and '_'.");

    struct Case
    {
        const char* what;
        std::function<bool()> command;
        juce::String status;
    };
    // The first case saves the untouched "natural" as new, which fails because its own id is
    // listed. The restore cases depend on nothing having been saved yet, since a save would create
    // both snapshots.
    const std::vector<Case> cases = {
        { "save as new over a listed id", [&] { return studio.saveTheme (false, error); },
          "Theme id already exists; choose a new id." },
        { "a name is required", [&] { return studio.validateNewTheme ({}, "x"); }, "Theme name is required." },
        { "an invalid id", [&] { return studio.validateNewTheme ("X", "9lives"); }, invalid },
        { "a listed id", [&] { return studio.validateNewTheme ("Natural", "natural"); },
          "Theme id already exists: natural" },
        { "new from nothing", [&] { return studio.startNewTheme ("nosuch", "fresh", "Fresh"); },
          "Source theme not found: nosuch" },
        { "new under a listed id", [&] { return studio.startNewTheme ("natural", "granny", "Granny"); },
          "Theme id already exists: granny" },
        { "new under an invalid id", [&] { return studio.startNewTheme ("natural", "Bad Id", "Bad"); }, invalid },
        { "remove a built-in", [&] { return studio.deleteOrResetTheme ("granny", error); },
          "Theme 'granny' is bundled-only; nothing to remove." },
        { "restore without snapshots", [&] { return studio.restoreThemes (true, error); },
          "No original snapshot available." },
        { "restore without a backup", [&] { return studio.restoreThemes (false, error); }, "No backup available." },
    };
    for (const auto& c : cases)
    {
        const Theme before = workingTheme();
        EXPECT_FALSE (c.command()) << c.what;
        EXPECT_EQ (studio.getStatusMessage(), c.status) << c.what;
        // The message is compared twice, as the studio's value and as the text the label shows.
        EXPECT_EQ (studio.statusLabel.getText(), c.status) << c.what;
        EXPECT_TRUE (themesEqual (workingTheme(), before)) << c.what;
        EXPECT_EQ (studio.getSavedThemeId(), "natural") << c.what;
    }

    // An unsaved new theme has nothing to overwrite.
    ASSERT_TRUE (studio.startNewTheme ("natural", "fresh", "Fresh"));
    EXPECT_FALSE (studio.saveTheme (true, error));
    EXPECT_EQ (studio.getStatusMessage(), "No saved theme to overwrite; use Save as New.");

    // A blank name in the "New" dialog.
    studio.showNewThemeDialog();
    answer (studio, 1, "   ");
    EXPECT_EQ (studio.getStatusMessage(), "Name The Theme First");

    // A store that cannot write: the user file's folder is a file.
    const auto blocker = userThemesFile().getParentDirectory();
    // The folder is removed and a file takes its name, so the store cannot create the directory it
    // needs for saving.
    ASSERT_TRUE (blocker.deleteRecursively());
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    EXPECT_FALSE (studio.saveTheme (false, error));
    EXPECT_EQ (studio.getStatusMessage(), "Could not create the themes directory.");
    EXPECT_EQ (workingTheme().id, "fresh");
    // The failed save must not set a saved id, or the next "Save" would offer to overwrite a theme
    // that was not stored.
    EXPECT_TRUE (studio.getSavedThemeId().isEmpty());
    // Frees the path again for whatever runs after this test.
    ASSERT_TRUE (blocker.deleteFile());
}

TEST_F (StudioCommands, AFailedSaveAsNewKeepsTheCopyThroughLaterEdits)
{
    // Uses the studio in its real window and not a local one, reached through the window holder.
    openThemeStudio (nullptr, {});
    pump (30);
    auto& studio = *ThemeStudioHolder::getInstance()->getWindow()->getStudio();
    editSomething (studio, juce::Colours::plum);

    const auto folder = userThemesFile().getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));
    // The save fails at the folder, but by then the working theme has already taken the new id and
    // name.
    saveAsNew (studio, "Fresh");
    EXPECT_EQ (studio.getStatusMessage(), "Could not create the themes directory.");
    EXPECT_EQ (workingTheme().id, "fresh");
    EXPECT_EQ (workingTheme().name, "Fresh");
    EXPECT_TRUE (studio.getSavedThemeId().isEmpty());
    EXPECT_EQ (studio.titleLabel.getText(), "Fresh");

    // The next edit goes live on the copy, not on the stored "natural".
    selectSlotItem (studio, 3);
    ASSERT_TRUE (studio.previewThemePaletteSlot (juce::Colours::tomato));
    EXPECT_EQ (workingTheme().id, "fresh");
    // The plum edit made before the failed save is still in the copy, next to the new preview in
    // slot 3.
    EXPECT_EQ (workingTheme().palette[0].base, juce::Colours::plum);
    EXPECT_EQ (workingTheme().palette[3].base, juce::Colours::tomato);
    // The application's current theme id stays on the stored theme while the unsaved copy is being
    // shown.
    EXPECT_EQ (getCurrentThemeId(), "natural");

    // Once the disk takes it again, "Save" stores the copy as new without asking.
    ASSERT_TRUE (folder.deleteFile());
    // The tomato preview is committed first, so that the save that follows works on a finished
    // edit.
    ASSERT_TRUE (studio.commitPreview());
    studio.saveButton.triggerClick();
    pump (10);
    EXPECT_EQ (studio.getOpenDialog(), nullptr);
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { "fresh" });
    EXPECT_EQ (studio.getSavedThemeId(), "fresh");
}

// Shows how the limit on an id's length and the suffix for a taken id work together.
TEST_F (StudioCommands, ALongNameWhoseIdIsTakenFailsAsInvalid)
{
    QelThemeStudio studio;
    const juce::String name ("An Extraordinarily Long Theme Name For Late Nights");
    const auto id = themeIdFromName (name);
    // The name would give 50 characters with underscores for its spaces; the id is cut to the
    // first 40.
    ASSERT_EQ (id.length(), 40);
    saveAsNew (studio, name);
    ASSERT_EQ (studio.getSavedThemeId(), id);

    // Adding "_2" to a 40-character id makes 42, which the id check refuses, so the second save
    // reports an invalid id and not a taken one.
    EXPECT_EQ (studio.suggestThemeId (name), id + "_2");
    saveAsNew (studio, name);
    EXPECT_EQ (studio.getStatusMessage(), "Invalid theme id; use lowercase letters, digits, '-' and '_'.");
    EXPECT_EQ (userThemeIds(), std::vector<juce::String> { id });
}
} // namespace
