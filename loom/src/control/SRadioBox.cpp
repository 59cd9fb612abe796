/*
 * Shows one choice of a group, where the group is simply the radio boxes under the same parent.
 * Checking a box, by click, focus or attribute, leads to the state change hook, which finds the
 * box checked so far and clears it silently, so one change gives one report. The icon rectangle
 * and the text area are both derived from the client area and the skin's box size, and must agree
 * on the alignment fields.
 */
#include "control/SRadioBox.h"

#include <windowsx.h>

#include <cwchar>

#include "CFocusManager.h"
#include "control/ControlValues.h"

namespace LOOM {

SRadioBox::SRadioBox()
    : skins_(L"_skin.sys.radio", L"_skin.sys.focusradio") {
    SetAttrBit(kAttrFocusable, TRUE);
    style_.ApplyAttribute(L"align", L"left", TRUE);
}

BOOL SRadioBox::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"radio") == 0) || SWindow::IsClassName(name);
}

HRESULT SRadioBox::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    HRESULT skin = skins_.ApplyAttribute(*this, name, value, loading);
    // E_NOTIMPL means the skin set does not know the name. Another answer, a failure included,
    // ends the search here.
    if (skin != E_NOTIMPL) return skin;
    if (AttributeNameIs(name, L"checked")) {
        // While a layout loads, the page is not ready to hear about it.
        bool mute = loading && !eventSet_.IsMuted();
        // Muting only when nobody else has done so keeps the unmute below from lifting a mute set
        // elsewhere.
        if (mute) eventSet_.SetMuted(true);
        SetCheck(std::wcscmp(value, L"0") != 0);
        if (mute) eventSet_.SetMuted(false);
        return S_FALSE;
    }
    static const wchar_t* const kHorz[3] = {L"left", L"center", L"right"};
    static const wchar_t* const kVert[3] = {L"top", L"middle", L"bottom"};
    bool horz = AttributeNameIs(name, L"iconAlign");
    if (horz || AttributeNameIs(name, L"iconValign")) {
        // The index found is stored as the alignment itself, so the order of both keyword tables
        // must match kNear, kCenter and kFar. An unknown word fails and leaves the old alignment.
        int align = KeywordIndex(value, horz ? kHorz : kVert);
        if (align < 0) return E_FAIL;
        (horz ? iconAlign_ : iconValign_) = align;
        return loading ? S_FALSE : S_OK;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SRadioBox::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    skins_.Colorize(colour);
}

void SRadioBox::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    skins_.Rescale(*this, scale);
}

// Returns the first checked radio in child order, which can be this box itself; without a parent
// there is no group and the result is null.
SWindow* SRadioBox::GetCheckedSibling() {
    if (!parent_) return nullptr;
    for (SWindow* child = parent_->GetRelative(GSW_FIRSTCHILD); child; child = child->GetRelative(GSW_NEXTSIBLING)) {
        if (child->IsClassName(L"radio") && child->IsChecked()) return child;
    }
    return nullptr;
}

void SRadioBox::OnStateChanging(DWORD oldState, DWORD newState) {
    // Only the step from unchecked to checked matters. Clearing the previous box is a change the
    // other way, so it ends here and does not start another search.
    if ((oldState & WndState_Check) || !(newState & WndState_Check)) return;
    SWindow* previous = GetCheckedSibling();
    // The new state must not be stored yet at this point: a box already marked could find itself
    // first and leave the old one checked.
    if (!previous || previous == this) return;
    // Only the newly checked box reports the change.
    SEventSet* events = previous->GetEventSet();
    bool wasMuted = events->IsMuted();
    events->SetMuted(true);
    previous->SetCheck(FALSE);
    events->SetMuted(wasMuted);
}

RECT SRadioBox::IconRect() const {
    RECT client = GetClientArea();
    SIZE box = skins_.BoxSize();
    RECT icon{client.left, client.top, client.left + box.cx, client.top + box.cy};
    // In a client area 100 wide, a box of 16 moves right by 42 when centred and by 84 at the far
    // side.
    if (iconAlign_ == kCenter) OffsetRect(&icon, ((client.right - client.left) - box.cx) / 2, 0);
    else if (iconAlign_ == kFar) OffsetRect(&icon, client.right - box.cx - client.left, 0);
    if (iconValign_ == kCenter) OffsetRect(&icon, 0, ((client.bottom - client.top) - box.cy) / 2);
    else if (iconValign_ == kFar) OffsetRect(&icon, 0, client.bottom - box.cy - client.top);
    return icon;
}

RECT SRadioBox::GetTextArea() const {
    RECT area = GetClientArea();
    SIZE box = skins_.BoxSize();
    // Each axis is treated on its own, and a centred icon takes nothing from its axis. A box 16
    // wide at the near side moves the text's left edge by 20, the gap of 4 included.
    if (iconAlign_ == kNear) area.left += box.cx + 4;
    else if (iconAlign_ == kFar) area.right -= box.cx + 4;
    if (iconValign_ == kNear) area.top += box.cy + 4;
    else if (iconValign_ == kFar) area.bottom -= box.cy + 4;
    return area;
}

SIZE SRadioBox::MeasureDesiredSize(const RECT* container) {
    return skins_.BesideBox(SWindow::MeasureDesiredSize(container));
}

void SRadioBox::PaintFocus(IRenderTarget* target) {
    if (skins_.focus && (attrBits_ & kAttrDrawFocusRect) && IsFocusable()) {
        RECT icon = IconRect();
        skins_.focus->DrawPart(target, &icon, 0);
        return;
    }
    SWindow::PaintFocus(target);
}

BOOL SRadioBox::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Taken unless a case below passes the message on to the base table.
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: {
        auto* target = reinterpret_cast<IRenderTarget*>(wParam);
        if (!target) return TRUE;
        RECT icon = IconRect();
        // The box is painted first, so whatever HandlePaint draws lies over it.
        skins_.DrawBox(target, &icon, state_, true);
        HandlePaint(target);
        return TRUE;
    }
    case WM_LBUTTONUP:
        HandleLButtonUp(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // A click never unchecks a radio box. The test also avoids a second SetCheck when gaining
        // focus has already checked it.
        if (!IsChecked()) SetCheck(TRUE);
        return TRUE;
    case WM_SETFOCUS:
        HandleSetFocus();
        // lParam carries the reason for the focus change. Focus that is merely restored must not
        // alter the user's choice, while focus gained otherwise selects the box.
        if (lParam != CFocusManager::kReasonRestore && !IsChecked()) SetCheck(TRUE);
        Invalidate();
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
