/*
 * Keeps edits on two stacks: undoing or redoing moves a step from one to the other, and recording
 * a new edit empties the redo stack.
 */
#include "undo_log.h"

namespace platform_richedit {

void UndoLog::Record(size_t pos, const std::u16string& removed, const std::u16string& inserted, bool typing) {
    redo_.clear();
    if (typing && mayMerge_ && !undo_.empty()) {
        EditStep& last = undo_.back();
        // Only a pure insertion exactly where the run ends extends it: after "ab" typed at 5, the
        // next letter must come at 7.
        if (last.typing && removed.empty() && pos == last.pos + last.inserted.size()) {
            last.inserted += inserted;
            return;
        }
    }
    undo_.push_back(EditStep{pos, removed, inserted, typing});
    if (undo_.size() > kDepth) undo_.pop_front();
    mayMerge_ = typing;
}

bool UndoLog::PopUndo(EditStep* step) {
    if (undo_.empty()) return false;
    *step = undo_.back();
    undo_.pop_back();
    redo_.push_back(*step);
    mayMerge_ = false;
    return true;
}

bool UndoLog::PopRedo(EditStep* step) {
    if (redo_.empty()) return false;
    *step = redo_.back();
    redo_.pop_back();
    undo_.push_back(*step);
    mayMerge_ = false;
    return true;
}

void UndoLog::Clear() {
    undo_.clear();
    redo_.clear();
    mayMerge_ = false;
}

}  // namespace platform_richedit
