/*
 * Draws a stand-alone scroll bar and turns mouse input into scroll events. Geometry is measured
 * afresh from the rectangle, the scroll info and the arrow size, so painting, hit tests and
 * dragging agree with each other. A press on an arrow or a page area only reports, and the owner
 * answers with SBM_SETSCROLLINFO. A thumb drag runs through Press, MouseMove and Release; it keeps
 * its position in nTrackPos and commits it to nPos at the end.
 */
#include "control/SScrollBar.h"

#include <windowsx.h>

#include <cwchar>

#include "SSkinPoolMgr.h"
#include "ScrollBarGeometry.h"
#include "control/ControlValues.h"
#include "control/ScrollEvents.h"

namespace LOOM {

SScrollBar::SScrollBar() {
    si_.cbSize = sizeof(SCROLLINFO);
    // -1 means that no drag is under way; Release puts it back.
    si_.nTrackPos = -1;
    sbSkin_ = SystemSkin(L"_skin.sys.scrollbar");
    eventSet_.RegisterEvent(EventScroll::EventID, L"on_scroll");
}

SScrollBar::~SScrollBar() = default;

BOOL SScrollBar::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"scrollbar") == 0) || SWindow::IsClassName(name);
}

// The integer attributes go straight into their fields through a table. The page has a branch of
// its own because nPage is unsigned and does not fit the table's int pointers.
HRESULT SScrollBar::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"skin")) {
        ApplySkinAttr(sbSkin_, value);
        return loading ? S_FALSE : S_OK;
    }
    struct IntAttr {
        const wchar_t* name;
        int* slot;
    } const ints[] = {{L"arrowSize", &arrowSize_}, {L"min", &si_.nMin},      {L"max", &si_.nMax},
                      {L"value", &si_.nPos},       {L"vertical", &vertical_}};
    for (const IntAttr& attr : ints) {
        if (!AttributeNameIs(name, attr.name)) continue;
        *attr.slot = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"page")) {
        si_.nPage = static_cast<UINT>(ReadControlInt(value));
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SScrollBar::OnXmlLoaded(pugi::xml_node element) {
    SWindow::OnXmlLoaded(element);
    // -1 means that no arrow size was given. The skin is asked only after all attributes are read,
    // as either may come first, and its class is checked because the cast below is not.
    if (arrowSize_ == -1 && sbSkin_ && sbSkin_->IsClassName(L"scrollbar")) {
        arrowSize_ = static_cast<SSkinScrollbar*>(sbSkin_)->GetPartUnit();
    }
}

RECT SScrollBar::GetPartRect(int part) const {
    // An arrow size that is still unset counts as 0 here, as it does in the hit test and the drag.
    return ScrollBarPartRect(MeasureScrollBar(rect_, vertical_ != 0, si_, arrowSize_ < 0 ? 0 : arrowSize_), part);
}

int SScrollBar::HitTest(POINT point) const {
    return HitTestScrollBarParts(MeasureScrollBar(rect_, vertical_ != 0, si_, arrowSize_ < 0 ? 0 : arrowSize_), point);
}

void SScrollBar::FireScroll(int code, int position) {
    EventScroll args(this);
    args.code_ = code;
    args.position_ = position;
    args.vertical_ = vertical_ != 0;
    FireEvent(&args);
}

void SScrollBar::InvalidatePart(int part) {
    RECT rect = GetPartRect(part);
    if (!IsRectEmpty(&rect)) InvalidateArea(&rect);
}

// The order of the tests decides: disabled beats everything, and a dragged thumb stays highlighted
// even when the pointer has left it. The thumb is never drawn as pushed, and page areas show no
// hover.
int SScrollBar::PartState(int part) const {
    if (IsDisabled(TRUE)) return kSbDisabled;
    if (part == kSbThumb && dragging_) return kSbHover;
    if (part == pressedPart_ && part != kSbThumb) return kSbPushed;
    if (part == hoveredPart_ && (part == kSbLineUp || part == kSbLineDown || part == kSbThumb)) return kSbHover;
    return kSbNormal;
}

void SScrollBar::Paint(IRenderTarget* target) {
    if (!target || !sbSkin_) return;
    for (int part : {kSbLineUp, kSbPageUp, kSbThumb, kSbPageDown, kSbLineDown}) {
        RECT rect = GetPartRect(part);
        if (IsRectEmpty(&rect)) continue;
        sbSkin_->DrawPart(target, &rect, MakeScrollBarPart(part, PartState(part), vertical_ != 0));
    }
}

// Starts a drag on the thumb; on another part it fires one event with the part number as scroll
// code and the position unchanged.
void SScrollBar::Press(POINT point) {
    SetCapture();
    const int part = HitTest(point);
    pressedPart_ = part;
    if (part == kSbThumb) {
        dragging_ = TRUE;
        // The drag is measured from this point and position, while nPos stays as it was until the
        // release.
        dragStart_ = point;
        dragStartPos_ = si_.nPos;
        si_.nTrackPos = si_.nPos;
        InvalidatePart(kSbThumb);
        return;
    }
    if (part < 0) return;
    // The owner moves the bar: the control only reports.
    InvalidatePart(part);
    FireScroll(part, si_.nPos);
}

void SScrollBar::MouseMove(POINT point) {
    // Hover is not tracked during a drag.
    if (dragging_) {
        ScrollBarGeometry g = MeasureScrollBar(rect_, vertical_ != 0, si_, arrowSize_ < 0 ? 0 : arrowSize_);
        const int delta = vertical_ ? point.y - dragStart_.y : point.x - dragStart_.x;
        // Computed from the start of the drag and not from the last move, so rounding errors do
        // not add up.
        const int pos = ScrollDragPosition(g, si_, dragStartPos_, delta);
        if (pos == si_.nTrackPos) return;
        // Invalidated before and after the change, so that both the old and the new place of the
        // thumb are repainted.
        InvalidatePart(kSbThumb);
        si_.nTrackPos = pos;
        InvalidatePart(kSbThumb);
        FireScroll(SB_THUMBTRACK, pos);
        return;
    }
    const int part = HitTest(point);
    if (part == hoveredPart_) return;
    InvalidatePart(hoveredPart_);
    hoveredPart_ = part;
    InvalidatePart(part);
}

// Ends a drag or a press. After a press at 10 and a drag to 25, nPos is 10 until here, then
// becomes 25 while nTrackPos returns to -1.
void SScrollBar::Release(POINT point) {
    // Handlers of the event below may drop the last outside reference to the bar.
    SRefPtr<SWindow> hold(this);
    ReleaseCapture();
    if (dragging_) {
        dragging_ = FALSE;
        pressedPart_ = -1;
        InvalidatePart(kSbThumb);
        si_.nPos = si_.nTrackPos;
        si_.nTrackPos = -1;
        InvalidatePart(kSbThumb);
        // Forgets the old hover so that MouseMove finds it anew; dragging_ is already FALSE, or
        // the call would count as one more drag step.
        hoveredPart_ = -1;
        MouseMove(point);
        // Fired last, when the bar's state is settled and a handler may set it again.
        FireScroll(SB_THUMBPOSITION, si_.nPos);
        return;
    }
    InvalidatePart(pressedPart_);
    pressedPart_ = -1;
}

// Takes over only the fields named in fMask.
BOOL SScrollBar::SetScrollInfoFrom(const SCROLLINFO* info, BOOL repaint) {
    if (!info) return FALSE;
    if (info->fMask & SIF_RANGE) {
        si_.nMin = info->nMin;
        si_.nMax = info->nMax;
    }
    if (info->fMask & SIF_PAGE) si_.nPage = info->nPage;
    if (info->fMask & SIF_POS) si_.nPos = info->nPos;
    // Done even without SIF_POS, because a smaller range or a larger page can leave the old
    // position out of bounds.
    si_.nPos = ClampScrollPosition(si_, si_.nPos);
    if (repaint) InvalidateArea(nullptr);
    return TRUE;
}

// Writes only the fields asked for in fMask; nTrackPos is -1 outside a drag.
BOOL SScrollBar::GetScrollInfoInto(SCROLLINFO* info) const {
    if (!info) return FALSE;
    if (info->fMask & SIF_RANGE) {
        info->nMin = si_.nMin;
        info->nMax = si_.nMax;
    }
    if (info->fMask & SIF_PAGE) info->nPage = si_.nPage;
    if (info->fMask & SIF_POS) info->nPos = si_.nPos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = si_.nTrackPos;
    return TRUE;
}

BOOL SScrollBar::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
        case WM_LBUTTONDOWN: Press(point); return TRUE;
        case WM_LBUTTONUP: Release(point); return TRUE;
        case WM_MOUSEMOVE: MouseMove(point); return TRUE;
        case WM_MOUSELEAVE:
            // Stands for a pointer that is off the bar, which ends the hover. During a drag it
            // would be taken for a real movement, so it is left out.
            if (!dragging_) MouseMove(POINT{-1, -1});
            break;  // the base clears the hover state
        case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
        case SBM_SETSCROLLINFO:
            result = SetScrollInfoFrom(reinterpret_cast<const SCROLLINFO*>(lParam), static_cast<BOOL>(wParam));
            return TRUE;
        case SBM_GETSCROLLINFO: result = GetScrollInfoInto(reinterpret_cast<SCROLLINFO*>(lParam)); return TRUE;
        case WM_TIMER: return TRUE;  // the bar does not repeat; its owner may
        default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
