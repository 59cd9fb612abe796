/*
 * Moves keyboard focus among the windows under one root and hands the remaining keys to
 * accelerator targets. HandleNavigationKey receives the keys: Tab goes through StepFocus to a
 * FocusSearch walk, arrows within a sibling group go to MoveInGroup, and others go to
 * DispatchAccelerator. Both kinds of navigation end in MoveFocusTo, which sends WM_KILLFOCUS
 * before WM_SETFOCUS. Focus is kept as a handle and looked up again for each use. Between
 * SaveFocus and RestoreSavedFocus, saved_ is nonzero and moves are recorded there instead of being
 * carried out.
 */
#include "CFocusManager.h"

#include <memory>
#include <vector>

#include "SWindow.h"

namespace LOOM {

namespace {

bool KeyDown(int vKey) { return GetKeyState(vKey) < 0; }

SWindow* Lookup(SWND handle) {
    SWindowMgr* mgr = SWindowMgr::GetSingletonPtr();
    // kSavedNothing is a marker stored in saved_, not a window, so it must not reach the window
    // manager.
    return mgr && handle != 0 && handle != CFocusManager::kSavedNothing ? mgr->LookupWindow(handle) : nullptr;
}

// One search for the next window to focus, in pre-order or its exact reverse.
class FocusSearch {
public:
    FocusSearch(SWindow* root, BOOL allowWrap) : root_(root), wrap_(allowWrap) {}

    SWindow* Find(SWindow* start, BOOL reverse) {
        // Remembering the group of the starting window lets Accept skip its other members.
        group_ = start && start->GroupsSiblings() ? start->GetParent() : nullptr;
        SWindow* found = reverse ? FindBackward(start) : FindForward(start);
        if (!found && wrap_ && start) {
            // The second pass starts from the end of the tree with no group to skip, so it can
            // come back to the starting group or to the start itself. Clearing wrap_ limits a
            // search object to one wrap.
            wrap_ = FALSE;
            group_ = nullptr;
            found = reverse ? FindBackward(nullptr) : FindForward(nullptr);
        }
        return found;
    }

private:
    static BOOL Focusable(SWindow* w) {
        return w && w->IsFocusable() && w->IsVisible(TRUE) && !w->IsDisabled(TRUE);
    }

    // The window the search stops at, or null when w is not one.
    SWindow* Accept(SWindow* w) const {
        if (w == root_ || !Focusable(w)) return nullptr;
        if (!w->GroupsSiblings()) return w;
        // Tab leaves a group instead of visiting its other members.
        if (group_ && w->GetParent() == group_) return nullptr;
        // A group is entered at its checked member, whichever member the walk met first; with none
        // checked, the one met is taken.
        SWindow* chosen = w->GetCheckedSibling();
        if (!chosen) chosen = w;
        return Focusable(chosen) ? chosen : nullptr;
    }

    SWindow* NextInPreOrder(SWindow* w) const {
        if (SWindow* child = w->GetRelative(GSW_FIRSTCHILD)) return child;
        // Climbs until an ancestor has a next sibling, stopping at root_ so that the walk stays in
        // its subtree. With root holding A (A1, A2) and B, the walk from A2 climbs to A and
        // returns B.
        for (; w && w != root_; w = w->GetParent()) {
            if (SWindow* next = w->GetRelative(GSW_NEXTSIBLING)) return next;
        }
        return nullptr;
    }

    static SWindow* DeepestLast(SWindow* w) {
        while (SWindow* last = w->GetRelative(GSW_LASTCHILD)) w = last;
        return w;
    }

    SWindow* PrevInPreOrder(SWindow* w) const {
        if (w == root_) return nullptr;
        // The exact reverse of the forward step: before B comes the last descendant of A, which is
        // A2, not A itself.
        if (SWindow* prev = w->GetRelative(GSW_PREVSIBLING)) return DeepestLast(prev);
        SWindow* parent = w->GetParent();
        return parent == root_ ? nullptr : parent;
    }

