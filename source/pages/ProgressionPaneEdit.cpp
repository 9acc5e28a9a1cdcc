/*
 * Edits the palette's keys and turns the edits into undo steps. A key's data lies in parallel
 * arrays under one index, so copy, paste and move carry it as one SlotClipboard record.
 * commitPaletteEdit compares the page with lastCommitted and, if more than the selection differs,
 * hands a before and an after snapshot to the undo history. applyPaletteState puts a snapshot back
 * with applying set, which keeps the restoring from being committed as a new edit.
 */
#include "pages/PageDialogs.h"
#include "pages/ProgressionPane.h"

#include "theme/ProfileScope.h"

#include <memory>

namespace qel
{
namespace
{
constexpr int editCommitDelayMs = 300;

enum SlotMenuItem : int
{
    clearItem = 1,
    copyItem = 2,
    pasteItem = 3
};
} // namespace

//==============================================================================
SlotClipboard ProgressionPane::makeSlotClipboard (int index) const
{
    SlotClipboard record;
    if (! isValidSlot (index))
        return record;

    const auto i = (size_t) index;
    const auto& slot = slots[i];
    record.root = slot.rootName;
    record.quality = slot.qualityKey;
    record.functionLabel = slot.functionLabel;
    record.diatonic = slot.diatonic;
    record.degree = slot.scaleDegree;
    record.saved = i < savedSlots.size() && savedSlots[i];
    record.locked = i < lockedSlots.size() && lockedSlots[i];
    record.voicing = i < voicings.size() ? voicings[i] : VoicingSlot {};
    record.guitarPick = i < guitarPicks.size() ? guitarPicks[i] : GuitarVoicingPick {};
    return record;
}

// The enabled flag and the pitch class are not in the record: they stay with the position on the
// keyboard. Nothing is refreshed here, so moveSlot can write two keys and refresh once; the caller
// must run afterSlotEdit.
void ProgressionPane::writeSlot (int index, const SlotClipboard& record)
{
    if (! isValidSlot (index))
        return;

    const auto i = (size_t) index;
    auto& slot = slots[i];
    slot.rootName = record.root;
    slot.qualityKey = record.quality;
    slot.functionLabel = record.functionLabel;
    slot.diatonic = record.diatonic;
    slot.scaleDegree = record.degree;
    savedSlots[i] = record.saved;
    lockedSlots[i] = record.locked;
    voicings[i] = record.voicing;
    guitarPicks[i] = record.guitarPick;
}

// What every edit of keys ends with: marks, tiles, the card and the piano brought up to date.
void ProgressionPane::afterSlotEdit()
{
    refreshMarkers();
    recomputeAnalysis();
    if (isValidSlot (selectedSlot))
        selectSlot (selectedSlot);
    refreshSuggestions();
    refreshPianoHighlights();
}

void ProgressionPane::copySlot (int index)
{
    // An empty root name marks an empty key; copying one leaves the earlier clipboard contents in
    // place. The index test must stay first, because selectedSlot comes in as -1 when no key is
    // selected.
    if (! isValidSlot (index) || slots[(size_t) index].rootName.empty())
        return;
    clipboard = makeSlotClipboard (index);
}

void ProgressionPane::pasteSlot (int index)
{
    // A locked key is overwritten too: pasting is a deliberate choice of that key.
    if (! clipboard.has_value() || ! isEnabledSlot (index))
        return;
    // The saved and locked flags travel with the record, so pasting a locked chord locks the
    // target. The clipboard keeps its contents for further pastes.
    writeSlot (index, *clipboard);
    afterSlotEdit();
}

void ProgressionPane::moveSlot (int from, int to)
{
    if (from == to || ! isEnabledSlot (from) || ! isEnabledSlot (to) || slots[(size_t) from].rootName.empty())
        return;

    // Both records are taken before either write. Reading the second one after the first write
    // would return the chord just moved, and the displaced chord would be lost.
    const auto moving = makeSlotClipboard (from);
    const auto displaced = makeSlotClipboard (to);
    writeSlot (to, moving);
    writeSlot (from, displaced);

    // The selection follows the chord: moving key 3 to 7 turns a selection of 3 into 7, and one of
    // 7 into 3.
    if (selectedSlot == from)
        selectedSlot = to;
    else if (selectedSlot == to)
        selectedSlot = from;

    // If key 7 was empty and selected when the chord of key 3 arrived, the selection is now on key
    // 3, which is empty, and is dropped. clearChord comes after releaseAll, which can refill the
    // card through endExternalChord.
    if (isValidSlot (selectedSlot) && slots[(size_t) selectedSlot].rootName.empty())
    {
        releaseAll();
        selectedSlot = -1;
        details.clearChord (false);
    }

    afterSlotEdit();
}

// Keeps the enabled flag and the pitch class. There is no range check and no refresh here;
// clearSlot does both.
void ProgressionPane::emptySlot (size_t index)
{
    auto& slot = slots[index];
    slot.rootName.clear();
    slot.qualityKey.clear();
    slot.functionLabel.clear();
    slot.diatonic = false;
    slot.scaleDegree = -1;
    savedSlots[index] = false;
    lockedSlots[index] = false;
    voicings[index] = VoicingSlot {};
    guitarPicks[index] = GuitarVoicingPick {};
}

void ProgressionPane::clearSlot (int index)
{
    if (! isEnabledSlot (index))
        return;

    emptySlot ((size_t) index);

    refreshMarkers();
    recomputeAnalysis();

    if (index == selectedSlot)
    {
        releaseAll();
        selectedSlot = -1;
        details.clearChord (false);
        refreshSuggestions();
    }

    refreshPianoHighlights();
}

void ProgressionPane::slotContextMenu (int index)
{
    if (! isValidSlot (index))
        return;

    MenuRequest menu;
    menu.entries = { MenuEntry::item (copyItem, "Copy", ! slots[(size_t) index].rootName.empty()),
                     MenuEntry::item (pasteItem, "Paste", clipboard.has_value()),
                     MenuEntry::separator(),
                     MenuEntry::item (clearItem, "Clear") };

    // At the mouse position; the answer comes later, when the page may be gone.
    juce::Component::SafePointer<ProgressionPane> safeThis (this);
    pageDialogs().showMenu (menu, [safeThis, index] (int id) {
        if (safeThis == nullptr)
            return;
        // The called methods test the index and the clipboard again, as both may have changed
        // while the menu was open. An id outside the three does nothing.
        switch (id)
        {
            case clearItem: safeThis->clearSlot (index); break;
            case copyItem: safeThis->copySlot (index); break;
            case pasteItem: safeThis->pasteSlot (index); break;
            default: break;
        }
    });
}

//==============================================================================
void ProgressionPane::setSelectedSaved (bool on)
{
    if (! isValidSlot (selectedSlot))
        return;

    const auto i = (size_t) selectedSlot;
    savedSlots[i] = on;
    // Unsaving drops the stored voicing unless the key is locked, since a locked key keeps its
    // voicing as well.
    if (on)
        saveVoicingOfSelected();
    else if (! lockedSlots[i])
        voicings[i] = VoicingSlot {};

    refreshMarkers();
    refreshPianoHighlights();
}

void ProgressionPane::setSelectedLocked (bool on)
{
    if (! isValidSlot (selectedSlot))
        return;

    const auto i = (size_t) selectedSlot;
    lockedSlots[i] = on;
    // Locking also saves the key. Unlocking is not the reverse: the saved flag and the voicing
    // stay.
    if (on)
    {
        savedSlots[i] = true;
        saveVoicingOfSelected();
    }

    refreshMarkers();
    refreshPianoHighlights();
}

void ProgressionPane::setAllLocked (bool lock)
{
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (! slots[i].enabled)
            continue;
        lockedSlots[i] = lock;
        if (lock)
            savedSlots[i] = true;
    }

