#pragma once

#include <deque>
#include <functional>
#include <string>

namespace qel
{
struct UndoEntry
{
    std::function<void()> doAction;
    std::function<void()> undoAction;
    std::string label;
};

// Undo and redo of recorded edits, the newest 100 kept. Message thread only.
class UndoHistory
{
public:
    static constexpr std::size_t maxEntries = 100;

    // Calls doAction once now, then records the edit. An empty doAction throws
    // std::bad_function_call before anything is recorded.
    void perform (std::function<void()> doAction, std::function<void()> undoAction, std::string label);

    // Reverts the newest edit; the entry moves to the redo list after its action ran.
    void undo();
    // Applies the most recently undone edit again.
    void redo();
    void clear();

    bool canUndo() const noexcept { return ! undoList.empty(); }
    bool canRedo() const noexcept { return ! redoList.empty(); }
    std::size_t undoCount() const noexcept { return undoList.size(); }
    std::size_t redoCount() const noexcept { return redoList.size(); }

private:
    void pushUndo (UndoEntry entry);

    std::deque<UndoEntry> undoList; // newest last
    std::deque<UndoEntry> redoList; // most recently undone last
};
} // namespace qel
