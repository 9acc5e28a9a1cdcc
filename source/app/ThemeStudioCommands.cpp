/*
 * Drives the studio's whole-theme commands: listing, loading, saving, copying, deleting, restoring
 * and exporting. Questions go through createDialog and then enterDialog, which returns at once;
 * the answer arrives later in a lambda that calls the method doing the work. Those methods work on
 * two things that must agree, the live theme in ThemeTokens and the stored themes in themeStore,
 * with savedThemeId and hasUnsavedChanges recording how the two relate. Both fields are set before
 * refreshAll, because the views it rebuilds are derived from them. Failures end up in the status
 * line, and the commands that replace or save the theme finish by calling onThemeChanged.
 */
#include "app/ThemeStudio.h"

#include "platform/FileNames.h"
#include "platform/Platform.h"
#include "theme/LegacyColourSet.h"
#include "theme/QelLookAndFeel.h"
#include "theme/ThemeLibrary.h"
#include "theme/ThemeRegistry.h"
#include "theme/ThemeTokens.h"

namespace qel::ui
{
namespace
{
const char* const invalidIdMessage = "Invalid theme id; use lowercase letters, digits, '-' and '_'.";

const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress escapeKey (juce::KeyPress::escapeKey);
} // namespace

//==============================================================================
void QelThemeStudio::refreshThemeList()
{
    const auto& working = ThemeTokens::getInstance().getWorkingTheme();
    // Takes the live theme as the saved one when nothing else is recorded and the store has its
    // id. An unsaved copy must therefore have hasUnsavedChanges set before this runs, or it could
    // be mistaken for a stored theme.
    if (savedThemeId.isEmpty() && ! hasUnsavedChanges && themeStore.hasTheme (working.id))
        savedThemeId = working.id;

    // No notifications here or below: rebuilding the list must not look like the user choosing a
    // theme.
    themeSelector.clear (juce::dontSendNotification);
    const auto& entries = themeStore.entries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        auto text = entry.name.isNotEmpty() ? entry.name : entry.id;
        if (entry.isUser)
            text += " (User)";
        // Item ids are the entry index plus one, so entry 0 gets id 1 and 0 stays free to mean
        // "nothing selected".
        themeSelector.addItem (text, (int) i + 1);
    }

    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].id == savedThemeId)
        {
            themeSelector.setSelectedId ((int) i + 1, juce::dontSendNotification);
            return;
        }
    // Reached when no entry has the saved id, as with an unsaved copy: the selector then shows no
    // theme.
    themeSelector.setSelectedId (0, juce::dontSendNotification);
}

void QelThemeStudio::selectorChanged()
{
    // The list is filled in the order of the entries, so the item index is also the entry index.
    // An index outside the entries, such as -1 for no selection, only rebuilds the list.
    const int index = themeSelector.getSelectedItemIndex();
    const auto& entries = themeStore.entries();
    if (index < 0 || index >= (int) entries.size())
    {
        refreshThemeList();
        return;
    }

    // A copy of the id, not the index, goes into the lambda: the dialog is answered later, when a
    // save may have changed the entries.
    const auto id = entries[(size_t) index].id;
    // Choosing the theme already open does nothing, so its unsaved edits stay.
    if (id == savedThemeId)
        return;
    if (hasUnsavedChanges)
        confirmDiscardChanges ([this, id] { loadTheme (id); });
    else
        loadTheme (id);
}

// Runs the given step after a successful save or after "Discard". A failed save does not run it,
// so the edits are not lost; saveTheme has then already put the reason in the status line.
void QelThemeStudio::confirmDiscardChanges (std::function<void()> then)
{
    auto& dialog = createDialog ("Save Changes First?");
    dialog.addButton ("Save", 1, returnKey);
    dialog.addButton ("Discard", 2, juce::KeyPress ('d'));
    dialog.addButton ("Cancel", 0, escapeKey);
    enterDialog (dialog, [this, then = std::move (then)] (int result, juce::String) {
        if (result == 1)
        {
            juce::String error;
            // A theme with a saved id is overwritten; a copy that was never stored is saved as
            // new.
            if (saveTheme (savedThemeId.isNotEmpty(), error))
                then();
        }
        else if (result == 2)
        {
            then();
        }
        else
        {
            // The selector may already show the theme that was asked for; rebuilding the list puts
            // it back on the one still open.
            refreshThemeList();
        }
    });
}

