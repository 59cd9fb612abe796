// An image animated frame by frame: one frame per picture of its skin, "speed" milliseconds
// nominal each, endlessly or "repeat" loops. It starts when shown ("autoStart") and pauses
// while hidden.
#pragma once

#include "EventArgs.h"
#include "SWindow.h"

namespace LOOM {

class EventAnimateStart : public EventArgs {
    LOOM_EVENT_CLASS(22100, L"on_animate_start")
    using EventArgs::EventArgs;
};

class EventAnimateStop : public EventArgs {
    LOOM_EVENT_CLASS(22101, L"EVT_ANI_STOP")
    using EventArgs::EventArgs;
};

class SAnimateImgWnd : public SWindow, public ITimelineHandler {
public:
    static const wchar_t* StaticClassTag() { return L"animateimg"; }

    SAnimateImgWnd();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"animateimg"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    void OnTimelineTick() override;

    // Nothing when playing already.
    void Start();
    // 0 when not playing; else the result of firing the stop event.
    BOOL Stop();
    BOOL IsPlaying() const { return playing_ != 0; }
    int GetCurrentFrame() const { return currentFrame_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    ISkinObj* frameSkin_ = nullptr;  // owned by the skin pool
    int speed_ = 50;
    int currentFrame_ = 0;
    int autoStart_ = 1;
    int playing_ = 0;
    int tickCounter_ = 0;
    int repeat_ = -1;  // -1: endless
    int loopsPlayed_ = 0;
};

}  // namespace LOOM
