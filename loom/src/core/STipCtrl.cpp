/*
 * Shows a tooltip window near the mouse. SetTip stores the text, its rectangle and the font scale;
 * FilterMessage watches mouse messages and, while the pointer is inside the rectangle, places the
 * hidden window below it and restarts the show timer. When that timer fires, ShowOrHide measures
 * the text, sizes the window and fits it to the monitor, and a second timer hides it later. Hiding
 * also empties the text and the rectangle. The object deletes itself after the window's last
 * message, so it has to be allocated with new.
 */
#include "STipCtrl.h"

#include <commctrl.h>

namespace LOOM {

namespace {

constexpr int kBaseFontHeight = -12;
constexpr int kMeasureWidth = 500;
constexpr int kPadding = 5;
constexpr int kOffsetBelowMouse = 24;
constexpr DWORD kTipStyle = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX;
constexpr DWORD kTipExStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

bool SameTip(const TIPID& a, const TIPID& b) { return a.swnd == b.swnd && a.cookie == b.cookie; }

}  // namespace

STipCtrl::STipCtrl() = default;

STipCtrl::~STipCtrl() {
    if (font_) DeleteObject(font_);
}

BOOL STipCtrl::Create() {
    if (!CSimpleWnd::Create(L"loom tooltip", kTipStyle, kTipExStyle, 0, 0, 0, 0, nullptr, nullptr)) return FALSE;
    MakeFont(100);
    // Zero differs from an ordinary scale such as 100, so the first SetTip builds the font again
    // for its own scale.
    fontScale_ = 0;
    return TRUE;
}

void STipCtrl::MakeFont(int scale) {
    LOGFONTW lf{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
    // The scale is a percentage: 150 gives 150 * -12 / 100 = -18. A negative height asks for
    // character height rather than cell height.
    lf.lfHeight = scale * kBaseFontHeight / 100;
    wcscpy(lf.lfFaceName, L"\u5B8B\u4F53");
    if (font_) DeleteObject(font_);
    font_ = CreateFontIndirectW(&lf);
}

// Only observes the message; the result is FALSE whatever it was.
BOOL STipCtrl::FilterMessage(MSG* msg) {
    if (GetHwnd() && msg) TrackMouseMessage(msg);
    return FALSE;
}

void STipCtrl::SetTip(const TIPID& id, const RECT& rect, const wchar_t* text, int scale) {
    // A tip with the current id is ignored whatever the other arguments hold, so new text for the
    // same id needs ClearTip first.
    if (SameTip(id, id_)) return;
    id_ = id;
    rect_ = rect;
    text_ = text ? text : L"";
    if (scale != fontScale_) {
        MakeFont(scale);
        fontScale_ = scale;
    }
    // Layouts write a line break as the two characters backslash and n.
    text_.Replace(L"\\n", L"\n");
    if (GetHwnd() && IsWindowVisible(GetHwnd())) ShowOrHide(TRUE);
}

void STipCtrl::ClearTip() {
    id_ = TIPID{0, 0};
    if (GetHwnd()) KillTimer(kTimerShow);
    ShowOrHide(FALSE);
}

void STipCtrl::TrackMouseMessage(const MSG* msg) {
    switch (msg->message) {
        case WM_MOUSEMOVE: {
            // The signed casts keep positions left of or above the client area negative; LOWORD
            // alone would turn -1 into 65535.
            POINT pt{static_cast<short>(LOWORD(msg->lParam)), static_cast<short>(HIWORD(msg->lParam))};
            if (PtInRect(&rect_, pt)) {
                if (IsWindowVisible(GetHwnd()) || text_.IsEmpty()) return;
                // Each move inside the rectangle restarts the delay, so the tip waits until the
                // mouse has rested.
                SetTimer(kTimerShow, showDelay_);
                ClientToScreen(msg->hwnd, &pt);
                // Only the position is set here; ShowOrHide reads it back as the corner of the tip
                // and adds the size.
                SetWindowPos(GetHwnd(), nullptr, pt.x, pt.y + kOffsetBelowMouse, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                return;
            }
            // Takes the same path as an expired hide timer. A show timer still pending then finds
            // empty text and shows nothing, unless a new tip was set meanwhile.
            OnTimer(kTimerHide);
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            OnTimer(kTimerHide);
            return;
        default:
            return;
    }
}

void STipCtrl::OnTimer(UINT_PTR id) {
    if (id == kTimerShow) {
        // Window timers repeat until killed, so this one is stopped to fire once per rest of the
        // mouse.
        KillTimer(kTimerShow);
        ShowOrHide(TRUE);
        SetTimer(kTimerHide, hideDelay_);
    } else if (id == kTimerHide) {
        ShowOrHide(FALSE);
        KillTimer(kTimerHide);
    }
}

void STipCtrl::ShowOrHide(BOOL show) {
    HWND hwnd = GetHwnd();
    if (!show) {
        if (hwnd) ShowWindow(hwnd, SW_HIDE);
        // With an empty rectangle later mouse moves miss, so the tip cannot come back until SetTip
        // supplies new values.
        rect_ = RECT{};
        text_ = L"";
        return;
    }
    if (!hwnd || text_.IsEmpty()) return;
    // DT_CALCRECT wraps the text at this width and writes the size it needs into the rectangle
    // without drawing.
    RECT measured{0, 0, kMeasureWidth, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font_);
    DrawTextW(dc, text_, text_.GetLength(), &measured, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);

    RECT current = GetWindowRect();
    // Padding counts on both sides: text of 120 by 16 needs a window of 130 by 26.
    const int width = measured.right - measured.left + 2 * kPadding;
    const int height = measured.bottom - measured.top + 2 * kPadding;
    int x = current.left;
    int y = current.top;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) {
        // Moves the window back by its overhang: x 1900 and width 130 on a monitor ending at 1920
        // overhang by 110, so x becomes 1790.
        if (x + width > mi.rcMonitor.right) x -= x + width - mi.rcMonitor.right;
        if (y + height > mi.rcMonitor.bottom) y -= y + height - mi.rcMonitor.bottom;
    }
    SetWindowPos(hwnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void STipCtrl::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(GetHwnd(), &ps);
    if (dc) {
        RECT rc{};
        GetClientRect(GetHwnd(), &rc);
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
        // The brush has to leave the DC before it can be deleted.
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        InflateRect(&rc, -kPadding, -kPadding);
        HGDIOBJ oldFont = SelectObject(dc, font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        DrawTextW(dc, text_, text_.GetLength(), &rc, DT_WORDBREAK);
        SelectObject(dc, oldFont);
    }
    EndPaint(GetHwnd(), &ps);
}

BOOL STipCtrl::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) {
    switch (uMsg) {
        case WM_PAINT:
            Paint();
            lResult = 0;
            return TRUE;
        case WM_TIMER:
            OnTimer(wParam);
            lResult = 0;
            return TRUE;
        default: {
            BOOL handled = FALSE;
            lResult = ReflectChildNotify(uMsg, wParam, lParam, handled);
            return handled;
        }
    }
}

void STipCtrl::OnFinalMessage(HWND hWnd) {
    // The base class runs first, while the object still exists.
    CSimpleWnd::OnFinalMessage(hWnd);
    delete this;  // the window owns itself: freed after its last message
}

}  // namespace LOOM