bool QelThemeStudio::loadTheme (const juce::String& id)
{
    // Fetched before anything is touched, so an unknown id leaves the live theme, the preview and
    // the saved id as they were.
    const auto theme = themeStore.getTheme (id);
    if (! theme)
        return false;

    // Must come before setTheme: ending a preview puts the held theme back, which would otherwise
    // replace the one just loaded.
    dropPreviewSilently();
    ThemeTokens::getInstance().setTheme (*theme);
    if (themeStore.hasTheme (id))
        selectTheme (id, nullptr);
    savedThemeId = id;
    hasUnsavedChanges = false;
    refreshAll();
    if (onThemeChanged)
        onThemeChanged();
    return true;
}

void QelThemeStudio::refreshAll()
{
    // Forgets a running preview without putting the held theme back. Callers that replace the live
    // theme end the preview themselves first.
    previewActive = false;
    previewTokenAssignment = {};
    const auto& table = ThemeTokens::getTokenTable();
    // A selected token that the token table does not list is dropped before the tree is rebuilt
    // and the views are refreshed.
    if (std::none_of (table.begin(), table.end(), [this] (const TokenInfo& row) { return row.name == selectedToken; }))
        selectedToken.clear();

    // Comes first because it may fill in savedThemeId, which updateDeleteButton reads further
    // down.
    refreshThemeList();
    applyColours();
    buildTokenTree();
    updateTitle();
    refreshPaletteView();
    updateUndoRedoButtons();
    updateDeleteButton();
    updateStatus();
}

//==============================================================================
void QelThemeStudio::showSaveDialog()
{
    // A copy that was never stored has nothing to overwrite, so it is saved under its own id
    // without a question.
    if (savedThemeId.isEmpty())
    {
        juce::String error;
        saveTheme (false, error);
        return;
    }

    auto& dialog = createDialog ("Save " + getDisplayName (savedThemeId));
    // "Overwrite" is left out when the store no longer finds the id; "Save As New" and "Cancel"
    // are always offered.
    if (themeStore.isKnown (savedThemeId) || themeStore.hasTheme (savedThemeId))
        dialog.addButton ("Overwrite", 1, returnKey);
    dialog.addButton ("Save As New", 2, juce::KeyPress ('n'));
    dialog.addButton ("Cancel", 0, escapeKey);
    enterDialog (dialog, [this] (int result, juce::String) {
        if (result == 1)
        {
            juce::String error;
            saveTheme (true, error);
        }
        else if (result == 2)
        {
            showSaveAsNewDialog();
        }
    });
}

// Makes all its checks before writing, so a refused save changes neither the store nor the saved
// id. The reason goes both to the caller through error and to the status line.
bool QelThemeStudio::saveTheme (bool overwrite, juce::String& error)
{
    // A copy, so the id and name used after the reload are those that were written.
    const Theme theme = ThemeTokens::getInstance().getWorkingTheme();

    error.clear();
    if (! isValidThemeId (theme.id))
        error = invalidIdMessage;
    else if (overwrite && (savedThemeId.isEmpty() || savedThemeId != theme.id))
        error = "No saved theme to overwrite; use Save as New.";
    else if (! overwrite && themeStore.hasTheme (theme.id))
        error = "Theme id already exists; choose a new id.";
    if (error.isNotEmpty())
    {
        setStatus (error);
        return false;
    }

    if (! themeStore.saveTheme (theme, error))
        return reportFailure (error, "Save failed.");

    reloadThemes();
    selectTheme (theme.id, nullptr);
    savedThemeId = theme.id;
    hasUnsavedChanges = false;
    refreshAll();
    // Set after refreshAll, which ends by updating the status itself.
    setStatus ("Saved theme: " + theme.name);
    if (onThemeChanged)
        onThemeChanged();
    return true;
}

void QelThemeStudio::showSaveAsNewDialog()
{
    const auto& working = ThemeTokens::getInstance().getWorkingTheme();
    // A theme named "Dusk" suggests "Dusk Copy"; one without a name uses its id instead.
    const auto suggestion = (working.name.isNotEmpty() ? working.name : working.id) + " Copy";
    auto& dialog = createDialog ("Save As New Theme");
    addNameField (dialog, suggestion);
    dialog.addButton ("Save", 1, returnKey);
    dialog.addButton ("Cancel", 0, escapeKey);
    enterDialog (dialog, [this] (int result, juce::String name) {
        if (result != 1)
            return;
        // Trimming turns a name of blanks into an empty one, which validateNewTheme refuses before
        // it looks at the id.
        name = name.trim();
        validateNewTheme (name, suggestThemeId (name));
    });
}