    SWindow* FindForward(SWindow* start) const {
        SWindow* w = start ? NextInPreOrder(start) : root_->GetRelative(GSW_FIRSTCHILD);
        for (; w; w = NextInPreOrder(w)) {
            if (SWindow* hit = Accept(w)) return hit;
        }
        return nullptr;
    }

    SWindow* FindBackward(SWindow* start) const {
        SWindow* w;
        if (!start) {
            // Without the child test, DeepestLast would return the root itself for an empty tree.
            w = root_->GetRelative(GSW_FIRSTCHILD) ? DeepestLast(root_) : nullptr;
        } else if (!Focusable(start) && start->GetRelative(GSW_LASTCHILD)) {
            // A start that cannot take focus but has children counts as a container, so its own
            // descendants are tried before whatever precedes it.
            w = DeepestLast(start);
        } else {
            w = PrevInPreOrder(start);
        }
        for (; w; w = PrevInPreOrder(w)) {
            if (SWindow* hit = Accept(w)) return hit;
        }
        return nullptr;
    }

    SWindow* root_;
    BOOL wrap_;
    SWindow* group_ = nullptr;
};

}  // namespace

CFocusManager::CFocusManager(SWindow* root) : root_(root) {}

CFocusManager::~CFocusManager() = default;

void CFocusManager::MoveFocusTo(SWND window, FocusChangeReason reason) {
    if (window == focused_) return;
    if (saved_ != 0) {
        // Applied when the focus is restored.
        saved_ = window ? window : kSavedNothing;
        return;
    }
    // The previous value is put back at the end, so a nested call made from a message handler does
    // not clear the flag for the outer one.
    const BOOL wasChanging = changing_;
    changing_ = TRUE;
    reason_ = reason;
    const SWND old = focused_;
    // Cleared before the message goes out, so that a WM_KILLFOCUS handler no longer sees the old
    // window as focused.
    focused_ = 0;
    if (SWindow* oldWindow = Lookup(old)) oldWindow->SendSwndMessage(WM_KILLFOCUS, window, 0);
    SWindow* newWindow = Lookup(window);
    // A target that is missing, disabled or not focusable leaves nothing focused, since the old
    // window has already been told.
    if (newWindow && !newWindow->IsDisabled(TRUE) && newWindow->IsFocusable()) {
        focused_ = window;
        newWindow->SendSwndMessage(WM_SETFOCUS, 0, reason);
    }
    changing_ = wasChanging;
}

void CFocusManager::SaveFocus() {
    DropStaleFocus();
    const SWND old = focused_;
    focused_ = 0;
    SWindow* oldWindow = Lookup(old);
    // Even with nothing focused saved_ must be nonzero, because that is how MoveFocusTo knows that
    // focus is saved.
    saved_ = oldWindow ? old : kSavedNothing;
    if (oldWindow) oldWindow->SendSwndMessage(WM_KILLFOCUS, 0, 0);
}

void CFocusManager::RestoreSavedFocus() {
    const SWND saved = saved_;
    // Cleared before WM_SETFOCUS is sent, so that a handler moving the focus again takes effect at
    // once.
    saved_ = 0;
    SWindow* w = Lookup(saved);
    if (w && !w->IsDisabled(TRUE) && w->IsVisible(TRUE)) {
        focused_ = saved;
        reason_ = kReasonRestore;
        w->SendSwndMessage(WM_SETFOCUS, 0, kReasonRestore);
    }
}

void CFocusManager::DropStaleFocus() {
    SWindow* w = Lookup(focused_);
    // Also covers a window that has moved to another root; no WM_KILLFOCUS is sent here.
    if (!w || w->GetRoot() != root_) focused_ = 0;
}

BOOL CFocusManager::HandleNavigationKey(UINT vKey) {
    SWindow* focused = Lookup(focused_);
    // Ctrl+Tab, and Tab on a window asking for DLGC_WANTTAB, fall through to the accelerators.
    if (vKey == VK_TAB && !KeyDown(VK_CONTROL) && (!focused || !(focused->GetWantedKeys() & DLGC_WANTTAB))) {
        StepFocus(KeyDown(VK_SHIFT));
        return TRUE;
    }
    if (focused && focused->GroupsSiblings()) {
        if (vKey == VK_LEFT || vKey == VK_UP) return MoveInGroup(focused, FALSE);
        if (vKey == VK_RIGHT || vKey == VK_DOWN) return MoveInGroup(focused, TRUE);
    }
    return DispatchAccelerator(CAccelerator(vKey, KeyDown(VK_CONTROL), KeyDown(VK_MENU), KeyDown(VK_SHIFT)));
}

BOOL CFocusManager::MoveInGroup(SWindow* focused, BOOL next) {
    SWindow* parent = focused->GetParent();
    const int step = next ? GSW_NEXTSIBLING : GSW_PREVSIBLING;
    SWindow* w = focused->GetRelative(step);
    for (BOOL wrapped = FALSE;;) {
        if (!w) {
            // Stops at the second run off the end, so the loop finishes even if the walk never
            // meets the focused window.
            if (wrapped || !parent) break;
            wrapped = TRUE;
            w = parent->GetRelative(next ? GSW_FIRSTCHILD : GSW_LASTCHILD);
            continue;
        }
        if (w == focused) break;
        if (w->GroupsSiblings()) {
            MoveFocusTo(w->GetHandle(), kReasonNavigation);
            break;
        }
        w = w->GetRelative(step);
    }
    // Arrow keys are consumed inside a group even when there is no other member to move to.
    return TRUE;
}

void CFocusManager::StepFocus(BOOL reverse) {
    DropStaleFocus();
    FocusSearch search(root_, TRUE);
    if (SWindow* next = search.Find(Lookup(focused_), reverse)) MoveFocusTo(next->GetHandle(), kReasonNavigation);
}

BOOL CFocusManager::DispatchAccelerator(const CAccelerator& accelerator) {
    auto* node = accelerators_.Lookup(accelerator.GetAcc());
    if (!node || !node->value_) return FALSE;
    // A target may remove itself or others while handling the key.
    std::vector<IAcceleratorTarget*> targets;
    for (auto* t = node->value_->GetHeadNode(); t; t = TargetList::Next(t)) targets.push_back(t->data_);
    CAccelerator key(accelerator.GetAcc());
    for (IAcceleratorTarget* target : targets) {
        // Targets are asked newest first, as AddAccelerator inserts at the head, and the first to
        // return TRUE ends the dispatch.
        if (target->HandleAccelerator(key)) return TRUE;
    }
    return FALSE;
}

void CFocusManager::AddAccelerator(const CAccelerator& accelerator, IAcceleratorTarget* target) {
    std::unique_ptr<TargetList>& list = accelerators_.ValueAt(accelerator.GetAcc());
    if (!list) list = std::make_unique<TargetList>(10);
    list->AddHead(target);
}

BOOL CFocusManager::RemoveAccelerator(const CAccelerator& accelerator, IAcceleratorTarget* target) {
    auto* node = accelerators_.Lookup(accelerator.GetAcc());
    if (!node || !node->value_) return FALSE;
    auto* found = node->value_->Find(target);
    if (!found) return FALSE;
    // Takes out one entry, so a target added twice for a key stays registered once. The list
    // remains when empty, and dispatch then returns FALSE.
    node->value_->RemoveAt(found);
    return TRUE;
}

void CFocusManager::RemoveTarget(IAcceleratorTarget* target) {
    for (auto* node = accelerators_.FirstNode(); node; node = accelerators_.NextNode(node)) {
        TargetList* list = node->value_.get();
        while (auto* found = list->Find(target)) list->RemoveAt(found);
    }
}

}  // namespace LOOM
