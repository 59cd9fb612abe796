/*
 * Gives a window scroll bars that it lays out, paints and drives itself. HandleSwndMessage hands
 * paint, mouse, timer and wheel messages to their handlers, and arrow presses, thumb drags and
 * wheel notches end in OnScroll, which clamps the position kept in the bar's SCROLLINFO. Painting
 * and hit-testing both take their rectangles from Geometry, so what is drawn is what can be hit. A
 * press sets hit_ and either dragging_ (1 for the vertical bar, 2 for the horizontal, 0 for none)
 * or pressing_; FinishPress must follow to drop the capture, the timers and those fields.
 */
#include "control/SPanel.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "SNamedValueResolve.h"
#include "SSkinPoolMgr.h"
#include "ScrollBarGeometry.h"
#include "control/ControlValues.h"

namespace LOOM {

namespace {

constexpr UINT kFirstRepeatMs = 500;
constexpr UINT kRepeatMs = 50;

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// A hit packs the part into the low word and the bar into the high word, 1 for vertical, as
// HitTestScrollBar builds it.
int HitPart(DWORD hit) { return static_cast<int>(LOWORD(hit)); }
BOOL HitVertical(DWORD hit) { return HIWORD(hit) != 0; }

}  // namespace

SPanel::SPanel() {
    siVer_.cbSize = siHoz_.cbSize = sizeof(SCROLLINFO);
    // An nTrackPos of -1 means that no thumb is being tracked.
    siVer_.nTrackPos = siHoz_.nTrackPos = -1;
    ISkinObj* skin = SystemSkin(L"_skin.sys.scrollbar");
    // GetScrollBarWidth and ArrowLength cast sbSkin_ to SSkinScrollbar without a test, so the
    // class is checked here and in ApplyAttribute before a skin is stored.
    if (skin && skin->IsClassName(L"scrollbar")) sbSkin_ = skin;
    // Invalid sizes mean not set, and the skin's own unit is used instead.
    arrowSize_.SetInvalid();
    barWidth_.SetInvalid();
}

SPanel::~SPanel() = default;

BOOL SPanel::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"div") == 0) || SWindow::IsClassName(name);
}

HRESULT SPanel::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    // While attributes are being loaded the answer is S_FALSE instead of S_OK.
    const HRESULT redraw = loading ? S_FALSE : S_OK;
    if (AttributeNameIs(name, L"sbSkin")) {
        SSkinPoolMgr* pools = SSkinPoolMgr::GetSingletonPtr();
        ISkinObj* skin = pools ? pools->GetSkin(value, GetScale()) : nullptr;
        // A missing or wrong skin is refused, and the previous one stays in use.
        if (!skin || !skin->IsClassName(L"scrollbar")) return E_FAIL;
        sbSkin_ = skin;
        return redraw;
    }
    if (AttributeNameIs(name, L"sbArrowSize")) {
        arrowSize_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    struct DimensionAttr {
        const wchar_t* name;
        SLayoutSize* member;
    } const dimensions[] = {{L"sbWid", &barWidth_}, {L"sbLeft", &sbLeft_},  {L"sbRight", &sbRight_},
                            {L"sbTop", &sbTop_},    {L"sbBottom", &sbBottom_}};
    for (const DimensionAttr& d : dimensions) {
        if (!AttributeNameIs(name, d.name)) continue;
        *d.member = ResolveDimensionValue(value);
        // The bar thickness decides the client area.
        if (!loading && d.member == &barWidth_) SendSwndMessage(WM_NCCALCSIZE);
        return redraw;
    }
    if (AttributeNameIs(name, L"sbEnable")) {
        // The number is taken as a mask of SSB_VERT and SSB_HORZ bits.
        barsEnabled_ = ReadControlInt(value);
        return redraw;
    }
    if (AttributeNameIs(name, L"updateInterval")) {
        updateInterval_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"scrollSpeed")) {
        scrollSpeed_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

// The base area less the strips of the bars shown, at the right and the bottom. The strips thereby
// become non-client, which routes their mouse messages to the bar handlers. In a panel narrower
// than its bar the area shrinks to zero width and does not turn inside out.
void SPanel::GetClientArea(RECT* rect) const {
    SWindow::GetClientArea(rect);
    const int width = GetScrollBarWidth();
    if (barsShown_ & SSB_VERT) rect->right = std::max(rect->left, rect->right - width);
    if (barsShown_ & SSB_HORZ) rect->bottom = std::max(rect->top, rect->bottom - width);
}

RECT SPanel::GetClientArea() const {
    RECT rect;
    GetClientArea(&rect);
    return rect;
}

void SPanel::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (sbSkin_) sbSkin_->Colorize(colour);
}

