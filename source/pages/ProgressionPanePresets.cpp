/*
 * Moves whole progressions between the pane's slots and presets, whether kept in the user's list,
 * in exported files or only in memory for a transposition. Saving, exporting and transposing start
 * from snapshotPreset; loading, importing and transposing end in applyPreset, which sets the
 * toolbar before it fills slots. The presets list is read by position, with the factory entries
 * first, so an index is compared with the factory count to tell the two kinds apart. Changes to
 * the list are written first and then reloaded by refreshPresetBox, which also drops the
 * selection. Dialog answers return through callbacks holding a SafePointer, so a pane deleted
 * meanwhile is left alone.
 */
#include "pages/PageDialogs.h"
#include "pages/ProgressionPane.h"

#include "core/theory/PaletteKeys.h"
#include "core/theory/TheoryTables.h"
#include "platform/FileNames.h"
#include "stores/ProgressionTransposition.h"
#include "theme/ProfileScope.h"

#include <stdexcept>

namespace qel
{
namespace
{
// These ids must stay outside 1 to 12, which handleMoreMenu reads as the twelve target keys.
constexpr int moreMenuExport = 100;
constexpr int moreMenuImport = 101;

// Choices of the menu shown when a preset's key differs from ours; a result outside the first two
// leaves the progression as it is.
enum KeyQuestion : int
{
    transposeToCurrentKey = 1,
    keepOriginalKey = 2,
    cancelLoad = 3
};

// The save and export titles head both their dialogs and the warning shown when the write fails.
const char* const saveTitle = "Save Progression";
const char* const exportTitle = "Export progression preset";
const char* const importTitle = "Import progression preset";
const char* const presetPattern = "*.qelc";

// JUCE's plain char pointer constructor expects ASCII, so names and keys with other characters
// have to be decoded explicitly. Text after an embedded null is lost, because c_str() is read up
// to the first one.
juce::String fromUtf8 (const std::string& text)
{
    return juce::String::fromUTF8 (text.c_str());
}

// Said at once and answered by nobody: the write has already failed.
void warnCouldNotSave (const juce::String& title, const juce::File& file)
{
    AlertRequest warning;
    warning.title = title;
    warning.message = "Could not save " + file.getFullPathName();
    warning.icon = DialogIcon::warning;
    pageDialogs().showAlert (warning, {});
}
} // namespace

//==============================================================================
int ProgressionPane::getFactoryPresetCount() const
{
    return (int) getFactoryProgressionPresets().size();
}

// With 3 factory presets and 5 in all, indices 3 and 4 are the user's. The -1 of an empty
// selection fails the first test, so callers can pass selectedPresetIndex unchecked.
bool ProgressionPane::isUserPreset (int index) const
{
    return index >= getFactoryPresetCount() && index < (int) presets.size();
}

// Replaces the in-memory list with what loadAllProgressionPresets returns, so unsaved edits to
// presets don't survive this call. Any index held from before it may point at another preset
// afterwards.
void ProgressionPane::refreshPresetBox()
{
    presets = loadAllProgressionPresets();

    presetBox.clear (juce::dontSendNotification);
    const int factoryCount = getFactoryPresetCount();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // A nameless preset is kept and written back, but cannot be chosen.
        if (presets[i].name.empty())
            continue;
        auto text = fromUtf8 (presets[i].name);
        if ((int) i < factoryCount)
            text << "  (factory)";
        // The id is the list index plus one, since JUCE keeps id 0 for "nothing selected". Skipped
        // nameless presets leave gaps in the ids: if index 1 has no name, index 2 still gets id 3,
        // so id minus one remains the right index.
        presetBox.addItem (text, (int) i + 1);
    }

    presetBox.setSelectedId (0, juce::dontSendNotification);
    selectedPresetIndex = -1;
}

