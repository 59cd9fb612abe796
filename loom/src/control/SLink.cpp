/*
 * Shows a text that opens its href when clicked, with the mouse reacting to the drawn text and not
 * to the whole control. Each real draw in RenderText records the text's rectangle in textRect_,
 * and the mouse and cursor handlers ask OnText before they act. A click is a press and a release
 * that both fall on the text, and it ends in OpenHref.
 */
#include "control/SLink.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>

#include "SLog.h"
#include "SNamedValueResolve.h"

namespace LOOM {

// Set in the constructor, so an align attribute read later from XML can still replace it.
SLink::SLink() { style_.ApplyAttribute(L"align", L"left", TRUE); }

BOOL SLink::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"link") == 0) || SWindow::IsClassName(name);
}

HRESULT SLink::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"href")) {
        href_ = ResolveStringValue(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

BOOL SLink::LoadXml(pugi::xml_node element) {
    // The base loads first, so that href_ and any text of the element are known before the caption
    // is checked.
    BOOL loaded = SWindow::LoadXml(element);
    // A bare link shows where it leads.
    if (GetWindowText(TRUE).IsEmpty()) SetWindowText(href_);
    return loaded;
}

BOOL SLink::UpdateCursor(POINT point) {
    if (!OnText(point)) return FALSE;
    return SWindow::UpdateCursor(point);
}

void SLink::RenderText(IRenderTarget* target, const wchar_t* text, int length, RECT* rect, UINT format) {
    // A measuring pass draws nothing, so it must leave textRect_ as the last real draw set it.
    if (!(format & DT_CALCRECT)) {
        RECT measured = *rect;
        target->DrawText(text, length, &measured, format | DT_CALCRECT);
        int width = measured.right - measured.left;
        int height = measured.bottom - measured.top;
        textRect_ = *rect;
        // Places the measured width as the draw will: 60 wide, centred in 0 to 200, gives a left
        // edge of 70 and a right edge of 130.
        if (format & DT_CENTER) textRect_.left = rect->left + ((rect->right - rect->left) - width) / 2;
        else if (format & DT_RIGHT) textRect_.left = rect->right - width;
        textRect_.right = textRect_.left + width;
        if (format & DT_VCENTER) textRect_.top = rect->top + ((rect->bottom - rect->top) - height) / 2;
        else if (format & DT_BOTTOM) textRect_.top = rect->bottom - height;
        textRect_.bottom = textRect_.top + height;
    }
    SWindow::RenderText(target, text, length, rect, format);
}

void SLink::OpenHref() {
    if (href_.IsEmpty()) return;
    HWND host = container_ ? container_->GetHostWindow() : nullptr;
    HINSTANCE opened = ShellExecuteW(host, L"open", href_, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32; smaller ones are error codes.
    if (reinterpret_cast<INT_PTR>(opened) <= 32) {
        LOOM_LOG(kLogError, "LOOM::SLink::OpenHref", "the link's target could not be opened (code %d)",
                 static_cast<int>(reinterpret_cast<INT_PTR>(opened)));
    }
}

BOOL SLink::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_LBUTTONDOWN:
        if (OnText(point)) HandleLButtonDown(flags, point);
        break;
    case WM_LBUTTONUP:
        if (OnText(point)) {
            // Read before HandleLButtonUp, which may change the state, so a release without a
            // press here opens nothing.
            BOOL pressed = (state_ & WndState_PushDown) != 0;
            HandleLButtonUp(flags, point);
            if (pressed) OpenHref();
        } else {
            // Released beside the text: no click, and the link does not stay pushed.
            ReleaseCapture();
            if (state_ & WndState_PushDown) ModifyState(0, WndState_PushDown, TRUE);
        }
        break;
    case WM_MOUSEMOVE:
        // Hover starts and ends at the text's edge, even while the mouse stays inside the control.
        if (OnText(point) && !(state_ & WndState_Hover)) HandleMouseHover(flags, point);
        else if (!OnText(point) && (state_ & WndState_Hover)) HandleMouseLeave();
        break;
    case WM_MOUSEHOVER:
        if (OnText(point)) HandleMouseHover(flags, point);
        break;
    default: return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
    msgHandled_ = TRUE;
    result = 0;
    return TRUE;
}

}  // namespace LOOM
