/*
 * Runs a pair of up and down buttons that step a number and write it as text into another window,
 * the buddy. Mouse moves record in activeHalf_ which half the pointer is over; a press steps once
 * in that direction and starts a timer that repeats the step until the button is released. Each
 * step ends in UpdateBuddy(), which lets an event handler change the text before the buddy shows
 * it.
 */
#include "control/SSpinButtonCtrl.h"

#include <windowsx.h>

#include <cwchar>

#include "SNamedValueResolve.h"
#include "SObjectImpl.h"
#include "control/ControlValues.h"

namespace LOOM {

SSpinButtonCtrl::SSpinButtonCtrl()
    : upSkin_(SystemSkin(L"_skin.sys.spin.up")), downSkin_(SystemSkin(L"_skin.sys.spin.down")) {
    eventSet_.RegisterEvent(EventSpinValue2String::EventID, L"on_spin_value2string");
}

BOOL SSpinButtonCtrl::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"spinButton") == 0) || SWindow::IsClassName(name);
}

HRESULT SSpinButtonCtrl::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct IntAttr {
        const wchar_t* name;
        int* slot;
    } ints[] = {{L"max", &max_}, {L"min", &min_}, {L"step", &step_}, {L"circle", &circle_}};
    for (const IntAttr& attr : ints) {
        if (AttributeNameIs(name, attr.name)) {
            *attr.slot = ReadControlInt(value);
            return S_FALSE;
        }
    }
    if (AttributeNameIs(name, L"value")) {
        value_ = static_cast<int>(std::wcstol(value, nullptr, 10));
        // While loading, the buddy is left alone; WM_CREATE sends it the first value.
        if (!loading) UpdateBuddy(FALSE);
        return S_OK;
    }
    if (AttributeNameIs(name, L"buddy")) {
        buddyName_ = ResolveStringValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"upskin")) {
        ApplySkinAttr(upSkin_, value);
        return S_OK;
    }
    if (AttributeNameIs(name, L"downSkin")) {
        ApplySkinAttr(downSkin_, value);
        return S_OK;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SSpinButtonCtrl::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (upSkin_) upSkin_->Colorize(colour);
    if (downSkin_) downSkin_->Colorize(colour);
}

// The width comes from the down skin and the height from the container, or 0 without one; an
// explicit size in the layout overrides either.
SIZE SSpinButtonCtrl::MeasureDesiredSize(const RECT* container) {
    const int scale = GetScale();
    SIZE size{SkinPartSize(downSkin_, SIZE{0, 0}).cx, container ? container->bottom - container->top : 0};
    if (layoutParam_->HasExplicitSize(kLayoutHorz)) size.cx = layoutParam_->GetExplicitSize(kLayoutHorz).ToPixels(scale);
    if (layoutParam_->HasExplicitSize(kLayoutVert)) size.cy = layoutParam_->GetExplicitSize(kLayoutVert).ToPixels(scale);
    return size;
}

// The buddy is looked up by name under the parent on every use, so no pointer to it is kept that
// could outlive it.
SWindow* SSpinButtonCtrl::GetBuddy() const {
    if (!parent_ || buddyName_.IsEmpty()) return nullptr;
    return parent_->FindChildByName(buddyName_);
}

void SSpinButtonCtrl::UpdateBuddy(BOOL initial) {
    SWindow* buddy = GetBuddy();
    if (!buddy) return;
    EventSpinValue2String args(this);
    args.initial_ = initial ? 1 : 0;
    args.value_ = value_;
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 are enough.
    wchar_t number[16];
    std::swprintf(number, 16, L"%d", value_);
    args.text_ = number;
    FireEvent(&args);
    // The text is taken from the event after it has fired, so a handler's replacement is what the
    // buddy receives. Without a buddy no event fires at all.
    buddy->SetWindowText(args.text_);
}

void SSpinButtonCtrl::Step() {
    // Wide arithmetic: a value near the ends of int must not wrap round on its own.
    long long next = value_;
    if (activeHalf_ == kDown) {
        next -= step_;
        // Passing a limit goes to the opposite limit with circle_ set, and otherwise stops. With 0
        // to 10, step 3 and value 9, stepping up gives 12, which becomes 0 or 10; the overshoot is
        // not carried over.
        if (next < min_) next = circle_ ? max_ : min_;
    } else {
        next += step_;
        if (next > max_) next = circle_ ? min_ : max_;
    }
    value_ = static_cast<int>(next);
    UpdateBuddy(FALSE);
}

void SSpinButtonCtrl::OnPress(UINT flags, POINT point) {
    HandleLButtonDown(flags, point);
    // The first step comes at once; the timer adds further ones every kRepeatMs while the button
    // is held.
    Step();
    Invalidate();
    StartTimer(kTimerRepeat, kRepeatMs);
}

void SSpinButtonCtrl::Paint(IRenderTarget* target) {
    if (!target) return;
    HandlePaint(target);
    const RECT client = GetClientArea();
    // With an odd height the lower half gets the extra pixel: 25 splits into 12 and 13.
    const int middle = (client.bottom - client.top) / 2 + client.top;
    RECT up{client.left, client.top, client.right, middle};
    RECT down{client.left, middle, client.right, client.bottom};
    const int s = StatePart(state_);
    // The half under the mouse shows the state; the other never shows pushed.
    const int other = s == 2 ? 1 : s;
    int upPart = s;
    int downPart = s;
    if (activeHalf_ == kUp) downPart = other;
    else if (activeHalf_ == kDown) upPart = other;
    else upPart = downPart = (s == 2 ? 0 : s);
    if (upSkin_) upSkin_->DrawPart(target, &up, upPart);
    if (downSkin_) downSkin_->DrawPart(target, &down, downPart);
}

BOOL SSpinButtonCtrl::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE:
        result = HandleCreate();
        // Only after a successful creation; the event's initial_ flag tells handlers that this is
        // not a user's step.
        if (result == 0) UpdateBuddy(TRUE);
        return TRUE;
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_MOUSEMOVE: {
        const RECT client = GetClientArea();
        if (!PtInRect(&client, point)) activeHalf_ = kNone;
        else activeHalf_ = point.y > (client.bottom - client.top) / 2 + client.top ? kDown : kUp;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    // Windows sends a double-click message in place of the second press, so without this case
    // every other quick click would be lost.
    case WM_LBUTTONDBLCLK: OnPress(static_cast<UINT>(wParam), point); return TRUE;
    case WM_TIMER:
        // Outside both halves the timer keeps running but does nothing, so repeating resumes when
        // the pointer comes back. Step() itself would count kNone as up.
        if (activeHalf_ != kNone) {
            Step();
            Invalidate();
        }
        return TRUE;
    case WM_LBUTTONUP:
        HandleLButtonUp(static_cast<UINT>(wParam), point);
        StopTimer(kTimerRepeat);
        Invalidate();
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
