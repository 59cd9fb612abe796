// Undo and redo of edits: each step records what one edit replaced; typing at the end of the
// previous typed run extends that step, so one undo takes back a typed word, not a letter.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace platform_richedit {

struct EditStep {
    size_t pos = 0;
    std::u16string removed;
    std::u16string inserted;
    bool typing = false;
};

class UndoLog {
public:
    void Record(size_t pos, const std::u16string& removed, const std::u16string& inserted, bool typing);
    // Ends the current typed run (the caret moved, for one).
    void Break() { mayMerge_ = false; }
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The step to take back (moved to the redo list), or false.
    bool PopUndo(EditStep* step);
    bool PopRedo(EditStep* step);
    void Clear();

private:
    static constexpr size_t kDepth = 100;
    std::deque<EditStep> undo_;
    std::deque<EditStep> redo_;
    bool mayMerge_ = false;
};

}  // namespace platform_richedit