// Gives the live theme a new id and name, then saves it as a new theme. An empty name or an
// unusable id is refused before the live theme is touched.
bool QelThemeStudio::validateNewTheme (const juce::String& name, const juce::String& id)
{
    if (name.isEmpty())
    {
        setStatus ("Theme name is required.");
        return false;
    }
    if (! checkNewThemeId (id))
        return false;

    auto copy = ThemeTokens::getInstance().getWorkingTheme();
    copy.id = id;
    copy.name = name;
    ThemeTokens::getInstance().setTheme (copy);
    juce::String error;
    if (saveTheme (false, error))
        return true;

    // The working theme now carries the new id but is stored nowhere: it is a new theme, as
    // "New" makes one. Kept under the old id, the next edit would make that stored theme
    // live again and drop the copy with every change made to it since.
    savedThemeId.clear();
    // Set before the list is refreshed, since refreshThemeList may take the working id as saved
    // when there are no unsaved changes.
    hasUnsavedChanges = true;
    refreshThemeList();
    updateDeleteButton();
    updateTitle();
    return false;
}

// Returns the first id the store does not have. With the base "dusk" taken it tries "dusk_2", then
// "dusk_3" and so on; the loop needs no limit because the store holds finitely many themes.
juce::String QelThemeStudio::suggestThemeId (const juce::String& name) const
{
    auto base = themeIdFromName (name);
    if (base.isEmpty())
        base = "theme";
    if (! themeStore.hasTheme (base))
        return base;
    for (int n = 2;; ++n)
        if (const auto candidate = base + "_" + juce::String (n); ! themeStore.hasTheme (candidate))
            return candidate;
}

//==============================================================================
void QelThemeStudio::showNewThemeDialog()
{
    // The theme to copy is the saved one, else the one the live theme's id names, else the first
    // in the store. Each candidate must be in the store, because startNewTheme asks the store for
    // the copy.
    juce::String source = savedThemeId;
    if (source.isEmpty() || ! themeStore.hasTheme (source))
        source = ThemeTokens::getInstance().getWorkingTheme().id;
    if (source.isEmpty() || ! themeStore.hasTheme (source))
        source = themeStore.entries().empty() ? juce::String() : themeStore.entries().front().id;
    if (source.isEmpty() || ! themeStore.hasTheme (source))
    {
        setStatus ("No source theme available to copy.");
        return;
    }

    auto& dialog = createDialog ("New Theme");
    addNameField (dialog, getDisplayName (source) + " Copy");
    dialog.addButton ("Create", 1, returnKey);
    dialog.addButton ("Cancel", 0, escapeKey);
    enterDialog (dialog, [this, source] (int result, juce::String name) {
        if (result != 1)
            return;
        name = name.trim();
        if (name.isEmpty())
        {
            setStatus ("Name The Theme First");
            return;
        }
        startNewTheme (source, suggestThemeId (name), name);
    });
}

bool QelThemeStudio::startNewTheme (const juce::String& source, const juce::String& id, const juce::String& name)
{
    // Both the id and the source are checked before the preview or the live theme changes, so a
    // refusal leaves the current work as it was.
    if (! checkNewThemeId (id))
        return false;
    const auto copy = themeStore.copyTheme (source, id, name);
    if (! copy)
    {
        setStatus ("Source theme not found: " + source);
        return false;
    }

    dropPreviewSilently();
    ThemeTokens::getInstance().setTheme (*copy);
    // An empty saved id with unsaved changes marks a theme not stored yet: "Save" then stores it
    // as new, and leaving it through the selector asks first.
    savedThemeId.clear();
    hasUnsavedChanges = true;
    refreshAll();
    setStatus ("Editing new theme: " + name + " (unsaved)");
    if (onThemeChanged)
        onThemeChanged();
    return true;
}

//==============================================================================
void QelThemeStudio::updateDeleteButton()
{
    const bool builtIn = isBuiltInTheme (savedThemeId);
    deleteButton.setEnabled (savedThemeId.isNotEmpty() && themeStore.isKnown (savedThemeId));
    const juce::String text (builtIn ? "Reset" : "Delete");
    // The layout is redone only when the text really changes, not on every refresh.
    if (deleteButton.getButtonText() != text)
    {
        deleteButton.setButtonText (text);
        resized();
    }
}