BOOL SPanel::IsNonClientPoint(POINT point) const {
    // During a drag every point counts as non-client, so moves still reach TrackThumb when the
    // pointer strays off the bar.
    if (dragging_) return TRUE;
    RECT client = GetClientArea();
    return !PtInRect(&client, point);
}

void SPanel::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    RescaleSkin(sbSkin_, scale);
    // The bar's pixel width depends on the scale, and with it the client area.
    SendSwndMessage(WM_NCCALCSIZE);
}

int SPanel::GetScrollLineSize(BOOL) { return scrollSpeed_; }

// The one place where scrolling by the user takes effect. Returns FALSE if the position did not
// change, which the wheel handler takes as the sign to pass the rest to the parent.
BOOL SPanel::OnScroll(BOOL vertical, UINT code, int position) {
    SCROLLINFO& si = Info(vertical);
    // 64 bits keep a step or page added near the end of the int range from overflowing before the
    // clamp.
    int64_t pos = si.nPos;
    switch (code) {
        case SB_LINEUP: pos -= GetScrollLineSize(vertical); break;
        case SB_LINEDOWN: pos += GetScrollLineSize(vertical); break;
        case SB_PAGEUP: pos -= si.nPage; break;
        case SB_PAGEDOWN: pos += si.nPage; break;
        case SB_TOP: pos = si.nMin; break;
        case SB_BOTTOM: pos = ScrollTopPosition(si); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = position; break;
        default: break;
    }
    // With a page of 0 the position is held at 0, whatever the code.
    int clamped = si.nPage == 0 ? 0 : ClampScrollPosition(si, pos);
    if (clamped == si.nPos) return FALSE;
    si.nPos = clamped;
    // During tracking nTrackPos must survive, since TrackThumb compares against it, and TrackThumb
    // has already invalidated the bar.
    if (code != SB_THUMBTRACK) {
        si.nTrackPos = -1;
        if (IsVisible(TRUE) && BarEnabled(vertical)) InvalidateBar(vertical);
    }
    Invalidate();
    return TRUE;
}

// Bars and records.

BOOL SPanel::ShowScrollBar(int mask, BOOL show) {
    barsShown_ = show ? (barsShown_ | mask) : (barsShown_ & ~mask);
    SendSwndMessage(WM_NCCALCSIZE);
    InvalidateArea(nullptr);
    return TRUE;
}

// A disabled bar keeps its space; it is drawn disabled and HandleNcPress ignores it. Use
// ShowScrollBar to give the space back.
BOOL SPanel::EnableScrollBar(int mask, BOOL enable) {
    barsEnabled_ = enable ? (barsEnabled_ | mask) : (barsEnabled_ & ~mask);
    if (mask & SSB_VERT) InvalidateBar(TRUE);
    if (mask & SSB_HORZ) InvalidateBar(FALSE);
    return TRUE;
}

