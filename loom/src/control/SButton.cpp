/*
 * A push button drawn from a skin, pressed by mouse, by Space or Enter, or through an accelerator.
 * The accelerator comes from the "accel" attribute or from a mnemonic in the caption, and is
 * registered with the container under this object. With animation on, a change between the normal
 * and hovered states starts a fade: timeline ticks raise fadeAlpha_ until it returns to 255, the
 * value that means no fade is running.
 */
#include "control/SButton.h"

#include <windowsx.h>

#include <cwchar>
#include <cwctype>

#include "control/ControlValues.h"

namespace LOOM {

namespace {
bool IsPushKey(WPARAM key) { return key == VK_SPACE || key == VK_RETURN; }

// "Save (&S)" names Alt+S: the character after the "&" that directly follows the last "(" of a
// text that ends with ")". 0 when the text names none.
DWORD MnemonicKey(const TStringT<wchar_t>& text) {
    const wchar_t* begin = text;
    size_t length = std::wcslen(begin);
    if (length < 4 || begin[length - 1] != L')') return 0;
    const wchar_t* open = std::wcsrchr(begin, L'(');
    // The last test demands a character between the "&" and the closing bracket, so "A(&)" names
    // no key, whereas "Save (&S)" goes on to build "alt+s".
    if (!open || open[1] != L'&' || open + 2 >= begin + length - 1) return 0;
    wchar_t keyText[8] = L"alt+";
    keyText[4] = static_cast<wchar_t>(std::towlower(open[2]));
    keyText[5] = 0;
    return CAccelerator::ParseKeyText(keyText);
}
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
        // A skin whose part has no width or no height can't size the button, so the base measures
        // it instead.
        if (size.cx != 0 && size.cy != 0) return size;
    }
    return SWindow::MeasureDesiredSize(container);
}

void SButton::SetAccelerator(DWORD accel) {
    IAcceleratorMgr* keys = container_ ? container_->GetAcceleratorMgr() : nullptr;
    // The old key is unregistered while accel_ still holds it. A key of 0 means none, so
    // SetAccelerator(0) only removes.
    if (accel_ && keys) keys->RemoveAccelerator(CAccelerator(accel_), this);
    accel_ = accel;
    if (accel_ && keys) keys->AddAccelerator(CAccelerator(accel_), this);
}

HRESULT SButton::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"accel")) {
        SetAccelerator(CAccelerator::ParseKeyText(value));
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"animate")) {
        animate_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"animateStep")) {
        fadeStep_ = static_cast<BYTE>(ReadControlInt(value) & 0xFF);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

BOOL SButton::LoadXml(pugi::xml_node element) {
    BOOL loaded = SWindow::LoadXml(element);
    // Runs after the base has loaded the element, so a mnemonic in the caption replaces an
    // accelerator set during that load.
    if (DWORD key = MnemonicKey(GetWindowText(TRUE))) SetAccelerator(key);
    return loaded;
}

BOOL SButton::HandleAccelerator(CAccelerator&) {
    // A disabled button reports the key as not handled and fires no command.
    if (IsDisabled(TRUE)) return FALSE;
    FireCommand();
    return TRUE;
}

void SButton::PaintButton(IRenderTarget* target) {
    // Without a skin a button paints nothing, not even its text.
    if (!target || !skin_) return;
    RECT client = GetClientArea();
    if (fadeAlpha_ == 255) {
        int part = StatePart(state_);
        if (part >= skin_->GetPartCount()) part = 0;
        skin_->DrawPart(target, &client, part);
    } else {
        // The hover picture over the normal one, growing in while hovered, fading out after.
        int skinAlpha = skin_->GetAlpha();
        // With a skin alpha of 255 and fadeAlpha_ at its starting 50, c is 49: the hover picture
        // is drawn at 49 when the mouse enters and at 206 when it leaves.
        int c = skinAlpha * fadeAlpha_ / 256;
        int over = (state_ & WndState_Hover) ? c : (skinAlpha - c) & 0xFF;
        skin_->DrawPartAlpha(target, &client, 0, static_cast<BYTE>(skinAlpha));
        skin_->DrawPartAlpha(target, &client, 1, static_cast<BYTE>(over));
    }
    SWindow::HandlePaint(target);
}

void SButton::OnStateChanged(DWORD oldState, DWORD newState) {
    SWindow::OnStateChanged(oldState, newState);
    // Whatever the new state is, a running fade ends here, so each fade begins afresh and a press
    // shows its own picture at once.
    StopFade();
    // Only plain hovering fades: not while the button holds the mouse, nor over other states.
    bool hoverChange = (oldState == 0 && newState == WndState_Hover) || (oldState == WndState_Hover && newState == 0);
    if (!animate_ || !hoverChange || !container_ || GetCaptureHandle() == handle_) return;
    fadeAlpha_ = 50;
    container_->AddTimelineHandler(this);
}

void SButton::OnTimelineTick() {
    int alpha = fadeAlpha_ + fadeStep_;
    // With a step of 25 the value climbs from 50 to 250 in eight ticks; the ninth would give 275,
    // so it ends the fade and the next paint takes the plain path.
    if (alpha > 254) StopFade();
    else fadeAlpha_ = static_cast<WORD>(alpha);
    Invalidate();
}

// Also called when no fade is running, so the removal is asked for without checking for a
// registration.
void SButton::StopFade() {
    if (container_) container_->RemoveTimelineHandler(this);
    fadeAlpha_ = 255;
}

BOOL SButton::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Taken unless a case below passes the message on to the base table.
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: PaintButton(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_ERASEBKGND: result = 1; return TRUE;
    // The second press of a double click counts as an ordinary press, so quick clicking does not
    // lose every other one.
    case WM_LBUTTONDBLCLK: HandleLButtonDown(static_cast<UINT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return TRUE;
    case WM_KEYDOWN:
        if (!IsPushKey(wParam)) break;
        ModifyState(WndState_PushDown, 0, TRUE);
        return TRUE;
    case WM_KEYUP:
        if (!IsPushKey(wParam)) break;
        // Only a release that follows a press on this button fires, not one whose key went down
        // elsewhere. The pushed state is cleared first, so command handlers see the button
        // released.
        if (state_ & WndState_PushDown) {
            ModifyState(0, WndState_PushDown, TRUE);
            FireCommand();
        }
        return TRUE;
    case WM_SIZE: {
        BOOL handled = SWindow::HandleSwndMessage(message, wParam, lParam, result);
        StopFade();
        return handled;
    }
    case WM_DESTROY:
        // The accelerator and timeline registrations both refer to this object, so they are given
        // up before the base handles the destruction.
        SetAccelerator(0);
        StopFade();
        break;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