void QelThemeStudio::confirmDeleteOrReset()
{
    if (savedThemeId.isEmpty() || ! themeStore.isKnown (savedThemeId))
        return;

    // Held by value, so the answer acts on the theme the dialog named, even if savedThemeId has
    // changed by then.
    const auto id = savedThemeId;
    const bool reset = isBuiltInTheme (id);
    auto& dialog = createDialog ((reset ? "Reset " : "Delete ") + getDisplayName (id));
    // Unlike "Save" or "Create", this button gets no shortcut key, while Escape still cancels.
    dialog.addButton (reset ? "Reset" : "Delete", 1);
    dialog.addButton ("Cancel", 0, escapeKey);
    enterDialog (dialog, [this, id] (int result, juce::String) {
        if (result != 1)
            return;
        juce::String error;
        deleteOrResetTheme (id, error);
    });
}

bool QelThemeStudio::deleteOrResetTheme (const juce::String& id, juce::String& error)
{
    // Both answers are taken before the removal, which can change the entries that isBuiltInTheme
    // searches.
    const bool current = id == savedThemeId;
    const bool reset = isBuiltInTheme (id);

    if (! themeStore.removeTheme (id, error))
        return reportFailure (error, "Delete failed.");

    reloadThemes();
    hasUnsavedChanges = false;
    if (current)
    {
        savedThemeId.clear();
        // After a reset the same id is loaded again, now without the user's version; after a
        // deletion the empty id leads to the first theme.
        loadThemeOrFirst (reset ? id : juce::String());
    }
    else
    {
        refreshAll();
    }

    setStatus ((reset ? "Reset theme: " : "Deleted theme: ") + id);
    return true;
}

//==============================================================================
juce::PopupMenu QelThemeStudio::makeRestoreMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Restore Last Backup", ThemeStore::snapshotFile ("backup").existsAsFile());
    menu.addItem (2, "Restore Original", ThemeStore::snapshotFile ("original").existsAsFile());
    return menu;
}

void QelThemeStudio::showRestoreMenu()
{
    makeRestoreMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&restoreButton),
                                     [safe = juce::Component::SafePointer<QelThemeStudio> (this)] (int item) {
                                         // The menu answers later, when the studio may be gone,
                                         // and gives 0 when it is closed without a choice.
                                         if (safe == nullptr || (item != 1 && item != 2))
                                             return;
                                         safe->showRestoreDialog (item == 2);
                                     });
}

void QelThemeStudio::showRestoreDialog (bool first)
{
    auto& dialog = createDialog (first ? "Restore Original Themes" : "Restore Last Backup");
    dialog.addButton ("Restore", 1);
    dialog.addButton ("Cancel", 0, escapeKey);
    enterDialog (dialog, [this, first] (int result, juce::String) {
        if (result != 1)
            return;
        juce::String error;
        restoreThemes (first, error);
    });
}

bool QelThemeStudio::restoreThemes (bool first, juce::String& error)
{
    // The theme open before the restore is loaded again from the restored set, or the first theme
    // if that set lacks it. Unsaved edits are given up.
    const auto remembered = savedThemeId;
    if (! themeStore.restoreSnapshot (first, error))
        return reportFailure (error, "Restore failed.");

    reloadThemes();
    hasUnsavedChanges = false;
    loadThemeOrFirst (remembered);

    setStatus (first ? "Restored original user themes." : "Restored last backup.");
    return true;
}

//==============================================================================
void QelThemeStudio::exportTheme()
{
    // A fresh account has no documents folder yet: the question starts at home then.
    exportChooser = std::make_unique<juce::FileChooser> (
        "Export theme definition", platform::childFile (platform::existingFolderOrHome (platform::documentsFolder()), "qel-theme.json"),
        "*.json", true);
    // Returns at once, so the chooser is kept in a member: it has to live until the user answers.
    exportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [safe = juce::Component::SafePointer<QelThemeStudio> (this)] (const juce::FileChooser& chooser) {
                                    if (safe != nullptr)
                                        safe->reportExport (chooser.getResult());
                                });
}

void QelThemeStudio::reportExport (const juce::File& file)
{
    if (file == juce::File())
    {
        setStatus ("Export cancelled");
        return;
    }
    // Writes the live theme, so unsaved edits are included. The qel:: prefix is needed because the
    // member function of the same name hides the free one.
    const bool written = qel::exportTheme (ThemeTokens::getInstance().getWorkingTheme(), file);
    setStatus ((written ? "Exported " : "Export failed: ") + file.getFileName());
}