BOOL SPanel::HasScrollBar(BOOL vertical) const { return (barsShown_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0; }

BOOL SPanel::IsScrollBarEnabled(BOOL vertical) const {
    return (barsEnabled_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0;
}

BOOL SPanel::BarEnabled(BOOL vertical) const { return IsScrollBarEnabled(vertical); }

BOOL SPanel::SetScrollRange(BOOL vertical, int min, int max, BOOL repaint) {
    SCROLLINFO& si = Info(vertical);
    si.nMin = min;
    si.nMax = max;
    // The old position may lie outside the new range. Just the record is corrected here; OnScroll
    // is not called.
    si.nPos = ClampScrollPosition(si, si.nPos);
    if (repaint) InvalidateBar(vertical);
    return TRUE;
}

BOOL SPanel::SetScrollPos(BOOL vertical, int position, BOOL repaint) {
    SCROLLINFO& si = Info(vertical);
    si.nPos = ClampScrollPosition(si, position);
    if (repaint) InvalidateBar(vertical);
    OnScroll(vertical, SB_THUMBPOSITION, si.nPos);
    return TRUE;
}

int SPanel::GetScrollPos(BOOL vertical) const { return GetScrollInfo(vertical).nPos; }

// An explicit width wins, then the skin's unit; with neither the bar has no thickness.
int SPanel::GetScrollBarWidth() const {
    if (barWidth_.IsValid()) return barWidth_.ToPixels(GetScale());
    auto* skin = static_cast<SSkinScrollbar*>(sbSkin_);
    return skin ? skin->GetPartUnit() : 0;
}

int SPanel::ArrowLength() const {
    if (arrowSize_.IsValid()) return arrowSize_.ToPixels(GetScale());
    auto* skin = static_cast<SSkinScrollbar*>(sbSkin_);
    return skin ? skin->GetPartUnit() : 0;
}

void SPanel::UpdateNow() {
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (now - lastUpdate_ < static_cast<DWORD>(updateInterval_)) return;
    lastUpdate_ = now;
    if (container_) container_->UpdateWindow();
}

// Geometry.

RECT SPanel::GetScrollBarRect(BOOL vertical) const {
    if (!HasScrollBar(vertical)) return RECT{0, 0, 0, 0};
    RECT bar;
    SWindow::GetClientArea(&bar);
    const int scale = GetScale();
    const int width = GetScrollBarWidth();
    if (vertical) {
        bar.left = std::max(bar.left, bar.right - width);
        if (barsShown_ & SSB_HORZ) bar.bottom -= width;
        bar.top += sbTop_.ToPixels(scale);
        bar.bottom -= sbBottom_.ToPixels(scale);
    } else {
        bar.top = std::max(bar.top, bar.bottom - width);
        if (barsShown_ & SSB_VERT) bar.right -= width;
        bar.left += sbLeft_.ToPixels(scale);
        bar.right -= sbRight_.ToPixels(scale);
    }
    if (bar.right < bar.left || bar.bottom < bar.top) return RECT{0, 0, 0, 0};
    return bar;
}

ScrollBarGeometry SPanel::Geometry(BOOL vertical) const {
    const SCROLLINFO& si = GetScrollInfo(vertical);
    ScrollBarGeometry g = MeasureScrollBar(GetScrollBarRect(vertical), vertical != FALSE, si, ArrowLength());
    // With arrow 17, rail 100 and thumb 20 the start stays within 17 to 97. The clamp needs a
    // thumb no longer than the rail.
    if (g.valid && dragging_ == (vertical ? 1 : 2)) {
        // The dragged thumb follows the pointer pixel by pixel, kept on the rail.
        g.thumbStart = std::clamp(ScrollThumbStart(g, si, dragStartPos_) + dragDelta_, g.arrow, g.arrow + g.rail - g.thumb);
    }
    return g;
}

// The corner exists only while both bars are shown, and it belongs to neither, so the vertical
// argument does not matter for it.
RECT SPanel::GetSbPartRect(BOOL vertical, int part) const {
    if (part == kSbCorner) {
        if ((barsShown_ & SSB_BOTH) != SSB_BOTH) return RECT{0, 0, 0, 0};
        RECT client;
        SWindow::GetClientArea(&client);
        const int width = GetScrollBarWidth();
        return RECT{client.right - width, client.bottom - width, client.right, client.bottom};
    }
    return ScrollBarPartRect(Geometry(vertical), part);
}

DWORD SPanel::HitTestScrollBar(POINT point) const {
    for (BOOL vertical : {FALSE, TRUE}) {
        const int part = HitTestScrollBarParts(Geometry(vertical), point);
        if (part >= 0) return MAKELONG(part, vertical ? 1 : 0);
    }
    return kHitNone;
}

void SPanel::InvalidateBar(BOOL vertical) {
    RECT bar = GetScrollBarRect(vertical);
    if (!IsRectEmpty(&bar)) InvalidateArea(&bar);
}

void SPanel::InvalidateHitBar(DWORD hit) {
    if (HitPart(hit) != static_cast<int>(kHitNone)) InvalidateBar(HitVertical(hit));
}

// Painting.

int SPanel::PartState(BOOL vertical, int part) const {
    // Disabled outranks hover and drag, for the whole bar.
    if (IsDisabled(TRUE) || !BarEnabled(vertical)) return kSbDisabled;
    const BOOL draggingThis = dragging_ == (vertical ? 1 : 2);
    const BOOL hitThis = HitPart(hit_) != static_cast<int>(kHitNone) && HitVertical(hit_) == vertical;
    // One hovered or dragged part wakes the whole bar: its other parts go from inactive to normal,
    // and the rail to hover.
    const BOOL barHot = draggingThis || hitThis;
    const int hitPart = hitThis ? HitPart(hit_) : -1;
    switch (part) {
        case kSbLineUp:
        case kSbLineDown:
            if (hitPart == part) return pressing_ ? kSbPushed : kSbHover;
            return barHot ? kSbNormal : kSbInactive;
        case kSbThumb:
            if (draggingThis) return kSbPushed;
            if (hitPart == kSbThumb) return kSbHover;
            return barHot ? kSbNormal : kSbInactive;
        default:  // the rail
            return barHot ? kSbHover : kSbInactive;
    }
}

// Needs sbSkin_, which PaintScrollBars has checked.
void SPanel::PaintBar(IRenderTarget* target, BOOL vertical) {
    RECT first = GetSbPartRect(vertical, kSbLineUp);
    RECT last = GetSbPartRect(vertical, kSbLineDown);
    RECT thumb = GetSbPartRect(vertical, kSbThumb);
    RECT rail = GetScrollBarRect(vertical);
    if (vertical) {
        // The rail is painted in one piece from arrow to arrow, so the thumb has to come after it
        // in the list below.
        rail.top = first.bottom;
        rail.bottom = last.top;
    } else {
        rail.left = first.right;
        rail.right = last.left;
    }
    struct Piece {
        const RECT* rect;
        int part;
    } const pieces[] = {{&first, kSbLineUp}, {&rail, kSbPageUp}, {&thumb, kSbThumb}, {&last, kSbLineDown}};
    for (const Piece& piece : pieces) {
        if (IsRectEmpty(piece.rect)) continue;
        sbSkin_->DrawPart(target, piece.rect, MakeScrollBarPart(piece.part, PartState(vertical, piece.part), vertical));
    }
}

void SPanel::PaintFrameAndBars(IRenderTarget* target) {
    if (!target) return;
    // The border stays in the margin; the bars stand on the panel's own background.
    RECT client;
    SWindow::GetClientArea(&client);
    // Shuts the base class out of its whole client area, bar strips included. The clip must be
    // popped before the bars are painted, or they would be cut away too.
    target->PushClipRect(&client, RGN_DIFF);
    SWindow::HandleNcPaint(target);
    target->PopClip();
    PaintScrollBars(target);
}

void SPanel::PaintScrollBars(IRenderTarget* target) {
    if (!target || !sbSkin_ || (state_ & WndState_Invisible)) return;
    const COLORREF background = style_.GetBkgndColor();
    if (background != 0xFFFFFF) {
        // The fill goes first, so that the skin's parts land on top of it.
        for (RECT area : {GetScrollBarRect(TRUE), GetScrollBarRect(FALSE), GetSbPartRect(TRUE, kSbCorner)}) {
            if (!IsRectEmpty(&area)) target->FillSolidRect(&area, background);
        }
    }
    if (HasScrollBar(TRUE)) PaintBar(target, TRUE);
    if (HasScrollBar(FALSE)) PaintBar(target, FALSE);
    RECT corner = GetSbPartRect(TRUE, kSbCorner);
    if (!IsRectEmpty(&corner)) sbSkin_->DrawPart(target, &corner, MakeScrollBarPart(kSbCorner, kSbNormal, false));
}

// Mouse on the bars.

void SPanel::HandleNcPress(POINT point) {
    const DWORD hit = HitTestScrollBar(point);
    if (HitPart(hit) == static_cast<int>(kHitNone)) return;
    const BOOL vertical = HitVertical(hit);
    if (!BarEnabled(vertical)) return;
    // With the capture the release still arrives if the pointer has left the bar by then.
    SetCapture();
    hit_ = hit;
    const int part = HitPart(hit);
    if (part == kSbThumb) {
        dragging_ = vertical ? 1 : 2;
        dragStart_ = point;
        // The drag is measured from this fixed start and not from the last move, so rounding does
        // not add up.
        dragStartPos_ = Info(vertical).nPos;
        dragDelta_ = 0;
        // The first tracking update repaints at once.
        lastUpdate_ = GetTickCount() - static_cast<DWORD>(updateInterval_);
        InvalidateBar(vertical);
        return;
    }
    pressing_ = TRUE;
    InvalidateBar(vertical);
    // OnScroll may run code that drops the last reference to this panel, and the timer is started
    // after it.
    SRefPtr<SWindow> hold(this);
    // The part number doubles as the scroll code, so the line and page parts must keep the values
    // of the SB_ codes.
    OnScroll(vertical, static_cast<UINT>(part), 0);
    StartTimer(kTimerFirstRepeat, kFirstRepeatMs);
}

// The first timer only hands over to the faster one and does not scroll itself: after the press
// the next step comes at about 500 + 50 = 550 ms, then one about every 50 ms. The part is read
// from hit_ each time, so it follows the pointer.
void SPanel::HandleTimer(char id) {
    if (id == kTimerFirstRepeat) {
        StopTimer(kTimerFirstRepeat);
        StartTimer(kTimerRepeat, kRepeatMs);
        return;
    }
    if (id != kTimerRepeat) return;
    const int part = HitPart(hit_);
    if (part >= kSbLineUp && part <= kSbPageDown) OnScroll(HitVertical(hit_), static_cast<UINT>(part), 0);
}

void SPanel::TrackThumb(POINT point) {
    const BOOL vertical = dragging_ == 1;
    SCROLLINFO& si = Info(vertical);
    // Must be set before Geometry is called, which reads it to place the thumb.
    dragDelta_ = vertical ? point.y - dragStart_.y : point.x - dragStart_.x;
    const int pos = ScrollDragPosition(Geometry(vertical), si, dragStartPos_, dragDelta_);
    // Comes before the early return because the thumb can move by pixels while the position stays
    // the same, as on a long rail with a short range.
    InvalidateBar(vertical);
    if (pos == si.nTrackPos) return;
    si.nTrackPos = pos;
    OnScroll(vertical, SB_THUMBTRACK, pos);
}

// Ends a drag or a press; also called when the panel is hidden in mid-drag. Either timer may be
// running, so both are stopped.
void SPanel::FinishPress() {
    SRefPtr<SWindow> hold(this);
    ReleaseCapture();
    StopTimer(kTimerFirstRepeat);
    StopTimer(kTimerRepeat);
    if (dragging_) {
        const BOOL vertical = dragging_ == 1;
        // Cleared before OnScroll, so the thumb is again placed by the scroll position and no
        // longer by the pointer.
        dragging_ = 0;
        dragDelta_ = 0;
        SCROLLINFO& si = Info(vertical);
        const int track = si.nTrackPos;
        // Reset by hand, because OnScroll returns before its own reset when the position is
        // unchanged.
        si.nTrackPos = -1;
        if (track != -1) OnScroll(vertical, SB_THUMBPOSITION, track);
        InvalidateBar(vertical);
    } else if (pressing_) {
        InvalidateHitBar(hit_);
    }
    pressing_ = FALSE;
    hit_ = kHitNone;
}

void SPanel::HandleNcRelease(POINT point) {
    FinishPress();
    // FinishPress has cleared hit_, so the hover is found anew for the point of release.
    HandleNcMouseMove(point);
}

void SPanel::HandleNcMouseMove(POINT point) {
    if (dragging_) {
        TrackThumb(point);
        return;
    }
    const DWORD hit = HitTestScrollBar(point);
    // Moves within the same part repaint nothing.
    if (hit == hit_) return;
    InvalidateHitBar(hit_);
    InvalidateHitBar(hit);
    hit_ = hit;
}

void SPanel::HandleNcMouseLeave() {
    // The drag goes on outside the panel, and hit_ must last until FinishPress.
    if (dragging_) return;
    InvalidateHitBar(hit_);
    hit_ = kHitNone;
}

// The wheel.

LRESULT SPanel::HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam) {
    const int sum = wheelRemainder_ + GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = sum / WHEEL_DELTA;
    wheelRemainder_ = static_cast<short>(sum % WHEEL_DELTA);
    SRefPtr<SWindow> hold(this);
    for (int done = 0; done < std::abs(notches); ++done) {
        if (!OnScroll(TRUE, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0)) {
            // The notches this panel cannot use scroll its parent.
            const int rest = (std::abs(notches) - done) * WHEEL_DELTA * (notches > 0 ? 1 : -1);
            SWindow::HandleMouseWheel(message, MAKEWPARAM(LOWORD(wParam), static_cast<WORD>(rest)), lParam);
            break;
        }
        // Paints between notches, at most once per updateInterval_, so a long turn shows its
        // progress.
        UpdateNow();
    }
    if (notches != 0 && container_) {
        // Hover and cursor follow the content that moved under the pointer.
        if (HWND host = container_->GetHostWindow()) {
            SendMessageW(host, WM_MOUSEMOVE, LOWORD(wParam), lParam);
            SendMessageW(host, WM_SETCURSOR, reinterpret_cast<WPARAM>(host), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
    }
    return 0;
}

// The message table.

BOOL SPanel::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Cases that return TRUE end here, while those that break also reach the base class.
    // WM_SHOWWINDOW needs both: it ends a drag when the panel is hidden, then lets the base do the
    // hiding.
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
        case WM_NCCALCSIZE:
            InvalidateArea(nullptr);
            return TRUE;
        case WM_NCPAINT:
            PaintFrameAndBars(reinterpret_cast<IRenderTarget*>(wParam));
            return TRUE;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            HandleNcPress(PointOf(lParam));
            return TRUE;
        case WM_NCLBUTTONUP:
            HandleNcRelease(PointOf(lParam));
            return TRUE;
        case WM_NCMOUSEMOVE:
            HandleNcMouseMove(PointOf(lParam));
            return TRUE;
        case WM_NCMOUSELEAVE:
            HandleNcMouseLeave();
            return TRUE;
        case WM_SHOWWINDOW:
            if (!wParam && dragging_) FinishPress();
            break;
        case WM_TIMER:
            HandleTimer(static_cast<char>(wParam));
            return TRUE;
        case WM_MOUSEWHEEL:
            result = HandleMouseWheel(message, wParam, lParam);
            return TRUE;
        case WM_VSCROLL:
        case WM_HSCROLL:
            OnScroll(message == WM_VSCROLL, LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        default:
            break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
