/*
 * Shows one line of text that scrolls sideways when it is wider than the control. A size change
 * measures the text: if it fits, textWidth_ becomes 0 and the text is drawn centred and still.
 * Otherwise timeline ticks raise offset_ pixel by pixel, and painting shifts the line left by that
 * amount.
 */
#include "control/ext/SScrollText.h"

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

namespace {
constexpr int kTickMs = 10;
constexpr UINT kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr UINT kLeftLine = DT_VCENTER | DT_SINGLELINE;
}  // namespace

BOOL SScrollText::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"scrolltext") == 0) || SStatic::IsClassName(name);
}

HRESULT SScrollText::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"speed")) {
        speed_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"rolltype")) {
        rollType_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SStatic::ApplyAttribute(name, value, loading);
}

void SScrollText::UpdateTimeline() {
    if (!container_) return;
    if (IsVisible(TRUE)) {
        container_->AddTimelineHandler(this);
        countdown_ = speed_;
    } else {
        container_->RemoveTimelineHandler(this);
    }
}

void SScrollText::UpdateScrollRange(int width) {
    IRenderFactory* factory = RenderFactory();
    IRenderTarget* target = nullptr;
    // The target only serves to measure text, so one pixel is enough.
    if (!factory || !factory->CreateRenderTarget(&target, 1, 1) || !target) return;
    SRefPtr<IRenderTarget> hold;
    hold.Attach(target);
    PreparePaintChain(target);
    TStringT<wchar_t> text = GetWindowText(FALSE);
    SIZE size{0, 0};
    target->MeasureText(text, static_cast<int>(std::wcslen(text)), &size);
    if (size.cx - width <= 0) {
        offset_ = 0;
        textWidth_ = 0;
        return;
    }
    textWidth_ = size.cx;
    // A negative offset moves the line to the right, so type 1 starts a full width away and
    // scrolls in.
    if (rollType_ == 1) offset_ = -width;
    UpdateTimeline();
}

void SScrollText::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT client = GetClientArea();
    TStringT<wchar_t> text = GetWindowText(FALSE);
    int length = static_cast<int>(std::wcslen(text));
    if (textWidth_ == 0) {
        target->DrawText(text, length, &client, kCentredLine);
    } else {
        target->PushClipRect(&client, RGN_AND);
        RECT line = client;
        line.left = client.left - offset_;
        target->DrawText(text, length, &line, kLeftLine);
        // Type 0 draws a second copy once the tail leaves room: with textWidth_ 300, offset_ 250
        // and a client 100 wide, 50 pixels of text remain and the copy starts at 50.
        if (rollType_ == 0 && textWidth_ - offset_ < client.right - client.left) {
            RECT again = client;
            again.left = client.left - offset_ + textWidth_;
            target->DrawText(text, length, &again, kLeftLine);
        }
        target->PopClip();
    }
    FinishPaint(target, state);
}

void SScrollText::OnTimelineTick() {
    countdown_ -= kTickMs;
    // The step comes when the countdown falls below zero, not at zero: with speed_ 30 the ticks
    // give 20, 10, 0 and -10, so the text moves on every fourth one.
    if (countdown_ >= 0) return;
    countdown_ = speed_;
    if (textWidth_ <= 0) return;
    ++offset_;
    if (offset_ > textWidth_) {
        // At an offset of textWidth_ the second copy already stands at the left edge, so going
        // back to 0 shows the same picture and no jump is seen.
        if (rollType_ == 0) offset_ = 0;
        else if (rollType_ == 1) offset_ = -(GetClientArea().right - GetClientArea().left);
    }
    Invalidate();
}

BOOL SScrollText::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT:
        msgHandled_ = TRUE;
        result = 0;
        Paint(reinterpret_cast<IRenderTarget*>(wParam));
        return TRUE;
    case WM_SIZE: {
        BOOL handled = SStatic::HandleSwndMessage(message, wParam, lParam, result);
        // For WM_SIZE the low word of lParam is the new client width.
        UpdateScrollRange(LOWORD(lParam));
        return handled;
    }
    case WM_SHOWWINDOW: {
        BOOL handled = SStatic::HandleSwndMessage(message, wParam, lParam, result);
        if (textWidth_ > 0) UpdateTimeline();
        return handled;
    }
    case WM_DESTROY:
        if (container_) container_->RemoveTimelineHandler(this);
        break;
    default: break;
    }
    return SStatic::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
