/*
 * Draws and runs a slider: a thumb moves along a rail in step with the value_ kept within min_ and
 * max_. GetPartRect() turns the value into rectangles, which painting, hit testing and
 * invalidation share, while ValueAt() goes the other way and turns a distance in pixels into a
 * value. HandleSwndMessage() sends mouse messages to the press, move, release and leave handlers,
 * and a value changed by the mouse goes through SetValueAndNotify() so that listeners hear of it.
 * A drag is held in dragging_, dragStart_ and dragValue_, which are set together on press.
 */
#include "control/SSliderBar.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

SSliderBar::SSliderBar() : thumbSkin_(SystemSkin(L"_skin.sys.slider.thumb")) {
    eventSet_.RegisterEvent(EventSliderPos::EventID, L"on_slider_pos");
}

BOOL SSliderBar::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"sliderbar") == 0) || SProgress::IsClassName(name);
}

HRESULT SSliderBar::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"thumbSkin")) {
        ApplySkinAttr(thumbSkin_, value);
        return S_OK;
    }
    if (AttributeNameIs(name, L"thumbInRail")) {
        thumbInRail_ = ReadControlInt(value);
        return S_OK;
    }
    return SProgress::ApplyAttribute(name, value, loading);
}

void SSliderBar::ApplyColorize(COLORREF colour) {
    SProgress::ApplyColorize(colour);
    if (thumbSkin_) thumbSkin_->Colorize(colour);
}

// Across its direction the slider needs the thicker of thumb and rail; along it there is no
// natural length, so 100 stands in.
SIZE SSliderBar::MeasureDesiredSize(const RECT*) {
    const SIZE thumb = SkinPartSize(thumbSkin_, SIZE{0, 0});
    const SIZE rail = SkinPartSize(bkgndSkin_, SIZE{0, 0});
    if (vertical_) return SIZE{std::max(thumb.cx, rail.cx), 100};
    return SIZE{100, std::max(thumb.cy, rail.cy)};
}

RECT SSliderBar::GetPartRect(int part) const {
    const RECT c = GetClientArea();
    const SIZE thumb = SkinPartSize(thumbSkin_, SIZE{0, 0});
    const SIZE rail = SkinPartSize(bkgndSkin_, SIZE{0, 0});
    const int length = vertical_ ? c.bottom - c.top : c.right - c.left;
    const int t = vertical_ ? thumb.cy : thumb.cx;
    const int half = t / 2;
    // An empty range keeps the thumb at the start.
    const long long span = static_cast<long long>(max_) - min_;
    // The thumb's leading edge travels length - t, not the whole length, so it stays inside at
    // both ends. With length 200, t 20, range 0 to 100 and value 50, f is 180 * 50 / 100 = 90: the
    // thumb covers 90 to 110 and the fill ends at its middle, 100.
    const int f = span > 0 ? static_cast<int>(static_cast<long long>(length - t) * (static_cast<long long>(value_) - min_) / span) : 0;
    int from = 0, to = 0;
    switch (part) {
    case kRail: from = half, to = length - half; break;
    case kFilled: from = thumbInRail_ ? 0 : half, to = half + f; break;
    case kThumb: from = f, to = f + t; break;
    case kRailDrawn:
        from = thumbInRail_ ? 0 : half;
        to = thumbInRail_ ? length : length - half;
        break;
    default: return RECT{};
    }
    const int thumbCross = vertical_ ? thumb.cx : thumb.cy;
    int railCross = vertical_ ? rail.cx : rail.cy;
    // A rail skin without a picture size (a plain colour) still shows as a rail.
    if (railCross <= 0) railCross = std::max(2, thumbCross / 4);
    const int cross = part == kThumb ? thumbCross : railCross;
    const int crossSpace = vertical_ ? c.right - c.left : c.bottom - c.top;
    // The thicker of thumb and rail is centred in the client area, then the part within that. In a
    // space of 30 with a thumb of 20 and a rail of 4, the thumb starts at 5 and the rail at 5 + 8
    // = 13.
    const int crossStart = (crossSpace - std::max(thumbCross, railCross)) / 2 + (std::max(thumbCross, railCross) - cross) / 2;
    RECT rc;
    if (vertical_) rc = RECT{c.left + crossStart, c.top + from, c.left + crossStart + cross, c.top + to};
    else rc = RECT{c.left + from, c.top + crossStart, c.left + to, c.top + crossStart + cross};
    return rc;
}

