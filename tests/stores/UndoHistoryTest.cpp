/*
 * Exercises the undo history: its limit of a hundred entries, the movement of entries between the
 * undo and redo lists, and failing actions. Editor stands in for an owner that changes its value
 * first and records the edit afterwards, so its value shows which actions have run. The last two
 * tests use the history directly, to count calls and to pass empty functions.
 */
#include "stores/UndoHistory.h"

#include <gtest/gtest.h>

#include <memory>

using qel::UndoHistory;

namespace
{
// Mimics the owners: the state is already changed when an edit is recorded, so the
// first call of doAction is absorbed.
struct Editor
{
    UndoHistory history;
    int value = 0;

    void edit (int to)
    {
        const int before = value;
        value = to;
        // Shared, so that copies of the action see one flag: perform uses up the skip, and a later
        // redo applies the value. The actions also hold this, so an Editor must stay where it is
        // while its history is in use.
        auto skipFirst = std::make_shared<bool> (true);
        history.perform ([this, to, skipFirst] {
                             if (*skipFirst)
                                 *skipFirst = false;
                             else
                                 value = to; },
                         [this, before] { value = before; },
                         "Settings edit");
    }
};
} // namespace

TEST (UndoHistory, KeepsTheNewestHundredEdits)
{
    Editor editor;
    for (int i = 1; i <= 101; ++i)
        editor.edit (i);
    EXPECT_EQ (editor.history.undoCount(), 100u);
    // Undoing edits 101 down to 2 uses up the hundred entries and ends at 1.
    for (int i = 101; i >= 2; --i)
    {
        ASSERT_EQ (editor.value, i);
        editor.history.undo();
    }
    EXPECT_EQ (editor.value, 1) << "edit 1 fell out of the history and stays";
    editor.history.undo();
    EXPECT_EQ (editor.value, 1);
    EXPECT_EQ (editor.history.redoCount(), 100u);
}

TEST (UndoHistory, RecordingAfterUndoClearsRedo)
{
    Editor editor;
    editor.edit (1);
    editor.edit (2);
    editor.history.undo();
    EXPECT_EQ (editor.value, 1);
    editor.edit (3);
    EXPECT_FALSE (editor.history.canRedo());
    editor.history.redo();
    EXPECT_EQ (editor.value, 3);
    editor.history.undo();
    // Edit 3 was made on top of 1, so its undo returns to 1 and not to the discarded 2.
    EXPECT_EQ (editor.value, 1);
    editor.history.undo();
    EXPECT_EQ (editor.value, 0);
}

TEST (UndoHistory, RedoAppliesTheEditAgainAndLosesNothingAtTheLimit)
{
    Editor editor;
    editor.edit (5);
    editor.history.undo();
    EXPECT_EQ (editor.value, 0);
    editor.history.redo();
    EXPECT_EQ (editor.value, 5);
    EXPECT_EQ (editor.history.undoCount(), 1u);

    Editor full;
    for (int i = 1; i <= 100; ++i)
        full.edit (i);
    full.history.undo();
    // The redo brings the count from 99 back to 100, so nothing may be dropped; losing edit 1
    // would leave the value at 1.
    full.history.redo();
    EXPECT_EQ (full.history.undoCount(), 100u);
    for (int i = 0; i < 100; ++i)
        full.history.undo();
    EXPECT_EQ (full.value, 0) << "the oldest edit was not dropped by the redo";
}

TEST (UndoHistory, PerformCallsDoOnceAndClearEmptiesBothLists)
{
    UndoHistory history;
    int calls = 0;
    history.perform ([&] { ++calls; }, [] {}, "Palette edit");
    EXPECT_EQ (calls, 1);
    history.perform ([&] { ++calls; }, [] {}, "Palette edit");
    history.undo();
    history.clear();
    EXPECT_FALSE (history.canUndo());
    EXPECT_FALSE (history.canRedo());
    history.undo();
    history.redo();
    // The two performs account for both calls; an entry that outlived clear would make a third on
    // redo.
    EXPECT_EQ (calls, 2);
}

TEST (UndoHistory, EmptyActionsFailWithoutChangingTheLists)
{
    UndoHistory history;
    // The action runs before it is recorded, so an exception from it leaves no entry behind.
    EXPECT_THROW (history.perform (
                      {}, [] {}, "x"),
                  std::bad_function_call);
    EXPECT_FALSE (history.canUndo());

    history.perform ([] {}, {}, "x");
    EXPECT_THROW (history.undo(), std::bad_function_call);
    EXPECT_EQ (history.undoCount(), 1u) << "the entry stays where it was";
    EXPECT_EQ (history.redoCount(), 0u);
}
