// Editing the palette by hand (copy, paste, tile moves, the key's menu, Clear, Save, Lock,
// Lock All, root and quality) and the undo steps that bursts of edits become.
#include "ProgressionPaneTestSupport.h"

using namespace qel;
using namespace qel::test;

namespace
{
using Probe = ProgressionPaneProbe;
using State = ProgressionPane::PaletteState;

// A click on one of the card's toggles as the button reports it.
void click (juce::Button& toggle)
{
    // The state is flipped first and without a notification, so that the handler called next reads
    // the new state and runs once.
    toggle.setToggleState (! toggle.getToggleState(), juce::dontSendNotification);
    toggle.onClick();
}

// The card's root box: a pitch class, or -1 for nothing chosen.
void chooseRoot (ChordDetails& card, int pitchClass)
{
    // The box's ids are the pitch class plus 2: C (0) is id 2 and A (9) is id 11. -1 selects id 0.
    // The notification is synchronous, so the edit is done when this returns.
    card.getRootSelector().setSelectedId (pitchClass < 0 ? 0 : pitchClass + 2, juce::sendNotificationSync);
}

// Starts each test with triads on the keys of the C major scale, no undo steps and no pending
// edit. Slot 0 is note 60, so slots 0, 2, 4, 5, 7 and 9 hold C, D, E, F, G and A, and slot 1 is
// empty.
class PaletteEdit : public PalettePageTest
{
protected:
    void SetUp() override
    {
        triadsIn (playbackToggle);
        pane->setUndoHistory (&history);
        history.clear();
        // Comes after the palette is filled: it takes the palette as it stands as recorded, so the
        // filling does not become an undo step.
        pane->resetUndoHistory();
    }

    // What the shell does for Ctrl+Z and Ctrl+Y.
    void undo()
    {
        // A pending edit is recorded first. Otherwise the undo would take back the step before it
        // and the newest edit would not be a step of its own.
        if (pane->hasPendingEdit())
            pane->commitPaletteEdit();
        history.undo();
    }

    void redo()
    {
        if (pane->hasPendingEdit())
            pane->commitPaletteEdit();
        history.redo();
    }

    // The 300 ms commit, waited for.
    void settle()
    {
        // Returns at once when nothing is pending, so it can also follow actions that start no
        // commit.
        ASSERT_TRUE (waitFor ([this] { return ! pane->hasPendingEdit(); }));
    }

    // at() throws for an index outside the palette, so a wrong index ends the test and does not
    // read stray memory.
    const PaletteSlot& slot (int index) const { return pane->getSlots().at ((size_t) index); }
    bool saved (int index) const { return pane->getSavedSlots().at ((size_t) index); }
    bool locked (int index) const { return pane->getLockedSlots().at ((size_t) index); }

