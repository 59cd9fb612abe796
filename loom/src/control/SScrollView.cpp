/*
 * Scrolls a view that may be larger than the window, with an origin that shifts the children's
 * content area. The view size is either fixed or measured from the layout, and each change of it
 * leads to UpdateScrollBar, which picks the bars and pulls the origin back into range. After that
 * the origin follows the bar positions, whether a bar or SetViewOrigin moved it. Children are
 * arranged anew before the event for a changed origin is fired.
 */
#include "control/SScrollView.h"

#include <algorithm>
#include <cwchar>

#include "SplitString.h"
#include "control/ControlValues.h"
#include "control/ScrollEvents.h"

namespace LOOM {

SScrollView::SScrollView() {
    SetAttrBit(kAttrClipClient, TRUE);
    eventSet_.RegisterEvent(EventScrollViewOriginChanged::EventID, L"on_scrollview_origin_changed");
    eventSet_.RegisterEvent(EventScrollViewSizeChanged::EventID, L"on_scrollview_size_changed");
    eventSet_.RegisterEvent(EventScroll::EventID, L"on_scroll");
}

SScrollView::~SScrollView() = default;

BOOL SScrollView::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"scrollview") == 0) || SPanel::IsClassName(name);
}

HRESULT SScrollView::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"origin-x")) {
        originX_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"origin-y")) {
        originY_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"viewSize")) {
        SDynArray<TStringT<wchar_t>> parts;
        if (SplitStringByChar(value, L',', parts) != 2) return E_INVALIDARG;
        const int width = ReadControlInt(parts[0]);
        const int height = ReadControlInt(parts[1]);
        // One side of 0 or less is enough to have both measured: "0,300" does not fix the height
        // at 300.
        autoSize_ = width <= 0 || height <= 0;
        // While loading, the size is only stored; later changes take effect at once and fire their
        // events.
        if (loading) {
            if (!autoSize_) {
                viewWidth_ = width;
                viewHeight_ = height;
            }
            return S_FALSE;
        }
        if (autoSize_) {
            MeasureView();
        } else {
            SetViewSize(width, height);
        }
        return S_FALSE;
    }
    return SPanel::ApplyAttribute(name, value, loading);
}

// The area in which children are laid out: as large as the view and moved against the origin. With
// a base area at (10, 10), an origin of (0, 50) and a view of 400 x 600 it runs from (10, -40) to
// (410, 560).
RECT SScrollView::GetContentArea() const {
    RECT area = SWindow::GetContentArea();
    OffsetRect(&area, -originX_, -originY_);
    area.right = area.left + viewWidth_;
    area.bottom = area.top + viewHeight_;
    return area;
}

// Takes the size the layout wants within the padded client area, adds the margins, and then
// updates children, bars and listeners in that order. Without a layout only the margins remain.
void SScrollView::MeasureView() {
    RECT client;
    SWindow::GetClientArea(&client);
    const RECT padding = style_.GetPadding();
    const int width = std::max<int>(0, client.right - client.left - padding.left - padding.right);
    const int height = std::max<int>(0, client.bottom - client.top - padding.top - padding.bottom);
    SIZE measured{0, 0};
    if (layout_) layout_->MeasureChildren(&measured, this, width, height);
    const RECT margin = style_.GetMarginRect();
    const int oldWidth = viewWidth_, oldHeight = viewHeight_;
    viewWidth_ = measured.cx + margin.left + margin.right;
    viewHeight_ = measured.cy + margin.top + margin.bottom;
    // The base version is called by name: this class's own ArrangeChildren would come back to
    // MeasureView without end.
    SWindow::ArrangeChildren();
    UpdateScrollBar();
    if (oldWidth != viewWidth_ || oldHeight != viewHeight_) OnViewSizeChanged(oldWidth, oldHeight, viewWidth_, viewHeight_);
}

// With automatic size a new arrangement can change the view, so it is measured again; MeasureView
// arranges the children itself.
void SScrollView::ArrangeChildren() {
    if (autoSize_) MeasureView();
    else SWindow::ArrangeChildren();
}