// Captures the toolbar settings and the enabled slots as a new preset, without touching the list
// or the disk. Parts of a cell that aren't set here keep the defaults of ProgressionPreset.
ProgressionPreset ProgressionPane::snapshotPreset (const juce::String& name) const
{
    ProgressionPreset preset;
    preset.name = name.toStdString();
    // writeUserPresets skips presets flagged as factory, so a snapshot must carry false here or it
    // would not be written.
    preset.factory = false;
    preset.surface = 0;
    preset.layout = 0;
    preset.key = toolbar.getKeyName().toStdString();
    preset.scale = toolbar.getScaleName().toStdString();
    preset.sevenths = toolbar.isSevenths();

    // Cells are packed: if slots 0, 2 and 3 are enabled, they fill cells 0, 1 and 2. The slot
    // number itself is not stored, which is why applyPreset has to map cells back to slots.
    // Enabled slots beyond the cell capacity are left out.
    size_t next = 0;
    for (size_t i = 0; i < slots.size() && next < preset.cells.size(); ++i)
    {
        if (! slots[i].enabled)
            continue;

        auto& cell = preset.cells[next++];
        const auto& slot = slots[i];
        cell.root = slot.rootName;
        // An empty quality is stored as "M", also for an enabled slot without a root; applyPreset
        // drops the quality again when the root is empty.
        cell.quality = slot.qualityKey.empty() ? "M" : slot.qualityKey;
        cell.function_label = slot.functionLabel;
        cell.saved = savedSlots[i];
        cell.locked = lockedSlots[i];
        if (voicings[i].saved)
        {
            cell.rotation = voicings[i].inversion;
            cell.base_octave = voicings[i].octave;
            cell.voicing_idx = voicings[i].guitarVoicingIndex;
        }
    }
    return preset;
}

// Replaces the enabled slots' content with the preset's chords. The order matters: toolbar first,
// then the palette, then the cell mapping, then the chords, and the analysis and display last.
void ProgressionPane::applyPreset (const ProgressionPreset& preset)
{
    QEL_PROFILE_SCOPE ("ProgressionPane::applyPreset");

    // The old settings are kept so that the three setters can be judged together below, and
    // onChange is called here at most once for the whole load.
    const int keyBefore = toolbar.getKey();
    const auto scaleBefore = toolbar.getScaleName();
    const bool seventhsBefore = toolbar.isSevenths();

    // A file's key text is not checked when it is read: one that is no note keeps ours.
    int key = keyBefore;
    try
    {
        key = theory::pitchClassOf (preset.key);
    }
    catch (const std::invalid_argument&)
    {
    }
    toolbar.setKey (key, false);
    // An empty scale means the preset names none, so the current one stays.
    if (! preset.scale.empty())
        toolbar.setScale (fromUtf8 (preset.scale), false);
    toolbar.setSevenths (preset.sevenths, false);

    // The owner keeps the other page's key and scale equal through this callback.
    const bool changed = toolbar.getKey() != keyBefore || toolbar.getScaleName() != scaleBefore
                         || toolbar.isSevenths() != seventhsBefore;
    if (changed && toolbar.onChange)
        toolbar.onChange();
    else
        rebuildPalette();

    // Partition and mapping use the toolbar's key and scale as they now stand, so both must come
    // after the setters and the palette update above.
    const auto partition = theory::partitionPaletteSlots (slots, toolbar.getKey(), toolbar.getScaleName().toStdString(),
                                                          mapAsCScale);
    const auto pairs = mapPresetCellsToPaletteSlots (preset, slots, firstNote, partition, mapAsCScale);

    // The slots are emptied only after the mapping has read them. Without this step, a slot that
    // receives no cell would go on showing the chord the palette gave it.
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].enabled)
            emptySlot (i);

    for (const auto& [slotIndex, cellIndex] : pairs)
    {
        if (! isValidSlot (slotIndex) || cellIndex < 0 || cellIndex >= (int) preset.cells.size())
            continue;

        const auto i = (size_t) slotIndex;
        const auto& cell = preset.cells[(size_t) cellIndex];
        auto& slot = slots[i];
        slot.rootName = cell.root;
        // A cell without a root gives a slot with no quality either, while a root with no quality
        // becomes "M": root "D" with an empty quality loads as "D" and "M".
        slot.qualityKey = cell.root.empty() ? std::string() : (cell.quality.empty() ? std::string ("M") : cell.quality);
        slot.functionLabel = cell.function_label;
        // Cleared so that the degree of the palette chord that stood here is not carried over to
        // the preset's chord.
        slot.diatonic = false;
        slot.scaleDegree = -1;
        savedSlots[i] = cell.saved;
        lockedSlots[i] = cell.locked;
        // A rootless cell still passes on its saved and locked flags above, but has no voicing to
        // restore. For the others the voicing is marked as saved, so the next snapshotPreset
        // copies it into its cell again.
        if (! cell.root.empty())
        {
            voicings[i] = { cell.rotation, cell.base_octave, cell.voicing_idx, true };
            guitarPicks[i] = { cell.voicing_idx, true };
        }
    }

    // Runs once all slots hold their final chords, and before the views below are refreshed.
    recomputeAnalysis();
    refreshMarkers();
    // The rebuild showed its own chord of the selected key; the card shows the preset's.
    if (isValidSlot (selectedSlot))
        selectSlot (selectedSlot);
    refreshPianoHighlights();
    refreshSuggestions();
    repaint();
}