    UndoHistory history;
};

//==============================================================================
TEST_F (PaletteEdit, ATileDraggedOntoAnEmptyKeyTakesItsChordMarksAndVoicing)
{
    // With false the key is selected but not sounded, which the empty log at the end confirms.
    pane->playSlot (2, false);
    auto& card = pane->getChordDetails();
    // An inversion other than the default lets the checks below tell a moved voicing from a fresh
    // one.
    card.stepInversion (1, true);
    click (card.getLockToggle());
    const auto voicing = pane->getVoicings()[2];
    // Lock was the only toggle clicked, yet the voicing is saved too, since locking also saves.
    ASSERT_TRUE (voicing.saved && locked (2));

    // The piano speaks in note numbers: 62 is slot 2 and 61 is slot 1.
    pane->getPiano().onTileMoved (62, 61);
    EXPECT_EQ (slot (1).rootName, "D");
    EXPECT_EQ (slot (1).scaleDegree, 1);
    EXPECT_TRUE (locked (1) && saved (1));
    EXPECT_EQ (pane->getVoicings()[1], voicing);
    EXPECT_TRUE (slot (2).rootName.empty());
    EXPECT_FALSE (locked (2) || saved (2));
    EXPECT_EQ (pane->getSelectedSlot(), 1) << "the selection follows the chord";
    EXPECT_EQ (card.getRoot(), "D");
    EXPECT_EQ (card.getVoicingState().inversion, voicing.inversion);

    // A filled key onto a filled one: they exchange.
    pane->moveSlot (1, 0);
    EXPECT_EQ (slot (0).rootName, "D");
    EXPECT_EQ (slot (1).rootName, "C");
    EXPECT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_EQ (log.joined(), "") << "nothing plays";
}

TEST_F (PaletteEdit, MovesThatDoNothing)
{
    const auto before = pane->buildPaletteState();
    // Disabled directly through the probe, so that no edit is recorded.
    Probe::slots (*pane)[9].enabled = false;
    // In order: from an empty key, onto itself, from below the range, to 17 just past the last
    // slot 16, onto the disabled key and from it.
    const std::pair<int, int> moves[] = { { 1, 0 }, { 0, 0 }, { -1, 2 }, { 0, 17 }, { 0, 9 }, { 9, 0 } };
    for (const auto& [from, to] : moves)
        pane->moveSlot (from, to);
    // Enabled again before comparing, because the state to compare with was taken while the key
    // was enabled.
    Probe::slots (*pane)[9].enabled = true;
    EXPECT_TRUE (pane->buildPaletteState().equalsIgnoringSelection (before));
}

TEST_F (PaletteEdit, MovingTheSoundingChordAwayFromTheSelectedKeyStopsIt)
{
    // The selection sits on the empty key a chord is moved from under it: it ends up empty.
    pane->playSlot (1, false);
    // Note 64 sounds the E of slot 4. The next line selects the empty slot 1 again while that
    // chord is still held.
    pane->noteOn (64);
    pane->playSlot (1, false);
    log.clear();
    // Selection and chord change places: the chord goes to slot 1 and the selection to slot 4. An
    // empty key cannot stay selected here, so the sound is released and the selection becomes -1.
    pane->moveSlot (4, 1);
    EXPECT_EQ (slot (1).rootName, "E");
    EXPECT_TRUE (slot (4).rootName.empty()) << "the selection moved to the source, now empty";
    EXPECT_EQ (log.joined(), "release");
    EXPECT_EQ (pane->getSelectedSlot(), -1);
    EXPECT_TRUE (pane->getChordDetails().isEmpty());
}

TEST_F (PaletteEdit, PasteReplacesALockedKeyLockIncluded)
{
    pane->copySlot (1); // empty: nothing taken
    EXPECT_FALSE (pane->getClipboard().has_value());
    // With an empty clipboard the paste leaves the target alone.
    pane->pasteSlot (3);
    EXPECT_TRUE (slot (3).rootName.empty());

    // The marks are set on the target directly, so the checks below can tell whether the paste
    // overwrote them.
    Probe::lockedSlots (*pane)[4] = true;
    Probe::savedSlots (*pane)[4] = true;
    Probe::slots (*pane)[0].functionLabel = "T";
    pane->copySlot (0);
    // A third key is selected, neither source nor target, so any move of the selection would show.
    pane->playSlot (7, false);
    pane->pasteSlot (4);
    EXPECT_EQ (slot (4).rootName, "C");
    EXPECT_EQ (slot (4).functionLabel, "T");
    EXPECT_EQ (slot (4).scaleDegree, 0);
    // The lock does not protect the key against a paste. Both marks are replaced by those of slot
    // 0, which had none.
    EXPECT_FALSE (locked (4)) << "the lock of the copied key came with it";
    EXPECT_FALSE (saved (4));
    EXPECT_EQ (pane->getSelectedSlot(), 7) << "the selection stays";

    Probe::slots (*pane)[5].enabled = false;
    pane->pasteSlot (5);
    EXPECT_EQ (slot (5).rootName, "F") << "a key that is not enabled takes nothing";
    EXPECT_EQ (log.joined(), "");
}

TEST_F (PaletteEdit, TheKeysMenuCopiesPastesAndClears)
{
    auto& piano = pane->getPiano();
    // No answer is queued, so the menu stays open and its entries can be examined.
    piano.onKeyRightClicked (61, "C#4");
    ASSERT_EQ (dialogs.getWaitingCount(), 1);
    // A reference into the list of requests, so it is used just up to the next menu, which adds to
    // that list.
    const auto& menu = dialogs.asked.back().menu;
    EXPECT_EQ (ScriptedPageDialogs::describe (menu.entries), juce::StringArray ({ "2 Copy", "3 Paste", "-", "1 Clear" }));
    EXPECT_FALSE (menu.entries[0].enabled) << "an empty key has nothing to copy";
    EXPECT_FALSE (menu.entries[1].enabled) << "the clipboard is empty";
    EXPECT_TRUE (menu.entries[3].enabled);
    EXPECT_EQ (menu.target, nullptr) << "at the mouse position";
    dialogs.dismiss();

    // The ids are 1 for Clear, 2 for Copy and 3 for Paste, which is not their order in the menu.
    dialogs.queueChoice (2);
    piano.onKeyRightClicked (67, "G4");
    // The queued choice arrives through the message loop, so the copy is done after this and not
    // before.
    pump (20);
    ASSERT_TRUE (pane->getClipboard().has_value());
    EXPECT_EQ (pane->getClipboard()->root, "G");

    dialogs.queueChoice (3);
    piano.onKeyRightClicked (61, "C#4");
    pump (20);
    // The same key's Paste entry was disabled above and is enabled now that the clipboard holds G.
    EXPECT_TRUE (dialogs.asked.back().menu.entries[1].enabled);
    EXPECT_EQ (slot (1).rootName, "G");

    dialogs.queueChoice (1);
    piano.onKeyRightClicked (67, "G4");
    pump (20);
    EXPECT_TRUE (slot (7).rootName.empty());

    dialogs.queueDismissal();
    piano.onKeyRightClicked (61, "C#4");
    pump (20);
    EXPECT_EQ (slot (1).rootName, "G") << "dismissing does nothing";
}

TEST_F (PaletteEdit, ClearingTheSelectedLockedKeyEmptiesItAndStopsTheSound)
{
    pane->playSlot (4, false);
    click (pane->getChordDetails().getLockToggle());
    // Gives the key a guitar pick and then a label, so that clearing has something to reset in
    // each of its parts.
    Probe::guitarPicks (*pane)[4] = { 2, true };
    Probe::slots (*pane)[4].functionLabel = "iii";
    // Sounds the chord from the computer keyboard, so that clearing has something to release. The
    // log is emptied afterwards to leave just that release in it.
    press ('d');
    log.clear();

    // The key is locked, and clearing empties it all the same.
    pane->clearSlot (4);
    const auto& cleared = slot (4);
    EXPECT_TRUE (cleared.rootName.empty() && cleared.qualityKey.empty() && cleared.functionLabel.empty());
    EXPECT_FALSE (cleared.diatonic);
    EXPECT_EQ (cleared.scaleDegree, -1);
    EXPECT_FALSE (locked (4) || saved (4));
    // The voicing and the pick are back at their default values, so the next chord on this key
    // inherits nothing.
    EXPECT_EQ (pane->getVoicings()[4], VoicingSlot {});
    EXPECT_EQ (pane->getGuitarPicks()[4], GuitarVoicingPick {});
    EXPECT_EQ (log.joined(), "release");
    EXPECT_EQ (pane->getSelectedSlot(), -1);
    EXPECT_TRUE (pane->getChordDetails().isEmpty());

    // Another key is cleared without touching the sound or the selection.
    pane->playSlot (0, true);
    log.clear();
    pane->clearSlot (7);
    // An index beyond the 17 keys is ignored.
    pane->clearSlot (40);
    EXPECT_EQ (log.joined(), "");
    EXPECT_EQ (pane->getSelectedSlot(), 0);
    EXPECT_TRUE (pane->isSounding());
}

TEST_F (PaletteEdit, SaveAndLockMarkTheSelectedKey)
{
    auto& card = pane->getChordDetails();
    pane->playSlot (2, false);
    // Moves the octave first, so the stored voicing is compared with one that was changed on the
    // card.
    card.stepOctave (1, true);

    click (card.getSaveToggle());
    EXPECT_TRUE (saved (2));
    EXPECT_EQ (pane->getVoicings()[2].octave, card.getVoicingState().octave);
    EXPECT_TRUE (pane->getVoicings()[2].saved);

    // Save off on an unlocked key forgets its voicing.
    click (card.getSaveToggle());
    EXPECT_FALSE (saved (2));
    EXPECT_EQ (pane->getVoicings()[2], VoicingSlot {});

    // Lock saves too; unlocking keeps the saved mark; Save off on a locked key keeps the voicing.
    click (card.getLockToggle());
    EXPECT_TRUE (locked (2) && saved (2));
    const auto kept = pane->getVoicings()[2];
    EXPECT_TRUE (kept.saved);
    click (card.getLockToggle());
    EXPECT_FALSE (locked (2));
    EXPECT_TRUE (saved (2));

    // The lock mark is set directly and taken off again with setAllLocked. The stored voicing must
    // come through unchanged.
    Probe::lockedSlots (*pane)[2] = true;
    pane->setAllLocked (false);
    EXPECT_EQ (pane->getVoicings()[2], kept);

    // The "lock_chord" key does what the Lock toggle does.
    EXPECT_TRUE (press ('c'));
    EXPECT_TRUE (locked (2));
    EXPECT_TRUE (card.isLocked());
    EXPECT_TRUE (press ('c'));
    EXPECT_FALSE (locked (2));
    EXPECT_FALSE (card.isLocked());
    EXPECT_EQ (log.joined(), "");
}

TEST_F (PaletteEdit, LockAllMarksEveryKeyAndUnlockAllKeepsTheSavedMarks)
{
    pane->playSlot (0, false);
    // Calls the card's hook directly, as its Lock All command would.
    pane->getChordDetails().onLockAll (true);
    EXPECT_EQ (pane->getLockedSlots(), std::vector<bool> (17, true)) << "empty keys too";
    EXPECT_EQ (pane->getSavedSlots(), std::vector<bool> (17, true));
    EXPECT_TRUE (pane->getChordDetails().isLocked());
    EXPECT_TRUE (pane->getVoicings()[0].saved) << "the selected key's voicing is stored";

    pane->getChordDetails().onLockAll (false);
    EXPECT_EQ (pane->getLockedSlots(), std::vector<bool> (17, false));
    // Locking saved all 17 keys, and unlocking does not take that back.
    EXPECT_EQ (pane->getSavedSlots(), std::vector<bool> (17, true));
    EXPECT_FALSE (pane->getChordDetails().isLocked());
}

TEST_F (PaletteEdit, RootAndQualityEditsOnTheCard)
{
    auto& card = pane->getChordDetails();
    Probe::slots (*pane)[4].functionLabel = "iii";
    pane->playSlot (4, false);

    // A new root keeps the key's degree; the label goes.
    chooseRoot (card, 9);
    EXPECT_EQ (slot (4).rootName, "A");
    EXPECT_EQ (slot (4).qualityKey, "m");
    EXPECT_TRUE (slot (4).diatonic);
    EXPECT_EQ (slot (4).scaleDegree, 2);
    EXPECT_TRUE (slot (4).functionLabel.empty());
    EXPECT_FALSE (card.getFunctionLabel().has_value());

    card.getQualitySelector().setSelectedId (2, juce::sendNotificationSync); // "M"
    EXPECT_EQ (slot (4).qualityKey, "M");

    // An empty root makes the key custom.
    chooseRoot (card, -1);
    EXPECT_TRUE (slot (4).rootName.empty());
    EXPECT_FALSE (slot (4).diatonic);
    EXPECT_EQ (slot (4).scaleDegree, -1);
    // Unlike clearing the key, emptying its root keeps it selected, so another root can be chosen
    // on the card.
    EXPECT_EQ (pane->getSelectedSlot(), 4);
    EXPECT_EQ (log.joined(), "") << "nothing plays";
}

//==============================================================================
TEST_F (PaletteEdit, QuickEditsBecomeOneStep)
{
    pane->playSlot (2, false);
    // The lock, the paste and the clearing below are the three edits. Selecting and copying change
    // nothing that is recorded.
    click (pane->getChordDetails().getLockToggle());
    pane->copySlot (2);
    pane->pasteSlot (1);
    pane->clearSlot (9);
    EXPECT_TRUE (pane->hasPendingEdit());
    // No step exists until the delayed commit runs, which then records the whole burst as one.
    EXPECT_EQ (history.undoCount(), 0u);
    settle();
    EXPECT_EQ (history.undoCount(), 1u);

    // A single undo takes back all three edits: the lock on slot 2, the chord on slot 1 and the
    // clearing of slot 9.
    undo();
    EXPECT_FALSE (locked (2));
    EXPECT_TRUE (slot (1).rootName.empty());
    EXPECT_EQ (slot (9).rootName, "A");
    EXPECT_EQ (history.undoCount(), 0u);
    EXPECT_EQ (history.redoCount(), 1u);
}

TEST_F (PaletteEdit, AnUndoRightAfterAnEditFirstRecordsIt)
{
    // These two clearings are committed together as the first step, the one that must survive the
    // undo below.
    pane->clearSlot (0);
    pane->clearSlot (2);
    settle();
    pane->clearSlot (4);
    ASSERT_TRUE (pane->hasPendingEdit());
    // The helper commits the pending clearing as a second step and then undoes it, which leaves
    // one step to undo and one to redo.
    undo();
    EXPECT_EQ (slot (4).rootName, "E") << "the last edit is undone";
    EXPECT_TRUE (slot (2).rootName.empty()) << "the edit before stays";
    EXPECT_EQ (history.undoCount(), 1u);
    EXPECT_EQ (history.redoCount(), 1u);
    EXPECT_FALSE (pane->hasPendingEdit());
}

TEST_F (PaletteEdit, WhatRecordsAStepAndWhatDoesNot)
{
    struct Case
    {
        const char* name;
        std::function<void (ProgressionPane&)> change;
        // How many steps the change must leave after its commit.
        size_t steps;
    };
    const Case cases[] = {
        { "a selection", [] (ProgressionPane& page) { page.playSlot (5, false); }, 0 },
        { "an inversion on an unmarked key", [] (ProgressionPane& page) { page.getChordDetails().stepInversion (1, true); }, 0 },
        { "a shape pick", [] (ProgressionPane& page) { page.getChordDetails().stepGuitarVoicing (1, true); }, 1 },
        { "an inversion on a saved key",
          [] (ProgressionPane& page) {
              // Marks the key as saved first, so the inversion changes a stored voicing. Both
              // changes fall into one burst and count as one step.
              page.getChordDetails().onSaveChanged (true);
              page.getChordDetails().stepInversion (1, true);
          },
          1 },
        { "playing a key", [] (ProgressionPane& page) { page.noteOn (62); page.noteOff (62); }, 0 },
    };
    for (const auto& c : cases)
    {
        // Starts each case from an empty history, with the palette left by the case before taken
        // as recorded.
        history.clear();
        pane->resetUndoHistory();
        pane->playSlot (0, false);
        // Commits the selection now, so that the measured steps come from the change alone.
        pane->commitPaletteEdit();
        c.change (*pane);
        settle();
        EXPECT_EQ (history.undoCount(), c.steps) << c.name;
    }
}

TEST_F (PaletteEdit, UndoRestoresTheSelectionOfTheLastCommit)
{
    // Selecting alone starts no commit: the last one saw key 0 selected.
    pane->playSlot (5, false);
    // This edit starts a commit. The step it records goes back to the state of the last commit,
    // with its selection, and not to the moment just before the edit.
    pane->clearSlot (2);
    settle();
    undo();
    EXPECT_EQ (pane->getSelectedSlot(), 0);

    // A commit that finds nothing to record still remembers the selection.
    pane->playSlot (7, false);
    // The key is neither saved nor locked, so its inversion adds no step, but the commit it starts
    // remembers slot 7 as selected.
    pane->getChordDetails().stepInversion (1, true);
    settle();
    pane->playSlot (4, false);
    pane->clearSlot (2);
    settle();
    // The undo above left no step, so the single one here is the second clearing of slot 2.
    ASSERT_EQ (history.undoCount(), 1u);
    undo();
    EXPECT_EQ (pane->getSelectedSlot(), 7);
    EXPECT_EQ (pane->getChordDetails().getRoot(), "G");
}

TEST_F (PaletteEdit, UndoingAKeyChangeBringsTheWholePaletteBack)
{
    auto& toolbar = pane->getKeyScaleToolbar();
    auto& card = pane->getChordDetails();
    pane->playSlot (2, false);
    card.stepOctave (-1, true);
    click (card.getLockToggle());
    pane->clearSlot (9);
    settle();
    // Taken after the lock and the clearing are committed, so it is exactly what one undo must
    // bring back.
    const auto before = pane->buildPaletteState();

    // Scale and key change within one burst and are recorded together, which makes two steps with
    // the one before.
    toolbar.setScale ("Dorian", true);
    toolbar.setKey (7, true);
    settle();
    const auto after = pane->buildPaletteState();
    ASSERT_EQ (history.undoCount(), 2u);

    // Makes a chord sound, so that the undo has something to stop.
    press ('a');
    log.clear();
    undo();
    EXPECT_EQ (log.joined(), "release") << "the sounding chord stops";
    EXPECT_EQ (toolbar.getKey(), 0);
    EXPECT_EQ (toolbar.getScaleName(), "Major");
    EXPECT_TRUE (pane->buildPaletteState().equalsIgnoringSelection (before));
    EXPECT_TRUE (locked (2));
    EXPECT_TRUE (slot (9).rootName.empty());
    EXPECT_EQ (pane->getVoicings()[2], before.voicings[2]);
    EXPECT_EQ (history.undoCount(), 1u);
    EXPECT_FALSE (pane->hasPendingEdit());
    // Restoring the palette sets key, scale and slots, which must not be taken for an edit. A
    // forced commit right after it therefore finds nothing to record.
    pane->commitPaletteEdit();
    EXPECT_EQ (history.undoCount(), 1u) << "the undo itself is no edit";

    redo();
    EXPECT_EQ (toolbar.getKey(), 7);
    EXPECT_EQ (toolbar.getScaleName(), "Dorian");
    EXPECT_TRUE (pane->buildPaletteState().equalsIgnoringSelection (after));
    EXPECT_EQ (history.undoCount(), 2u);
    EXPECT_EQ (history.redoCount(), 0u);
    // Waits once more, so that a commit started late by the redo would show up as a third step.
    settle();
    EXPECT_EQ (history.undoCount(), 2u);
}

TEST_F (PaletteEdit, ASettingsEditInBetweenIsUndoneInBetween)
{
    int setting = 0;
    pane->clearSlot (0);
    settle();
    // Another part of the program adds its step to the same history. Steps are undone strictly in
    // reverse order, whoever added them.
    history.perform ([&setting] { setting = 1; }, [&setting] { setting = 0; }, "Settings edit");
    pane->clearSlot (2);
    settle();
    ASSERT_EQ (history.undoCount(), 3u);

    undo();
    EXPECT_EQ (slot (2).rootName, "D");
    EXPECT_EQ (setting, 1);
    undo();
    EXPECT_EQ (setting, 0);
    EXPECT_TRUE (slot (0).rootName.empty());
    undo();
    EXPECT_EQ (slot (0).rootName, "C");
}

TEST_F (PaletteEdit, AStateOfSeventeenKeysComesBackOverAFiveToneScale)
{
    auto& toolbar = pane->getKeyScaleToolbar();
    toolbar.setDiatonicVisible (true);
    // With the diatonic option off, the change to the five-tone scale below leaves the palette
    // without any slots.
    toolbar.setDiatonic (false, true);
    pane->clearSlot (0);
    settle();
    toolbar.setScale ("Pentatonic Major", true);
    settle();
    ASSERT_TRUE (pane->getSlots().empty());

    // The undo has to bring back the scale and all 17 slots although the current palette is empty,
    // so the slot list must grow again.
    undo();
    EXPECT_EQ (toolbar.getScaleName(), "Major");
    ASSERT_EQ (pane->getSlots().size(), 17u);
    EXPECT_TRUE (slot (0).rootName.empty());
    EXPECT_EQ (slot (2).rootName, "D");
}

TEST_F (PaletteEdit, AStateWithTheOtherSpellingAsksTheOwner)
{
    auto& toolbar = pane->getKeyScaleToolbar();
    pane->setAccidentalStyle (KeyScaleToolbar::sharpSpelling);
    settle();
    log.clear();
    undo();
    // The page asks for flats through its hook and leaves its own toolbar alone, since the owner
    // is to apply the spelling.
    EXPECT_EQ (log.joined(), "release | flatsRequested 1");
    EXPECT_EQ (toolbar.getAccidentalStyle(), KeyScaleToolbar::sharpSpelling) << "the owner changes both pages";

    // Without an owner the page's own toolbar takes it.
    pane->onFlatsRequested = nullptr;
    redo();
    undo();
    EXPECT_EQ (toolbar.getAccidentalStyle(), KeyScaleToolbar::flatSpelling);
}

TEST_F (PaletteEdit, WithoutASharedHistoryThePageKeepsItsOwn)
{
    // With null the page switches to a history of its own, so the shared one stays at 0 while the
    // edit is recorded.
    pane->setUndoHistory (nullptr);
    pane->clearSlot (0);
    pane->commitPaletteEdit();
    EXPECT_EQ (history.undoCount(), 0u);
    EXPECT_EQ (pane->getUndoHistory().undoCount(), 1u);
    pane->getUndoHistory().undo();
    EXPECT_EQ (slot (0).rootName, "C");

    pane->clearSlot (2);
    // Resetting while an edit is pending drops that edit: slot 2 stays empty, but no step leads
    // back to its D.
    pane->resetUndoHistory();
    EXPECT_FALSE (pane->hasPendingEdit());
    EXPECT_EQ (pane->getUndoHistory().undoCount(), 0u);
    pane->commitPaletteEdit();
    EXPECT_EQ (pane->getUndoHistory().undoCount(), 0u) << "the palette as it stood was taken as recorded";
}
} // namespace