int SSliderBar::HitTestPart(POINT point) const {
    // The thumb overlaps the other two parts, so it must be tested first.
    for (int part : {kThumb, kFilled, kRail}) {
        RECT rc = GetPartRect(part);
        if (PtInRect(&rc, point)) return part;
    }
    return kNoPart;
}

int SSliderBar::ValueAt(int start, long long distance) const {
    const RECT rail = GetPartRect(kRail);
    const long long railLength = vertical_ ? rail.bottom - rail.top : rail.right - rail.left;
    if (railLength <= 0) return start;
    // The + 1 gives each value an equal share of the rail, so the last pixel already yields the
    // maximum: for 0 to 100 on 180 pixels, 101 * 179 / 180 is 100. The clamp catches distances
    // past either end.
    long long value = start + (static_cast<long long>(max_) - min_ + 1) * distance / railLength;
    return static_cast<int>(std::clamp<long long>(value, min_, std::max(min_, max_)));
}

void SSliderBar::SetValueAndNotify(int value) {
    SetValue(value);
    EventSliderPos args(this);
    // Read back from value_, so listeners get what was stored and not what was asked for.
    args.pos_ = value_;
    FireEvent(&args);
}

void SSliderBar::InvalidatePart(int part) {
    RECT rc = GetPartRect(part);
    InvalidateArea(&rc);
}

void SSliderBar::OnPress(POINT point) {
    SetCapture();
    if (HitTestPart(point) != kThumb) {
        const RECT rail = GetPartRect(kRail);
        const int value = ValueAt(min_, Along(point) - (vertical_ ? rail.top : rail.left));
        SetValue(value);
        Invalidate();
        SetValueAndNotify(value_);
    } else {
        Invalidate();
    }
    // Recorded after any jump to the pressed point, so the drag continues from the new value.
    dragging_ = TRUE;
    dragStart_ = point;
    dragValue_ = value_;
}

void SSliderBar::OnMove(POINT point) {
    if (dragging_) {
        // Measured from the press and not from the previous move, because small steps would round
        // away: on 180 pixels for 0 to 100, one pixel gives 101 / 180 = 0, but two give 1.
        const int value = ValueAt(dragValue_, static_cast<long long>(Along(point)) - Along(dragStart_));
        if (value == value_) return;
        Invalidate();
        SetValueAndNotify(value);
        return;
    }
    const int hit = HitTestPart(point);
    if (hit == hoverPart_) return;
    // Only the thumb looks different under the mouse, so moves between the other parts need no
    // repaint.
    const bool thumbInvolved = hit == kThumb || hoverPart_ == kThumb;
    hoverPart_ = hit;
    if (thumbInvolved) InvalidatePart(kThumb);
}

void SSliderBar::OnRelease(POINT point) {
    ReleaseCapture();
    if (dragging_) {
        // Must be cleared before OnMove() below, which would otherwise treat the release as one
        // more drag step instead of updating hoverPart_.
        dragging_ = FALSE;
        InvalidatePart(kThumb);
    }
    OnMove(point);
}

void SSliderBar::OnLeave() {
    if (dragging_ || hoverPart_ != kThumb) return;
    InvalidatePart(kThumb);
    hoverPart_ = kNoPart;
}

void SSliderBar::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT rail = GetPartRect(kRailDrawn);
    if (bkgndSkin_) bkgndSkin_->DrawPart(target, &rail, 0);
    // At the minimum the filled part is still half a thumb long when thumbInRail_ is set, so it is
    // left out here.
    if (value_ != min_ && posSkin_) {
        RECT filled = GetPartRect(kFilled);
        posSkin_->DrawPart(target, &filled, 0);
    }
    if (thumbSkin_) {
        RECT thumb = GetPartRect(kThumb);
        thumbSkin_->DrawPart(target, &thumb, dragging_ ? 2 : hoverPart_ == kThumb ? 1 : 0);
    }
    FinishPaint(target, state);
}

BOOL SSliderBar::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_LBUTTONDOWN: OnPress(point); return TRUE;
    case WM_LBUTTONUP: OnRelease(point); return TRUE;
    case WM_MOUSEMOVE: OnMove(point); return TRUE;
    case WM_MOUSELEAVE: OnLeave(); return TRUE;
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    default: break;
    }
    return SProgress::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
