/*
 * Two stacks of closures hold the history: undo and redo run an entry's action and then move that
 * entry to the other stack. A new edit empties the redo stack, and pushing past the limit drops
 * the oldest undo entry.
 */
#include "stores/UndoHistory.h"

namespace qel
{
void UndoHistory::perform (std::function<void()> doAction, std::function<void()> undoAction, std::string label)
{
    doAction();
    pushUndo ({ std::move (doAction), std::move (undoAction), std::move (label) });
}

void UndoHistory::pushUndo (UndoEntry entry)
{
    undoList.push_back (std::move (entry));
    if (undoList.size() > maxEntries)
        undoList.pop_front();
    redoList.clear();
}

void UndoHistory::undo()
{
    if (undoList.empty())
        return;
    // A copy, so the action may safely outlive whatever the history does afterwards.
    auto action = undoList.back().undoAction;
    // If the action throws, the move below is skipped and the entry stays undoable.
    action();
    redoList.push_back (std::move (undoList.back()));
    undoList.pop_back();
}

void UndoHistory::redo()
{
    if (redoList.empty())
        return;
    auto action = redoList.back().doAction;
    action();
    undoList.push_back (std::move (redoList.back()));
    redoList.pop_back();
}

void UndoHistory::clear()
{
    undoList.clear();
    redoList.clear();
}
} // namespace qel
