/*
 * A two-state button that flips when the left button is pressed and released over it. The state
 * lives in toggled_, which painting combines with the window's hover and push bits to choose a
 * skin part, or a plain box when there is no skin.
 */
#include "control/SToggle.h"

#include <windowsx.h>

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

SToggle::SToggle() : toggleSkin_(SystemSkin(L"_skin.sys.tree.toggle")) {}

BOOL SToggle::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"toggle") == 0) || SWindow::IsClassName(name);
}

HRESULT SToggle::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"toggled")) {
        toggled_ = ReadControlInt(value);
        // Reports S_FALSE during loading and S_OK for a later change.
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"skin")) {
        ApplySkinAttr(toggleSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SToggle::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (toggleSkin_) toggleSkin_->Colorize(colour);
}

SIZE SToggle::MeasureDesiredSize(const RECT*) { return SkinPartSize(toggleSkin_, kFallbackBoxSize); }

void SToggle::SetToggle(BOOL toggled) {
    toggled_ = toggled ? 1 : 0;
    Invalidate();
}

int SToggle::TogglePart() const {
    // Pushed wins over hover, and the hover bit's own value serves as the part number. The toggled
    // parts follow three places later, so pushed and toggled gives 2 + 3 = 5.
    int part = (state_ & WndState_PushDown) ? 2 : static_cast<int>(state_ & WndState_Hover);
    return toggled_ ? part + 3 : part;
}

void SToggle::Paint(IRenderTarget* target) {
    if (!target) return;
    if (toggleSkin_) {
        toggleSkin_->DrawPart(target, &rect_, TogglePart());
        return;
    }
    // Without a skin: a box, filled when toggled.
    DWORD state = (state_ & ~WndState_Check) | (toggled_ ? WndState_Check : 0);
    // The check bit is taken from toggled_ alone, whatever the window's own state says.
    DrawFallbackBox(target, &rect_, state, false);
}

BOOL SToggle::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_PAINT) {
        msgHandled_ = TRUE;
        result = 0;
        Paint(reinterpret_cast<IRenderTarget*>(wParam));
        return TRUE;
    }
    if (message == WM_LBUTTONUP) {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A release outside the control leaves the state alone. The flip comes before the message
        // goes on to SWindow, so whatever the base class does on the release already finds the new
        // state.
        if ((state_ & WndState_PushDown) && PtInRect(&rect_, point)) {
            toggled_ = !toggled_;
            Invalidate();
        }
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