    if (isValidSlot (selectedSlot))
    {
        details.setLocked (lockedSlots[(size_t) selectedSlot], false);
        if (lock)
            saveVoicingOfSelected();
    }

    refreshMarkers();
    refreshPianoHighlights();
}

void ProgressionPane::setSelectedRootAndQuality (const juce::String& root, const juce::String& quality)
{
    if (! isValidSlot (selectedSlot))
        return;

    auto& slot = slots[(size_t) selectedSlot];
    slot.rootName = root.toStdString();
    slot.qualityKey = quality.toStdString();
    slot.functionLabel.clear();
    details.setFunctionLabel ({});
    // A key emptied by hand is no longer the scale's; a new chord keeps the key's degree.
    if (root.isEmpty())
    {
        slot.diatonic = false;
        slot.scaleDegree = -1;
    }

    recomputeAnalysis();
}

//==============================================================================
void ProgressionPane::rescheduleEditCommit()
{
    // Moves a waiting commit back by the full delay but does not begin one: with a commit pending,
    // calls at 0 and 200 ms lead to a single commit at 500 ms, and so to one undo step.
    if (editTimer.pending && ! applying)
        editTimer.startTimer (editCommitDelayMs);
}

void ProgressionPane::commitPaletteEdit()
{
    QEL_PROFILE_SCOPE ("ProgressionPane::commitPaletteEdit");

    editTimer.stopTimer();
    if (applying)
        return;

    auto now = buildPaletteState();
    if (now.equalsIgnoringSelection (lastCommitted))
    {
        // Nothing a musician would undo; the selection is remembered for the next step's undo.
        lastCommitted.selectedSlot = now.selectedSlot;
        return;
    }

    auto before = std::make_shared<const PaletteState> (std::move (lastCommitted));
    auto after = std::make_shared<const PaletteState> (now);
    lastCommitted = std::move (now);
    // Shared rather than captured by value, so that copies of the function see the same flag: the
    // first run is skipped, and a later redo applies the state.
    auto skipFirst = std::make_shared<bool> (true);

    // The history runs the do function at once; the change is already on the page then.
    getUndoHistory().perform (
        [this, after, skipFirst] {
            if (*skipFirst)
            {
                *skipFirst = false;
                return;
            }
            applyPaletteState (*after);
        },
        [this, before] { applyPaletteState (*before); }, "Palette edit");
}

