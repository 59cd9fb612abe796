// Until the scroll containers arrive: a panel that keeps its scroll records and client area
// and draws no bars, enough for the text fields built on it.
#include <cwchar>

#include "control/SPanel.h"

namespace LOOM {

SPanel::SPanel() {
    // Win32 scroll calls check cbSize before they take a SCROLLINFO, so both records carry it from
    // the start.
    siVer_.cbSize = siHoz_.cbSize = sizeof(SCROLLINFO);
    siVer_.nTrackPos = siHoz_.nTrackPos = -1;
}

SPanel::~SPanel() = default;

BOOL SPanel::IsClassName(const wchar_t* name) const {
    return (name && (std::wcscmp(name, L"div") == 0)) || SWindow::IsClassName(name);
}

HRESULT SPanel::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    return SWindow::ApplyAttribute(name, value, loading);
}

RECT SPanel::GetClientArea() const { return inner_; }
void SPanel::GetClientArea(RECT* rect) const { *rect = inner_; }
void SPanel::ApplyColorize(COLORREF colour) { SWindow::ApplyColorize(colour); }
BOOL SPanel::IsNonClientPoint(POINT point) const { return !PtInRect(&inner_, point); }
void SPanel::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    // inner_ is a separate copy of the client area, so it has to be worked out again once the base
    // has rescaled.
    SendSwndMessage(WM_NCCALCSIZE);
}

int SPanel::GetScrollLineSize(BOOL) { return scrollSpeed_; }

// Moves the record of one axis and answers TRUE only when the position changed. HandleMouseWheel
// relies on that answer to tell whether the wheel did anything here.
BOOL SPanel::OnScroll(BOOL vertical, UINT code, int position) {
    SCROLLINFO& si = Info(vertical);
    int pos = si.nPos;
    switch (code) {
    case SB_LINEUP: pos -= GetScrollLineSize(vertical); break;
    case SB_LINEDOWN: pos += GetScrollLineSize(vertical); break;
    case SB_PAGEUP: pos -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: pos += static_cast<int>(si.nPage); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = position; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax - static_cast<int>(si.nPage) + 1; break;
    default: break;
    }
    // The last position leaves one full page in view: nMin 0, nMax 99 and nPage 20 give 80. The
    // lower bound is applied second, so content shorter than a page rests at nMin. nPage is
    // unsigned, and without the cast a negative position would compare as a huge one.
    if (pos > si.nMax - static_cast<int>(si.nPage) + 1) pos = si.nMax - static_cast<int>(si.nPage) + 1;
    if (pos < si.nMin) pos = si.nMin;
    if (si.nPage == 0) pos = 0;
    if (pos == si.nPos) return FALSE;
    si.nPos = pos;
    Invalidate();
    return TRUE;
}

// The mask may name one bar or both, and a bar left out of it keeps its state. The client area
// depends on the bars shown, so it is recalculated before the repaint.
BOOL SPanel::ShowScrollBar(int mask, BOOL show) {
    barsShown_ = show ? (barsShown_ | mask) : (barsShown_ & ~mask);
    SendSwndMessage(WM_NCCALCSIZE);
    Invalidate();
    return TRUE;
}

BOOL SPanel::EnableScrollBar(int mask, BOOL enable) {
    barsEnabled_ = enable ? (barsEnabled_ | mask) : (barsEnabled_ & ~mask);
    return TRUE;
}

BOOL SPanel::HasScrollBar(BOOL vertical) const { return (barsShown_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0; }
BOOL SPanel::IsScrollBarEnabled(BOOL vertical) const {
    return (barsEnabled_ & (vertical ? SSB_VERT : SSB_HORZ)) != 0;
}

BOOL SPanel::SetScrollRange(BOOL vertical, int min, int max, BOOL) {
    SCROLLINFO& si = Info(vertical);
    si.nMin = min;
    si.nMax = max;
    if (si.nPos > max + 1 - static_cast<int>(si.nPage)) si.nPos = max + 1 - static_cast<int>(si.nPage);
    if (si.nPos < min) si.nPos = min;
    return TRUE;
}

BOOL SPanel::SetScrollPos(BOOL vertical, int position, BOOL) {
    SCROLLINFO& si = Info(vertical);
    if (position > si.nMax - static_cast<int>(si.nPage) + 1) position = si.nMax - static_cast<int>(si.nPage) + 1;
    if (position < si.nMin) position = si.nMin;
    si.nPos = position;
    OnScroll(vertical, SB_THUMBPOSITION, si.nPos);
    return TRUE;
}

int SPanel::GetScrollPos(BOOL vertical) const { return vertical ? siVer_.nPos : siHoz_.nPos; }
int SPanel::GetScrollBarWidth() const { return 16; }
void SPanel::UpdateNow() {}
RECT SPanel::GetScrollBarRect(BOOL) const { return RECT{}; }
RECT SPanel::GetSbPartRect(BOOL, int) const { return RECT{}; }
DWORD SPanel::HitTestScrollBar(POINT) const { return kHitNone; }

BOOL SPanel::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_NCCALCSIZE) {
        // Starting from the base's full area each time keeps repeated messages from shrinking it
        // further. A shown bar takes 16 pixels: a width of 100 becomes 84.
        SWindow::GetClientArea(&inner_);
        if (barsShown_ & SSB_VERT) inner_.right -= GetScrollBarWidth();
        if (barsShown_ & SSB_HORZ) inner_.bottom -= GetScrollBarWidth();
        // With a vertical bar, an area 10 wide would end 6 pixels left of its start; it is closed
        // to zero width instead.
        if (inner_.right < inner_.left) inner_.right = inner_.left;
        if (inner_.bottom < inner_.top) inner_.bottom = inner_.top;
        msgHandled_ = TRUE;
        result = 0;
        return TRUE;
    }
    if (message == WM_MOUSEWHEEL) {
        result = HandleMouseWheel(message, wParam, lParam);
        msgHandled_ = TRUE;
        return TRUE;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

LRESULT SPanel::HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam) {
    // HIWORD is unsigned, so the cast brings the sign back. A delta of -240 gives -2 notches and
    // two SB_LINEDOWN steps; one smaller than 120 either way gives no notch.
    const short delta = static_cast<short>(HIWORD(wParam));
    const int notches = delta / 120;
    BOOL moved = FALSE;
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        moved |= OnScroll(TRUE, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    }
    // When no step moved the panel, as at the end of the range, the base gets the message instead
    // of it being swallowed.
    if (!moved) return SWindow::HandleMouseWheel(message, wParam, lParam);
    return 0;
}

}  // namespace LOOM