//==============================================================================
juce::AlertWindow& QelThemeStudio::createDialog (const juce::String& title)
{
    // Only one studio dialog exists at a time. openDialog becomes null by itself when a dialog is
    // deleted elsewhere, so this never deletes one twice.
    if (auto* previous = openDialog.getComponent())
        delete previous;

    const auto& c = published();
    // The caller must pass the dialog on to enterDialog, which has it deleted when it closes;
    // until then only the next createDialog would free it.
    auto* dialog = new juce::AlertWindow (title, {}, juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel (studioLook.get());
    dialog->setColour (juce::AlertWindow::textColourId, c.shellText);
    const auto field = textFieldColoursOver (c.shellElevated, c.shellControlActive.withAlpha (0.5f));
    dialog->setColour (juce::TextEditor::textColourId, field.text);
    dialog->setColour (juce::CaretComponent::caretColourId, field.caret);
    dialog->setColour (juce::TextEditor::highlightColourId, field.highlight);
    dialog->setColour (juce::TextEditor::highlightedTextColourId, field.highlightedText);
    openDialog = dialog;
    return *dialog;
}

void QelThemeStudio::addNameField (juce::AlertWindow& dialog, const juce::String& text)
{
    // The key "name" is how enterDialog finds this field again, to focus it and to read the
    // answer.
    dialog.addTextEditor ("name", text, "Name");
    if (auto* field = dialog.getTextEditor ("name"))
        applyTextFieldColours (*field);
}

// Shows the dialog and returns without waiting; onResult gets the pressed button's number and the
// name field's text, empty in dialogs without one. The last argument of enterModalState lets JUCE
// delete the dialog once it is dismissed.
void QelThemeStudio::enterDialog (juce::AlertWindow& dialog, std::function<void (int, juce::String)> onResult)
{
    markPrimaryButton (dialog);
    dialog.enterModalState (true,
                            juce::ModalCallbackFunction::create (
                                [safe = juce::Component::SafePointer<QelThemeStudio> (this),
                                 box = juce::Component::SafePointer<juce::AlertWindow> (&dialog),
                                 onResult = std::move (onResult)] (int result) {
                                    // The onResult lambdas hold a plain this pointer, so this
                                    // check is what keeps them from running after the studio is
                                    // gone.
                                    if (safe == nullptr)
                                        return;
                                    // The name is read before onResult runs, because onResult may
                                    // open another dialog, and createDialog deletes this one.
                                    juce::String name;
                                    if (box != nullptr)
                                        if (auto* field = box->getTextEditor ("name"))
                                            name = field->getText();
                                    onResult (result, name);
                                }),
                            true);

    // Done after the dialog is shown, since a hidden field cannot take the focus. With the text
    // selected, typing replaces the suggested name.
    if (auto* field = dialog.getTextEditor ("name"))
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

bool QelThemeStudio::isBuiltInTheme (const juce::String& id) const
{
    const auto& entries = themeStore.entries();
    return std::any_of (entries.begin(), entries.end(),
                        [&id] (const ThemeStore::Entry& entry) { return entry.id == id && entry.isEmbedded; });
}

// Puts the reason for a refusal in the status line itself, so callers only have to return.
bool QelThemeStudio::checkNewThemeId (const juce::String& id)
{
    if (! isValidThemeId (id))
    {
        setStatus (invalidIdMessage);
        return false;
    }
    if (themeStore.hasTheme (id))
    {
        setStatus ("Theme id already exists: " + id);
        return false;
    }
    return true;
}

// With an empty store no theme is loaded: the live theme stays and only the views are refreshed.
void QelThemeStudio::loadThemeOrFirst (const juce::String& id)
{
    if (id.isNotEmpty() && themeStore.hasTheme (id))
        loadTheme (id);
    else if (! themeStore.entries().empty())
        loadTheme (themeStore.entries().front().id);
    else
        refreshAll();
}

bool QelThemeStudio::reportFailure (juce::String& error, const juce::String& fallback)
{
    // The fallback is also written into error, so the caller gets a reason even when the store
    // gave none.
    if (error.isEmpty())
        error = fallback;
    setStatus (error);
    return false;
}

// An id the store does not list, or an entry without a name, is shown as the id itself.
juce::String QelThemeStudio::getDisplayName (const juce::String& id) const
{
    for (const auto& entry : themeStore.entries())
        if (entry.id == id)
            return entry.name.isNotEmpty() ? entry.name : id;
    return id;
}
} // namespace qel::ui