//==============================================================================
void ProgressionPane::loadSelectedPreset()
{
    if (selectedPresetIndex < 0 || selectedPresetIndex >= (int) presets.size())
        return;

    // A copy, because the menu's answer may come after the list has been reloaded, and because
    // transposing must not alter the stored preset.
    auto preset = presets[(size_t) selectedPresetIndex];
    const auto currentKey = toolbar.getKeyName().toStdString();

    // A factory preset is written for any key: it always lands in ours.
    if (selectedPresetIndex < getFactoryPresetCount())
    {
        applyPreset (adaptFactoryPresetToKey (preset, currentKey, toolbar.getScaleName().toStdString(),
                                              toolbar.isSevenths(), toolbar.getAccidentalName()));
        return;
    }

    // The keys are compared as text, so "C#" and "Db" count as different and the question is asked
    // even though the pitch is the same. A preset without a key is applied without asking.
    if (preset.key.empty() || preset.key == currentKey)
    {
        applyPreset (preset);
        return;
    }

    const auto presetKey = fromUtf8 (preset.key);
    MenuRequest menu;
    menu.target = &presetBox;
    menu.entries = { MenuEntry::item (transposeToCurrentKey, "Transpose to current key (" + fromUtf8 (currentKey) + ")"),
                     MenuEntry::item (keepOriginalKey, "Keep original (" + presetKey + ")"),
                     MenuEntry::item (cancelLoad, "Cancel") };

    juce::Component::SafePointer<ProgressionPane> safeThis (this);
    pageDialogs().showMenu (menu, [safeThis, preset, currentKey] (int choice) {
        if (safeThis != nullptr)
            safeThis->loadPresetAfterKeyQuestion (choice, preset, currentKey);
    });
}

// Works on its own copy of the preset and on the key that the menu text named, even if the toolbar
// has changed since. Cancel and any other result do nothing.
void ProgressionPane::loadPresetAfterKeyQuestion (int choice, ProgressionPreset preset, const std::string& currentKey)
{
    if (choice == transposeToCurrentKey)
    {
        // Locked keys stay; the others move (by nothing when only the spelling differs) and
        // are spelled for our key.
        transposeProgressionPreset (preset, semitonesBetweenKeys (preset.key, currentKey), currentKey, preset.scale,
                                    false);
        applyPreset (preset);
    }
    else if (choice == keepOriginalKey)
    {
        applyPreset (preset);
    }
}

//==============================================================================
void ProgressionPane::savePreset (bool askName)
{
    if (! askName && isUserPreset (selectedPresetIndex))
    {
        overwritePreset (fromUtf8 (presets[(size_t) selectedPresetIndex].name), selectedPresetIndex);
        return;
    }

    // A factory preset's name may be offered too; savePresetAs then stores a user preset of that
    // name beside it.
    const auto defaultName = selectedPresetIndex >= 0 && selectedPresetIndex < (int) presets.size()
                                 ? fromUtf8 (presets[(size_t) selectedPresetIndex].name)
                                 : juce::String ("My Progression");

    juce::Component::SafePointer<ProgressionPane> safeThis (this);
    askPresetName (saveTitle, defaultName, [safeThis] (const juce::String& name) {
        if (safeThis != nullptr)
            safeThis->savePresetAs (name);
    });
}

