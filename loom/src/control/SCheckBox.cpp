/*
 * Draws a check box with its text and toggles it by mouse or space bar. BoxSize drives the layout:
 * the box sits at the left edge, and the text area and the desired size both make room for it. The
 * checked state lives in the window state bits, from which painting picks the skin part.
 */
#include "control/SCheckBox.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

SCheckBox::SCheckBox()
    : boxSkin_(SystemSkin(L"_skin.sys.checkbox")), focusSkin_(SystemSkin(L"_skin.sys.focuscheckbox")) {
    SetAttrBit(kAttrFocusable, TRUE);
    style_.ApplyAttribute(L"align", L"left", TRUE);
}

BOOL SCheckBox::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"check") == 0) || SWindow::IsClassName(name);
}

HRESULT SCheckBox::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"skin")) {
        ApplySkinAttr(boxSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"focusSkin")) {
        ApplySkinAttr(focusSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    if (AttributeNameIs(name, L"checked")) {
        // Any text other than exactly "0" checks the box.
        SetCheck(std::wcscmp(value, L"0") != 0);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SCheckBox::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (focusSkin_) focusSkin_->Colorize(colour);
    if (boxSkin_) boxSkin_->Colorize(colour);
}

void SCheckBox::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    RescaleSkin(boxSkin_, scale);
    RescaleSkin(focusSkin_, scale);
}

SIZE SCheckBox::BoxSize() const { return SkinPartSize(boxSkin_, kFallbackBoxSize); }

RECT SCheckBox::BoxRect() const {
    RECT client = GetClientArea();
    SIZE box = BoxSize();
    // Centres the box vertically: a box 15 high in a client area 30 high starts 7 pixels down.
    int top = client.top + ((client.bottom - client.top) - box.cy) / 2;
    return RECT{client.left, top, client.left + box.cx, top + box.cy};
}

RECT SCheckBox::GetTextArea() const {
    RECT area = GetClientArea();
    // The gap of 4 pixels must match the one in MeasureDesiredSize, or the text would get less
    // room than was measured for it.
    area.left += BoxSize().cx + 4;
    return area;
}

SIZE SCheckBox::MeasureDesiredSize(const RECT* container) {
    SIZE size = SWindow::MeasureDesiredSize(container);
    SIZE box = BoxSize();
    size.cx += box.cx + 4;
    // The row is as high as the taller of text and box, so neither is cut off.
    size.cy = std::max(size.cy, box.cy);
    return size;
}

void SCheckBox::PaintFocus(IRenderTarget* target) {
    if (!focusSkin_) {
        SWindow::PaintFocus(target);
        return;
    }
    RECT box = BoxRect();
    // The focus picture covers the box only; without a focus skin the base class draws its own
    // mark.
    focusSkin_->DrawPart(target, &box, 0);
}

BOOL SCheckBox::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Taken unless a case below passes the message on to the base table.
    msgHandled_ = TRUE;
    result = 0;
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_PAINT: {
        auto* target = reinterpret_cast<IRenderTarget*>(wParam);
        if (!target) return TRUE;
        RECT box = BoxRect();
        if (boxSkin_) {
            int part = EightStatePart(state_);
            // A skin with fewer parts than there are states falls back to its first part.
            if (part >= boxSkin_->GetPartCount()) part = 0;
            boxSkin_->DrawPart(target, &box, part);
        } else {
            DrawFallbackBox(target, &box, state_, false);
        }
        HandlePaint(target);
        return TRUE;
    }
    // The second press of a quick double click counts as an ordinary press, so its release toggles
    // the box again.
    case WM_LBUTTONDBLCLK: HandleLButtonDown(static_cast<UINT>(wParam), point); return TRUE;
    case WM_LBUTTONUP:
        // Only a press that began here and ends inside the window toggles. The check is set before
        // HandleLButtonUp, so code run from there already sees the new state.
        if ((state_ & WndState_PushDown) && PtInRect(&rect_, point)) SetCheck(!IsChecked());
        HandleLButtonUp(static_cast<UINT>(wParam), point);
        return TRUE;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE) {
            SetCheck(!IsChecked());
            // Fired after the toggle, so a handler reads the new state.
            FireCommand();
        }
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