void ProgressionPane::applyPaletteState (const PaletteState& state)
{
    QEL_PROFILE_SCOPE ("ProgressionPane::applyPaletteState");

    editTimer.stopTimer();
    releaseAll();

    // The former value is put back at the end, so a nested call does not clear the flag while the
    // outer one is still working.
    const bool wasApplying = applying;
    applying = true;

    const auto style = (KeyScaleToolbar::AccidentalStyle) state.accidentalStyle;
    if (style != toolbar.getAccidentalStyle())
    {
        // The shell keeps both pages' spellings equal, so it makes the change.
        if (onFlatsRequested)
            onFlatsRequested (style == KeyScaleToolbar::flatSpelling);
        else
            toolbar.setAccidentalStyle (style, true);
    }

    mapAsCScale = state.mapAsCScale;
    mapAsCScaleSwitch.setToggleState (mapAsCScale, juce::dontSendNotification);

    // Compared before the setters run, as afterwards the toolbar would match the state. onChange
    // is then called once by hand, so that three changed values cause one rebuild.
    const bool changed = state.key != toolbar.getKey() || state.scale != toolbar.getScaleName()
                         || state.sevenths != toolbar.isSevenths();
    toolbar.setSevenths (state.sevenths, false);
    toolbar.setScale (state.scale, false);
    toolbar.setKey (state.key, false);

    if (changed && toolbar.onChange)
        toolbar.onChange();
    else
        rebuildPalette();

    // Done after the rebuild, which would overwrite the restored keys. If the key count differs,
    // the rebuilt keys stay, because the arrays must match in length.
    if (slots.size() == state.slots.size())
    {
        slots = state.slots;
        voicings = state.voicings;
        guitarPicks = state.guitarPicks;
        savedSlots = state.savedSlots;
        lockedSlots = state.lockedSlots;
    }
    voicingsByContext = state.voicingsByContext;
    guitarPicksByContext = state.guitarPicksByContext;
    keyContext = makeKeyContext();

    std::vector<int> disabled;
    for (size_t i = 0; i < slots.size(); ++i)
        if (! slots[i].enabled)
            disabled.push_back (firstNote + (int) i);
    piano.setPaletteKeys (disabled);

    selectedSlot = -1;
    details.clearChord (false);
    if (isEnabledSlot (state.selectedSlot))
    {
        selectedSlot = state.selectedSlot;
        selectSlot (selectedSlot);
    }

    recomputeAnalysis();
    refreshKeyHints();
    refreshMarkers();
    refreshPianoHighlights();
    refreshSuggestions();
    repaint();

    applying = wasApplying;
    // The refreshes above may have started the timer again. lastCommitted is built from the page,
    // not copied from state, so the next comparison starts from what was really restored.
    editTimer.stopTimer();
    lastCommitted = buildPaletteState();
}

void ProgressionPane::resetUndoHistory()
{
    // The page as it stands becomes the baseline for the next commit, and a waiting one is
    // dropped.
    editTimer.stopTimer();
    ownHistory.clear();
    lastCommitted = buildPaletteState();
}
} // namespace qel
