/*
 * Plays the parts of a skin as an animation driven by the container's timeline. Start and Stop
 * switch the playing flag and fire the events, OnTimelineTick advances the frame, and painting
 * draws the current one. The control is registered on the timeline only while it is visible, so
 * being shown or hidden changes the registration but not the playing flag.
 */
#include "control/SAnimateImgWnd.h"

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

SAnimateImgWnd::SAnimateImgWnd() {
    SetAttrBit(kAttrMsgTransparent, TRUE);
    eventSet_.RegisterEvent(EventAnimateStart::EventID, L"on_animate_start");
    eventSet_.RegisterEvent(EventAnimateStop::EventID, L"EVT_ANI_STOP");
}

BOOL SAnimateImgWnd::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"animateimg") == 0) || SWindow::IsClassName(name);
}

HRESULT SAnimateImgWnd::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"skin")) {
        ApplySkinAttr(frameSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    struct IntAttr {
        const wchar_t* name;
        int* member;
    } const ints[] = {{L"speed", &speed_}, {L"autoStart", &autoStart_}, {L"repeat", &repeat_}};
    for (const IntAttr& a : ints) {
        if (!AttributeNameIs(name, a.name)) continue;
        *a.member = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SAnimateImgWnd::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (frameSkin_) frameSkin_->Colorize(colour);
}

SIZE SAnimateImgWnd::MeasureDesiredSize(const RECT*) { return SkinPartSize(frameSkin_, SIZE{0, 0}); }

void SAnimateImgWnd::Start() {
    if (playing_) return;
    // A hidden control only gets its flag set here; WM_SHOWWINDOW registers it once it becomes
    // visible.
    if (container_ && IsVisible(TRUE)) container_->AddTimelineHandler(this);
    loopsPlayed_ = 0;
    playing_ = 1;
    EventAnimateStart args(this);
    FireEvent(&args);
}

// Returns FALSE without an event when nothing is playing, otherwise the result of firing the stop
// event.
BOOL SAnimateImgWnd::Stop() {
    if (!playing_) return FALSE;
    if (container_ && IsVisible(TRUE)) container_->RemoveTimelineHandler(this);
    playing_ = 0;
    EventAnimateStop args(this);
    return FireEvent(&args);
}

void SAnimateImgWnd::OnTimelineTick() {
    if (!frameSkin_) {
        if (container_) container_->RemoveTimelineHandler(this);
        return;
    }
    int ticksPerFrame = speed_ / 10;
    // The counter runs from 0 to ticksPerFrame and the frame changes at 0. Speed 50 gives 5, so
    // the frame changes on every sixth tick; a speed from 0 to 9 changes it on each tick.
    if (tickCounter_ > ticksPerFrame) tickCounter_ = 0;
    if (tickCounter_ == 0) {
        ++currentFrame_;
        Invalidate();
        if (currentFrame_ >= frameSkin_->GetPartCount()) {
            currentFrame_ = 0;
            // A loop counts when the last frame wraps to the first: repeat 3 stops at the third
            // wrap, showing frame 0, while -1 goes on without end.
            if (repeat_ != -1 && ++loopsPlayed_ == repeat_) Stop();
        }
    }
    ++tickCounter_;
}

BOOL SAnimateImgWnd::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_PAINT: {
        msgHandled_ = TRUE;
        result = 0;
        auto* target = reinterpret_cast<IRenderTarget*>(wParam);
        if (target && frameSkin_) frameSkin_->DrawPart(target, &rect_, currentFrame_);
        return TRUE;
    }
    case WM_SHOWWINDOW: {
        // The base handles the message first, so that the visibility tested below is the new one.
        BOOL handled = SWindow::HandleSwndMessage(message, wParam, lParam, result);
        if (!container_) return handled;
        // A hidden animation keeps its playing flag and resumes where it was.
        if (!IsVisible(TRUE)) container_->RemoveTimelineHandler(this);
        else if (playing_) container_->AddTimelineHandler(this);
        else if (autoStart_) Start();
        return handled;
    }
    // Stops before the base tears the window down, which takes a visible control off the timeline
    // and fires the stop event if it was playing.
    case WM_DESTROY: Stop(); break;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
