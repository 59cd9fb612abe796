// The host's native message table: input goes to the tree, geometry messages make a
// borderless window behave like a framed one, timers reach the tree's windows, and the
// destruction of the main window ends the application.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>

#include "IToolTip.h"
#include "SApplication.h"
#include "SHostTimerId.h"
#include "SHostWnd.h"

namespace LOOM {

namespace {

// The casts to short keep the sign: a low word of 0xFFF6 becomes -10. Screen points left of or
// above the primary monitor, and captured moves outside the client area, are negative.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }
LPARAM PackPoint(POINT pt) { return MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)); }

// The second press of a double click arrives as a DBLCLK message in place of a DOWN, so both count
// as a press.
bool IsButtonPress(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            return true;
        default:
            return false;
    }
}

// Expects a message that IsButtonPress accepts; whatever is neither left nor right is answered as
// the middle button.
UINT ButtonUpOf(UINT press) {
    if (press == WM_LBUTTONDOWN || press == WM_LBUTTONDBLCLK) return WM_LBUTTONUP;
    if (press == WM_RBUTTONDOWN || press == WM_RBUTTONDBLCLK) return WM_RBUTTONUP;
    return WM_MBUTTONUP;
}

// Hit-test codes of a resizable window's borders, by column (left, middle, right) and row.
const LRESULT kBorderCodes[3][3] = {
    {HTTOPLEFT, HTTOP, HTTOPRIGHT},
    {HTLEFT, HTCLIENT, HTRIGHT},
    {HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT},
};

}  // namespace

BOOL SHostWnd::ProcessWindowMessage(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) {
    // Messages sent from inside a handler must not disturb the outer handler's flag.
    const BOOL saved = hostMsgHandled_;
    // The result is taken before the flag is restored, since the restored value belongs to the
    // outer message.
    const BOOL handled = ProcessHostMessage(uMsg, wParam, lParam, lResult);
    hostMsgHandled_ = saved;
    return handled;
}

// Starts from "handled, result 0", and a case changes that only where it differs. A handler called
// from here can set hostMsgHandled_ to FALSE to pass the message on, as OnTimer and OnKeyMessage
// do.
BOOL SHostWnd::ProcessHostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    hostMsgHandled_ = TRUE;
    lResult = 0;
    switch (uMsg) {
        case WM_CREATE:
            lResult = OnCreate(reinterpret_cast<const CREATESTRUCTW*>(lParam));
            break;
        case WM_DESTROY:
            OnDestroy();
            break;
        case WM_SIZE:
            OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_PAINT:
            OnPaint();
            break;
        case WM_PRINT:
            OnPrint(reinterpret_cast<HDC>(wParam), static_cast<UINT>(lParam));
            break;
        case WM_ERASEBKGND:
            // Claims the background as erased, so the system does not fill it before the cache is
            // copied over it, which would flicker.
            lResult = 1;
            break;
        case WM_ACTIVATE:
            lResult = OnActivate(wParam);
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            DoFrameEvent(uMsg, 0, 0);
            break;
        case WM_MOUSEMOVE:
            // A leave request is good for one WM_MOUSELEAVE. The flag avoids asking again on each
            // move, and the leave case clears it so that the next move asks anew.
            if (!trackingMouse_) {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetHwnd(), 0};
                ::TrackMouseEvent(&track);
                trackingMouse_ = TRUE;
            }
            lResult = OnMouseMessage(uMsg, wParam, lParam);
            break;
        case WM_MOUSELEAVE:
            trackingMouse_ = FALSE;
            lResult = OnMouseMessage(uMsg, wParam, lParam);
            break;
        case WM_MOUSEWHEEL: {
            // Wheel messages carry screen coordinates, while the tree works in client coordinates.
            POINT pt = PointOf(lParam);
            ::ScreenToClient(GetHwnd(), &pt);
            lResult = DoFrameEvent(uMsg, wParam, PackPoint(pt)) != 0;
            break;
        }
        case WM_ACTIVATEAPP:
            DoFrameEvent(uMsg, wParam, lParam);
            break;
        case WM_SETCURSOR:
            lResult = OnSetCursorMessage(wParam, lParam);
            break;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            break;
        case WM_GETOBJECT:
            hostMsgHandled_ = FALSE;
            break;
        // Counted as handled without doing anything, which keeps the default procedure from
        // adjusting the proposed position and size.
        case WM_WINDOWPOSCHANGING:
            break;
        case WM_NOTIFY:
            // Custom draw is reflected to the child that sent it, and the reflection decides
            // whether it counts as handled. Other notifications are passed on.
            if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == NM_CUSTOMDRAW) {
                BOOL reflected = FALSE;
                lResult = ReflectChildNotify(uMsg, wParam, lParam, reflected);
                hostMsgHandled_ = reflected;
            } else {
                hostMsgHandled_ = FALSE;
            }
            break;
        case WM_NCCALCSIZE:
            lResult = OnNcCalcSize(wParam, lParam);
            break;
        case WM_NCHITTEST:
            lResult = OnNcHitTest(lParam);
            break;
        case WM_NCACTIVATE:
            // Nonzero lets the activation change go ahead, while the default procedure, which
            // would draw a title bar, is not reached.
            lResult = 1;
            break;
        case WM_TIMER:
            OnTimer(wParam);
            break;
        case WM_CAPTURECHANGED:
            OnCaptureChanged(reinterpret_cast<HWND>(lParam));
            break;
        case UM_UPDATESWND:
            lResult = OnUpdateSwnd(static_cast<SWND>(wParam));
            break;
        case UM_SCRIPTTIMER:
            // No script module runs in this program.
            break;
        case UM_HOSTEVENT:
            // The message carries a pointer to the event, so the event must live until this call
            // is done.
            lResult = HandleEvent(reinterpret_cast<EventArgs*>(lParam));
            break;
        default:
            // The second range begins at WM_XBUTTONDOWN, three below WM_MOUSEHWHEEL, and so takes
            // in the X button messages and the horizontal wheel. WM_MOUSEWHEEL lies just below it
            // and has its own case.
            if ((uMsg >= WM_LBUTTONDOWN && uMsg <= WM_MBUTTONDBLCLK) || (uMsg >= WM_MOUSEHWHEEL - 3 && uMsg <= WM_MOUSEHWHEEL)) {
                lResult = OnMouseMessage(uMsg, wParam, lParam);
            } else if ((uMsg >= WM_KEYDOWN && uMsg <= WM_UNICHAR) ||
                       (uMsg >= WM_IME_STARTCOMPOSITION && uMsg <= WM_IME_COMPOSITION) || uMsg == WM_IME_CHAR) {
                lResult = OnKeyMessage(uMsg, wParam, lParam);
            } else if (uMsg >= UM_SPY_SETSPY && uMsg <= UM_SPY_HITTEST) {
                lResult = OnSpyMessage(uMsg, wParam, lParam);
            } else {
                hostMsgHandled_ = FALSE;
            }
            break;
    }
    return hostMsgHandled_;
}

