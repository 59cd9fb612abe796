// A slider: a progress bar with a thumb that the user drags, or places by clicking the rail.
#pragma once

#include "control/SProgress.h"

namespace LOOM {

class EventSliderPos : public EventArgs {
    LOOM_EVENT_CLASS(17000, L"on_slider_pos")
    using EventArgs::EventArgs;
    int pos_ = 0;
};

class SSliderBar : public SProgress {
public:
    static const wchar_t* StaticClassTag() { return L"sliderbar"; }
    // Parts of the bar.
    enum Part { kNoPart = -1, kRail = 0, kFilled = 1, kThumb = 2, kRailDrawn = 3 };

    SSliderBar();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"sliderbar"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    using SProgress::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;

    RECT GetPartRect(int part) const;
    // The thumb, the filled part or the rail, tested in that order; kNoPart elsewhere.
    int HitTestPart(POINT point) const;
    BOOL IsDragging() const { return dragging_; }
    int GetHoverPart() const { return hoverPart_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);
    void OnPress(POINT point);
    void OnMove(POINT point);
    void OnRelease(POINT point);
    void OnLeave();
    // The value for a distance along the rail, clamped to the range.
    int ValueAt(int start, long long distance) const;
    void SetValueAndNotify(int value);
    void InvalidatePart(int part);
    int Along(POINT point) const { return vertical_ ? point.y : point.x; }

    BOOL dragging_ = FALSE;
    POINT dragStart_{};
    int dragValue_ = 0;
    int hoverPart_ = kNoPart;
    ISkinObj* thumbSkin_;  // owned by the skin pool
    int thumbInRail_ = 0;
};

}  // namespace LOOM
