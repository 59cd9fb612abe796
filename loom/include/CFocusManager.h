// Keeps the keyboard focus of one window tree: saves it while the host is inactive, moves it
// with Tab, Shift+Tab and the arrow keys inside radio groups, and hands other keys to the
// accelerator targets registered for them.
#pragma once

#include <windows.h>

#include <memory>

#include "CAccelerator.h"
#include "SHashMap.h"
#include "SLinkedList.h"
#include "SWindowMgr.h"

namespace LOOM {

class SWindow;

class CFocusManager : public IAcceleratorMgr {
public:
    enum FocusChangeReason { kReasonDirect = 0, kReasonNavigation = 1, kReasonRestore = 2 };
    // Saved while nothing had the focus.
    static constexpr SWND kSavedNothing = static_cast<SWND>(-1);

    explicit CFocusManager(SWindow* root);
    ~CFocusManager();

    CFocusManager(const CFocusManager&) = delete;
    CFocusManager& operator=(const CFocusManager&) = delete;

    SWND GetFocusedHwnd() const { return focused_; }
    SWND GetSavedHwnd() const { return saved_; }
    FocusChangeReason GetLastReason() const { return reason_; }
    BOOL IsChangingFocus() const { return changing_; }

    void MoveFocusTo(SWND window, FocusChangeReason reason = kReasonDirect);
    void SaveFocus();
    void RestoreSavedFocus();
    void DropStaleFocus();
    // TRUE when the key was used for navigation or an accelerator.
    BOOL HandleNavigationKey(UINT vKey);
    void StepFocus(BOOL reverse);
    BOOL DispatchAccelerator(const CAccelerator& accelerator);

    // IAcceleratorMgr.
    void AddAccelerator(const CAccelerator& accelerator, IAcceleratorTarget* target) override;
    BOOL RemoveAccelerator(const CAccelerator& accelerator, IAcceleratorTarget* target) override;
    void RemoveTarget(IAcceleratorTarget* target) override;

private:
    using TargetList = SLinkedList<IAcceleratorTarget*>;

    BOOL MoveInGroup(SWindow* focused, BOOL next);

    SWND focused_ = 0;
    SWND saved_ = 0;
    BOOL changing_ = FALSE;
    FocusChangeReason reason_ = kReasonDirect;
    SWindow* root_;
    SHashMap<DWORD, std::unique_ptr<TargetList>> accelerators_;
};

}  // namespace LOOM