// Records the last mouse state before the tree sees the message. lastMouseKind_ is 0 after a move
// or a release, the press message after a press, and WM_MOUSELEAVE once the mouse is gone.
// CancelPendingPress and UpdateTooltip both decide by it.
LRESULT SHostWnd::OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_MOUSEMOVE) {
        lastMouseKind_ = 0;
        lastMouseWParam_ = wParam;
        lastMouseLParam_ = lParam;
    } else if (IsButtonPress(uMsg)) {
        lastMouseKind_ = uMsg;
        lastMouseWParam_ = wParam;
        lastMouseLParam_ = lParam;
        // A click does not give a child window the keyboard focus by itself; a top-level host gets
        // it in OnActivate.
        if (::GetWindowLongW(GetHwnd(), GWL_STYLE) & WS_CHILD) ::SetFocus(GetHwnd());
    } else if (uMsg == WM_LBUTTONUP || uMsg == WM_RBUTTONUP || uMsg == WM_MBUTTONUP) {
        lastMouseKind_ = 0;
    } else if (uMsg == WM_MOUSELEAVE) {
        lastMouseKind_ = WM_MOUSELEAVE;
        lastMouseWParam_ = 0;
        lastMouseLParam_ = 0;
    }
    DoFrameEvent(uMsg, wParam, lParam);
    // Comes after the dispatch because the tip follows the hover window, which the dispatch may
    // change.
    UpdateTooltip();
    return 0;
}

// Ends a press whose release will not arrive by sending the host the matching button-up at the
// place of the press: WM_RBUTTONDBLCLK is answered with WM_RBUTTONUP. The message passes through
// OnMouseMessage, which sets lastMouseKind_ to 0, so a second call does nothing.
void SHostWnd::CancelPendingPress() {
    if (!IsButtonPress(lastMouseKind_)) return;
    ::SendMessageW(GetHwnd(), ButtonUpOf(lastMouseKind_), lastMouseWParam_, lastMouseLParam_);
}

