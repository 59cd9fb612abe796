// A window area that behaves like a title bar for a borderless host: dragging it moves the
// host, double-clicking it maximises or restores the host.
#pragma once

#include "SWindow.h"

namespace LOOM {

class SCaption : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"caption"; }

    SCaption() = default;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"caption"; }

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