// Calls onName only for result 1 with a name that is not blank after trimming. Otherwise the
// prompt ends with nothing saved and no message.
void ProgressionPane::askPresetName (const juce::String& title, const juce::String& defaultName,
                                     std::function<void (const juce::String&)> onName)
{
    PromptRequest prompt;
    prompt.title = title;
    prompt.message = "Enter a preset name:";
    prompt.icon = DialogIcon::none;
    prompt.fieldId = "name";
    prompt.fieldLabel = "Name:";
    prompt.text = defaultName;
    prompt.buttons = defaultPromptButtons();

    pageDialogs().showPrompt (prompt, [onName = std::move (onName)] (const PromptAnswer& answer) {
        const auto name = answer.text.trim();
        if (answer.result == 1 && name.isNotEmpty() && onName)
            onName (name);
    });
}

// Replaces the user preset at index, or appends when the index is not a user preset's.
void ProgressionPane::overwritePreset (const juce::String& name, int index)
{
    auto snapshot = snapshotPreset (name);
    if (isUserPreset (index))
        presets[(size_t) index] = std::move (snapshot);
    else
        presets.push_back (std::move (snapshot));

    writeUserPresets();
    refreshPresetBox();
}

// Looks for the exact name, case included, among the user presets only and replaces the first
// match; without one the snapshot is appended.
void ProgressionPane::savePresetAs (const juce::String& name)
{
    const auto wanted = name.toStdString();
    for (int i = getFactoryPresetCount(); i < (int) presets.size(); ++i)
        if (presets[(size_t) i].name == wanted)
        {
            presets[(size_t) i] = snapshotPreset (name);
            writeUserPresets();
            refreshPresetBox();
            return;
        }

    presets.push_back (snapshotPreset (name));
    writeUserPresets();
    refreshPresetBox();
}

// Ignores factory presets and an empty selection. The index is used before refreshPresetBox resets
// it to -1.
void ProgressionPane::deleteSelectedPreset()
{
    if (! isUserPreset (selectedPresetIndex))
        return;

    presets.erase (presets.begin() + selectedPresetIndex);
    writeUserPresets();
    refreshPresetBox();
}

// Selects by the factory flag, not by position, and passes the whole user list in one call.
void ProgressionPane::writeUserPresets()
{
    std::vector<ProgressionPreset> user;
    for (const auto& preset : presets)
        if (! preset.factory)
            user.push_back (preset);

    // The musician must not believe the presets are safe when they are not.
    if (! saveUserProgressionPresets (user))
        warnCouldNotSave (saveTitle, getProgressionsFilePath());
}

// Empties the enabled slots and drops the slot selection; the toolbar's key and scale and the
// preset list are not touched.
void ProgressionPane::clearProgression()
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].enabled)
            emptySlot (i);

    recomputeAnalysis();
    selectedSlot = -1;
    details.clearChord (false);
    refreshMarkers();
    refreshPianoHighlights();
    refreshSuggestions();
    repaint();
}

//==============================================================================
void ProgressionPane::showMoreMenu()
{
    // Key and spelling are captured when the menu opens, so the chosen entry means what its label
    // said even if the toolbar changes before the answer.
    const int keyPitchClass = toolbar.getKey();
    const auto accidentalName = toolbar.getAccidentalName();

    std::vector<MenuEntry> keys;
    // Ids run from 1 for pitch class 0 to 12 for pitch class 11, leaving 0 free, as JUCE menus
    // return it when dismissed.
    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        keys.push_back (MenuEntry::item (pitchClass + 1, fromUtf8 (theory::noteName (pitchClass, accidentalName))));

    MenuRequest menu;
    menu.target = &presetButtons[5];
    menu.entries = { MenuEntry::header ("Transpose whole progression"),
                     MenuEntry::submenu ("New key", std::move (keys)),
                     MenuEntry::separator(),
                     MenuEntry::item (moreMenuExport, juce::CharPointer_UTF8 ("Export preset (.qelc)\xe2\x80\xa6")),
                     MenuEntry::item (moreMenuImport, juce::CharPointer_UTF8 ("Import preset (.qelc)\xe2\x80\xa6")) };

    juce::Component::SafePointer<ProgressionPane> safeThis (this);
    pageDialogs().showMenu (menu, [safeThis, keyPitchClass, accidentalName] (int result) {
        if (safeThis != nullptr)
            safeThis->handleMoreMenu (result, keyPitchClass, accidentalName);
    });
}