// Losing the capture, to another window or to none, ends a pending press. Nothing is lost when the
// host itself is the taker.
void SHostWnd::OnCaptureChanged(HWND taker) {
    if (taker == GetHwnd()) return;
    if (taker) {
        wchar_t className[30] = {};
        ::GetClassNameW(taker, className, 30);
        // OLE drag and drop captures the mouse with a window of this class; a release sent now
        // would interfere with the drag that the press began. If the class name cannot be read,
        // the buffer stays empty and the press is cancelled.
        if (std::wcscmp(className, L"CLIPBRDWNDCLASS") == 0) return;
    }
    CancelPendingPress();
}

LRESULT SHostWnd::OnActivate(WPARAM wParam) {
    // The low word holds the activation state; the high word tells whether the window is minimised
    // and must not enter the comparison.
    if (LOWORD(wParam) != WA_INACTIVE) {
        ::SetFocus(GetHwnd());
    } else {
        ::SetFocus(nullptr);
        // The button may be released over another window after deactivation, so the press is
        // closed here.
        CancelPendingPress();
    }
    return 0;
}

// Offers the key to the tree and then takes over the tree's own verdict on whether it was handled,
// so that unused keys still reach the default procedure. System keys are held back earlier unless
// the focused window wants them.
LRESULT SHostWnd::OnKeyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_SYSKEYDOWN || uMsg == WM_SYSKEYUP) {
        SWindow* focused = Lookup(GetFocusSwnd());
        // The default procedure keeps the system keys (Alt+F4) unless a window asked for them.
        if (!focused || !(focused->GetWantedKeys() & kWantSystemKeys)) {
            hostMsgHandled_ = FALSE;
            return 0;
        }
    }
    const LRESULT result = DoFrameEvent(uMsg, wParam, lParam);
    hostMsgHandled_ = IsMsgHandled();
    return result;
}

LRESULT SHostWnd::OnSetCursorMessage(WPARAM wParam, LPARAM lParam) {
    // A native child's default procedure asks its parent first; FALSE lets the child set its own
    // cursor.
    if (reinterpret_cast<HWND>(wParam) != GetHwnd()) return FALSE;
    // Outside the client code the default procedure picks the cursor, such as the sizing arrows
    // for the codes from OnNcHitTest.
    if (LOWORD(lParam) != HTCLIENT) return DefaultCurrentMessage();
    // This message carries no position, so the current one is fetched.
    POINT pt{};
    ::GetCursorPos(&pt);
    ::ScreenToClient(GetHwnd(), &pt);
    return DoFrameEvent(WM_SETCURSOR, 0, PackPoint(pt)) != 0;
}

// Gives a borderless window its sizing edges by sorting the point into a 3 by 3 grid. With margins
// of 4 and a 300 by 200 window, (2, 2) is column 0, row 0 and gives HTTOPLEFT; (298, 100) is
// column 2, row 1 and gives HTRIGHT. A maximised or fixed window is client area throughout.
LRESULT SHostWnd::OnNcHitTest(LPARAM lParam) {
    if (!attr_.IsResizable() || ::IsZoomed(GetHwnd())) return HTCLIENT;
    POINT pt = PointOf(lParam);
    ::ScreenToClient(GetHwnd(), &pt);
    const RECT margin = attr_.GetMargin(scale_);
    const RECT rc = SWindow::GetWindowRect();
    // Right and bottom are tested first, so they win where the margins of a very small window
    // overlap.
    const int column = pt.x > rc.right - margin.right ? 2 : (pt.x < margin.left ? 0 : 1);
    const int row = pt.y > rc.bottom - margin.bottom ? 2 : (pt.y < margin.top ? 0 : 1);
    return kBorderCodes[row][column];
}

// Makes a maximised borderless window fill the work area and leave the taskbar free. If no monitor
// is found, the system's values stay.
void SHostWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    HMONITOR monitor = ::MonitorFromWindow(GetHwnd(), MONITOR_DEFAULTTONULL);
    if (!monitor || !info) return;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!::GetMonitorInfoW(monitor, &mi)) return;
    const RECT& m = mi.rcMonitor;
    const RECT& w = mi.rcWork;
    const RECT inset = attr_.GetMaxInset(scale_);
    // The position counts from the monitor's corner, not from the desktop's origin. With a 60
    // pixel taskbar on the left of a 1920 by 1080 monitor and no inset, it is (60, 0) and the size
    // 1860 by 1080. An inset of 8 on each side moves it to (52, -8) and grows the size to 1876 by
    // 1096.
    info->ptMaxPosition = POINT{std::abs(w.left - m.left) - inset.left, std::abs(w.top - m.top) - inset.top};
    info->ptMaxSize = POINT{std::abs(w.right - w.left) + inset.left + inset.right,
                            std::abs(w.bottom - w.top) + inset.top + inset.bottom};
    info->ptMaxTrackSize = info->ptMaxSize;
    const SIZE minSize = attr_.GetMinSize(scale_);
    info->ptMinTrackSize = POINT{minSize.cx, minSize.cy};
}