// Decides which bars are needed, sets their ranges and pages, and brings the origin in line with
// the positions that result.
void SScrollView::UpdateScrollBar() {
    RECT client;
    SWindow::GetClientArea(&client);
    const int w = client.right - client.left, h = client.bottom - client.top;
    const int vw = viewWidth_, vh = viewHeight_;
    const int b = GetScrollBarWidth();
    int bars = SSB_NULL;
    siVer_.nMin = siHoz_.nMin = 0;
    // A bar that is not needed spans the client area and stays at 0.
    auto noBar = [](SCROLLINFO& si, int extent) {
        si.nMax = extent - 1;
        si.nPage = static_cast<UINT>(std::max(extent, 0));
        si.nPos = 0;
    };
    auto bar = [](SCROLLINFO& si, int view, int page) {
        si.nMax = view - 1;
        si.nPage = static_cast<UINT>(std::max(page, 0));
    };
    // No vertical bar is needed if the height fits and still fits beside a horizontal bar, or if
    // no horizontal bar is needed. With h 100, vh 95 and b 10, a view that fits in width gets no
    // bars; with w 200 and vw 300 the horizontal bar would leave only 90, so both appear.
    if (h >= vh && (h >= vh + b || w >= vw)) {
        noBar(siVer_, h);
        if (w < vw) {
            bars |= SSB_HORZ;
            bar(siHoz_, vw, w);
        } else {
            noBar(siHoz_, w);
        }
    } else {
        bars |= SSB_VERT;
        bar(siVer_, vh, h);
        // The vertical bar takes b off the width, so the view must fit into w - b. In the example
        // above the pages become 190 across and 90 down.
        if (w < vw + b) {
            bars |= SSB_HORZ;
            bar(siHoz_, vw, w - b);
            siVer_.nPage = static_cast<UINT>(std::max(h - b, 0));
        } else {
            noBar(siHoz_, w);
        }
    }
    barsShown_ = bars;
    const int oldX = originX_, oldY = originY_;
    // The positions are pulled back so that the last page ends at the view's end.
    SetScrollPos(TRUE, siVer_.nPos, TRUE);
    SetScrollPos(FALSE, siHoz_.nPos, TRUE);
    originX_ = siHoz_.nPos;
    originY_ = siVer_.nPos;
    // The bars take room from the client area, so it is recomputed before the children are
    // arranged for a new origin.
    SendSwndMessage(WM_NCCALCSIZE);
    if (oldX != originX_ || oldY != originY_) OnViewOriginChanged(oldX, oldY, originX_, originY_);
    InvalidateArea(nullptr);
}

// The panel moves the bar first; the origin then follows the position the bar really took, which
// may differ from the one asked for.
BOOL SScrollView::OnScroll(BOOL vertical, UINT code, int position) {
    // Events fired below may release the last outside reference to the view.
    SRefPtr<SWindow> hold(this);
    const BOOL changed = SPanel::OnScroll(vertical, code, position);
    if (!changed) return FALSE;
    const int pos = GetScrollPos(vertical);
    if (vertical && pos != originY_) SetViewOrigin(originX_, pos);
    else if (!vertical && pos != originX_) SetViewOrigin(pos, originY_);
    // While the thumb is dragged the view is painted at once, so that the content keeps up with
    // the pointer.
    if (code == SB_THUMBTRACK) UpdateNow();
    EventScroll args(this);
    args.code_ = static_cast<int>(code);
    args.position_ = pos;
    args.vertical_ = vertical;
    FireEvent(&args);
    return changed;
}

void SScrollView::SetViewOrigin(int x, int y) {
    if (x == originX_ && y == originY_) return;
    const int oldX = originX_, oldY = originY_;
    // The origin never leaves the bars' ranges: it is always their positions.
    SetScrollPos(FALSE, x, TRUE);
    // With a view height of 600 and a page of 100, asking for 900 ends at 500.
    SetScrollPos(TRUE, y, TRUE);
    originX_ = GetScrollPos(FALSE);
    originY_ = GetScrollPos(TRUE);
    // A request beyond the end can land on the old origin; then nothing has moved and no event is
    // due.
    if (originX_ == oldX && originY_ == oldY) return;
    SetLayoutDirty();
    OnViewOriginChanged(oldX, oldY, originX_, originY_);
    Invalidate();
}

// The bars and the origin are brought up to date before the event, so handlers see a consistent
// view. With automatic size on, the next MeasureView replaces these values.
void SScrollView::SetViewSize(int width, int height) {
    if (width == viewWidth_ && height == viewHeight_) return;
    const int oldWidth = viewWidth_, oldHeight = viewHeight_;
    viewWidth_ = width;
    viewHeight_ = height;
    UpdateScrollBar();
    OnViewSizeChanged(oldWidth, oldHeight, width, height);
}

void SScrollView::OnViewSizeChanged(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    EventScrollViewSizeChanged args(this);
    args.oldWidth_ = oldWidth;
    args.oldHeight_ = oldHeight;
    args.newWidth_ = newWidth;
    args.newHeight_ = newHeight;
    FireEvent(&args);
}

void SScrollView::OnViewOriginChanged(int oldX, int oldY, int newX, int newY) {
    // The children's places derive from the origin through GetContentArea, so they move before
    // handlers hear of it. The base version avoids measuring the view again.
    SWindow::ArrangeChildren();
    EventScrollViewOriginChanged args(this);
    args.oldX_ = oldX;
    args.oldY_ = oldY;
    args.newX_ = newX;
    args.newY_ = newY;
    FireEvent(&args);
}

BOOL SScrollView::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_SIZE) {
        msgHandled_ = TRUE;
        result = 0;
        // Goes straight to SWindow, past the panel's handling of WM_SIZE.
        SWindow::HandleSwndMessage(message, wParam, lParam, result);
        if (autoSize_) MeasureView();
        // Needed for a view of fixed size, whose bars still depend on the new client area.
        UpdateScrollBar();
        return TRUE;
    }
    return SPanel::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