void ProgressionPane::handleMoreMenu (int result, int keyPitchClass, const std::string& accidentalName)
{
    if (result >= 1 && result <= 12)
    {
        const int target = result - 1;
        const auto targetKey = theory::noteName (target, accidentalName);
        auto working = snapshotPreset ("Working");
        // Brings the distance into 0 to 11, because % keeps the sign of a negative difference.
        // From pitch class 9 to 0: -9 % 12 is -9, plus 12 is 3, so the move is 3 semitones up.
        const int semitones = ((target - keyPitchClass) % 12 + 12) % 12;
        transposeProgressionPreset (working, semitones, targetKey, working.scale, false);
        // The working preset never enters the list; it only lets a transposition take the same
        // path as a load.
        applyPreset (working);
        return;
    }

    juce::Component::SafePointer<ProgressionPane> safeThis (this);
    FileRequest request;
    request.patterns = presetPattern;
    request.useNativeDialog = true;

    if (result == moreMenuExport)
    {
        request.title = exportTitle;
        request.warnAboutOverwriting = true;
        pageDialogs().chooseFileToSave (request, [safeThis] (const juce::File& chosen) {
            if (safeThis != nullptr && chosen != juce::File())
                safeThis->exportPresetTo (chosen);
        });
    }
    else if (result == moreMenuImport)
    {
        request.title = importTitle;
        pageDialogs().chooseFileToOpen (request, [safeThis] (const juce::File& chosen) {
            if (safeThis != nullptr && chosen != juce::File())
                safeThis->importPresetFrom (chosen);
        });
    }
}

void ProgressionPane::exportPresetTo (const juce::File& chosen)
{
    // The name as typed, with ".qelc" when it lacks it, cut to what the file system takes.
    const auto name = chosen.getFileName();
    // The match ignores case and 5 is the length of ".qelc". "Song.QELC" gives the stem "Song" and
    // keeps its own ending, while "Take 1.5" is all stem and becomes "Take 1.5.qelc".
    const bool hasExtension = chosen.hasFileExtension (".qelc");
    const auto stem = hasExtension ? name.dropLastCharacters (5) : name;
    const auto target = platform::siblingFile (chosen, platform::fitFileName (stem, hasExtension ? name.getLastCharacters (5) : ".qelc"));
    if (target == juce::File())
    {
        warnCouldNotSave (exportTitle, chosen);
        return;
    }
    // An unchanged name was already confirmed in the chooser, and a new name replaces nothing.
    // That leaves an altered name that already exists, which needs its own question.
    if (target == chosen || ! target.exists())
    {
        writeExport (target); // the chooser has asked about replacing the name as typed
        return;
    }

    // The chooser only asked about the name as typed.
    AlertRequest question;
    question.title = exportTitle;
    question.message = "\"" + target.getFileName() + "\" already exists. Do you want to replace it?";
    question.icon = DialogIcon::warning;
    question.buttons = { { "Replace", 1, juce::KeyPress (juce::KeyPress::returnKey) },
                         { "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey) } };

    juce::Component::SafePointer<ProgressionPane> safeThis (this);
    pageDialogs().showAlert (question, [safeThis, target] (int answer) {
        if (safeThis != nullptr && answer == 1)
            safeThis->writeExport (target);
    });
}

// The preset inside the file is named "Exported", whatever the file is called.
void ProgressionPane::writeExport (const juce::File& target)
{
    // The folder is the user's own choice; it may not be there yet.
    if (const auto folder = target.getParentDirectory(); ! folder.exists())
        folder.createDirectory();
    // Success says nothing; only a failure is worth interrupting the musician for.
    if (! exportProgressionPreset (snapshotPreset ("Exported"), target))
        warnCouldNotSave (exportTitle, target);
}

// Applies the file's preset in its own key, without the key question and without adding it to the
// list. If the read fails, the pane stays as it was.
void ProgressionPane::importPresetFrom (const juce::File& chosen)
{
    if (! chosen.existsAsFile())
        return;

    ProgressionPreset preset;
    if (importProgressionPreset (chosen, preset))
        applyPreset (preset);
}
} // namespace qel