LRESULT SHostWnd::OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
    // No non-client area: with wParam FALSE the proposed window rectangle stays the client's.
    if (!wParam || !lParam) return 0;
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    const WINDOWPOS* pos = params->lppos;
    // Without a size change the proposed rectangle is left as it is, which again makes the client
    // area equal to the window.
    if (!pos || (pos->flags & SWP_NOSIZE)) return 0;
    POINT topLeft{pos->x, pos->y};
    // With SWP_NOMOVE the x and y of pos do not count, so the present corner is used. A child's
    // position is relative to its parent's client area, hence the conversion.
    if (pos->flags & SWP_NOMOVE) {
        RECT current{};
        ::GetWindowRect(GetHwnd(), &current);
        topLeft = POINT{current.left, current.top};
        if (::GetWindowLongW(GetHwnd(), GWL_STYLE) & WS_CHILD) ::ScreenToClient(::GetParent(GetHwnd()), &topLeft);
    }
    // The client area becomes the full window with no frame taken off: position (100, 50) and size
    // 300 by 200 give 100, 50, 400, 250.
    params->rgrc[0] = RECT{topLeft.x, topLeft.y, topLeft.x + pos->cx, topLeft.y + pos->cy};
    return 0;
}

// A native timer id packs the handle of a tree window together with that window's own timer id.
// This unpacks both and delivers WM_TIMER to the window, or handles the caret and timeline timers
// when the host itself is the owner.
void SHostWnd::OnTimer(UINT_PTR id) {
    if (!IsHostTimerId(id)) {
        // The derived window's own timers.
        hostMsgHandled_ = FALSE;
        return;
    }
    const SWND handle = HostTimerWindow(id);
    SWindow* w = Lookup(handle);
    // The window is gone but its timer still runs; it is stopped here, at its next tick.
    if (!w) {
        ::KillTimer(GetHwnd(), id);
        return;
    }
    if (w == this) {
        const UINT hostTimer = HostTimerWindowId(id);
        if (hostTimer == static_cast<UINT>(kTimerCaret)) {
            ToggleCaret();
        } else if (hostTimer == static_cast<UINT>(kTimerTimeline) && !::IsIconic(GetHwnd())) {
            // One native timer message stands for several timeline ticks.
            for (UINT tick = 0; tick < kTimelineTicksPerTimer; ++tick) OnTimelineTick();
        }
        return;
    }
    w->SendSwndMessage(WM_TIMER, HostTimerWindowId(id), 0);
}

// Takes the host down in a fixed order: the exit event goes out while the tree is still whole,
// then the tree gets WM_DESTROY, and after that the tool tip, the dummy window and the paint
// buffers go.
void SHostWnd::OnDestroy() {
    EventExit exitEvent(this);
    FireEvent(&exitEvent);
    SendSwndMessage(WM_DESTROY);
    if (tooltip_) {
        // The loop must let go of the tip before it is destroyed, or it would go on filtering
        // messages through a dead object.
        if (SMessageLoop* loop = GetMessageLoop()) loop->RemoveMessageFilter(tooltip_);
        SApplication* app = SApplication::GetSingletonPtr();
        if (IToolTipFactory* tips = app ? app->GetToolTipFactory() : nullptr) tips->DestroyToolTip(tooltip_);
        tooltip_ = nullptr;
    }
    if (IsTranslucent() && dummyWnd_.GetHwnd()) dummyWnd_.DestroyWindow();
    // OnPrint, Present and DrawCaret test cache_, so a late paint request ends there.
    cache_ = nullptr;
    hostInvalid_ = nullptr;
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(GetHwnd(), GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongW(GetHwnd(), GWL_EXSTYLE));
    const int type = attr_.GetWndType();
    // With the type undefined, the styles decide: a window that is neither child, popup nor tool
    // window counts as the main window, and its end quits the message loop.
    const bool plainTopLevel = !(style & (WS_CHILD | WS_POPUP)) && !(exStyle & WS_EX_TOOLWINDOW);
    if (type == SHostWndAttr::kTypeAppMain || (type == SHostWndAttr::kTypeUndefine && plainTopLevel)) {
        ::PostQuitMessage(1);
    }
}

}  // namespace LOOM
