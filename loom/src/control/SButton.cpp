#include "control/SButton.h"

#include <windowsx.h>

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

namespace {
bool IsPushKey(WPARAM key) { return key == VK_SPACE || key == VK_RETURN; }
}  // namespace

SButton::SButton() {
    SetAttrBit(kAttrFocusable, TRUE);
    skin_ = SystemSkin(L"_skin.sys.btn.normal");
}

BOOL SButton::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"button") == 0) || SWindow::IsClassName(name);
}

SIZE SButton::MeasureDesiredSize(const RECT* container) {
    if (skin_) {
        SIZE size = skin_->GetPartSize();
        if (size.cx != 0 && size.cy != 0) return size;
    }
    return SWindow::MeasureDesiredSize(container);
}

void SButton::PaintButton(IRenderTarget* target) {
    // Without a skin a button paints nothing, not even its text.
    if (!target || !skin_) return;
    RECT client = GetClientArea();
    int part = StatePart(state_);
    if (part >= skin_->GetPartCount()) part = 0;
    skin_->DrawPart(target, &client, part);
    SWindow::HandlePaint(target);
}

BOOL SButton::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Taken unless a case below passes the message on to the base table.
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: PaintButton(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_ERASEBKGND: result = 1; return TRUE;
    case WM_LBUTTONDBLCLK: HandleLButtonDown(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return TRUE;
    case WM_KEYDOWN:
        if (!IsPushKey(wParam)) break;
        ModifyState(WndState_PushDown, 0, TRUE);
        return TRUE;
    case WM_KEYUP:
        if (!IsPushKey(wParam)) break;
        if (state_ & WndState_PushDown) {
            ModifyState(0, WndState_PushDown, TRUE);
            FireCommand();
        }
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
