// A window area that behaves like a title bar for a borderless host: dragging it moves the
// host, double-clicking it maximises or restores the host.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SCaption : public SWindow {
    LOOM_CLASS_NAME(SCaption, SWindow, L"caption", kObjectKindWindow)

public:
    SCaption() = default;

    BOOL IsMovePending() const { return movePending_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void HandleLButtonDown(WPARAM wParam, LPARAM lParam);
    void HandleLButtonDblClk();
    void HandleMouseMove();
    HWND Host() const;

    BOOL movePending_ = FALSE;
};

}  // namespace LOOM
