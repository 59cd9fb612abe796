/*
 * Ties a C++ object to a Win32 window and routes the window's messages to it. Create leaves the
 * object in a per-thread slot; StartWindowProc takes it on the first message, binds it to the
 * handle and installs WindowProc, which looks the object up for later messages. HandleMessage
 * offers each message to ProcessWindowMessage and passes unhandled ones to prevWndProc_. After
 * WM_NCDESTROY the object is unbound as its outermost message returns, and OnFinalMessage receives
 * the old handle.
 */
#include "CSimpleWnd.h"

#include "SLog.h"

namespace LOOM {

namespace {

// Added to a message sent back to a child, so the child can tell it from one of its own:
// WM_COMMAND, 0x0111, arrives as 0x2111.
constexpr UINT kReflectBase = 0x2000;
// Makes SetWindowPos ignore the zero position and size passed with it, leaving just the effect of
// the caller's flags.
constexpr UINT kPositionOnly = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;

}  // namespace

CSimpleWnd::CSimpleWnd(HWND hWnd)
    : currentMsg_(nullptr), destroyed_(FALSE), hwnd_(hWnd), prevWndProc_(::DefWindowProcW) {}

CSimpleWnd::~CSimpleWnd() = default;

BOOL CSimpleWnd::ProcessWindowMessage(HWND, UINT, WPARAM, LPARAM, LRESULT&, DWORD) { return FALSE; }

void CSimpleWnd::OnFinalMessage(HWND) {}

HWND CSimpleWnd::Create(LPCWSTR lpWindowName, DWORD dwStyle, DWORD dwExStyle, int x, int y, int nWidth, int nHeight,
                        HWND hWndParent, PVOID lpParam) {
    CSimpleWndHelper* helper = CSimpleWndHelper::GetSingletonPtr();
    // The atom is 0 when registering the class failed.
    if (!helper || !helper->GetClassAtom()) {
        LOOM_LOG(kLogError, "LOOM::CSimpleWnd::Create", "no window class to create a window with");
        return nullptr;
    }
    // Must come before CreateWindowExW, which delivers the first messages before it returns.
    CSimpleWndHelper::SetCreating(this);
    HWND hWnd = ::CreateWindowExW(dwExStyle, MAKEINTATOM(helper->GetClassAtom()), lpWindowName, dwStyle, x, y, nWidth,
                                  nHeight, hWndParent, nullptr, helper->GetModule(), lpParam);
    // A creation that failed before its first message leaves the slot set.
    CSimpleWndHelper::SetCreating(nullptr);
    return hWnd;
}

BOOL CSimpleWnd::DestroyWindow() { return ::DestroyWindow(hwnd_); }

RECT CSimpleWnd::GetWindowRect() const {
    // Zeroed so that a failed call yields an empty rectangle rather than stray values.
    RECT rc{};
    ::GetWindowRect(hwnd_, &rc);
    return rc;
}

UINT_PTR CSimpleWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return ::SetTimer(hwnd_, nIDEvent, nElapse, nullptr); }

BOOL CSimpleWnd::KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(hwnd_, nIDEvent); }

BOOL CSimpleWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE));
    // Removal comes first, so a bit in both masks ends up set. Style 0x6 with remove 0x4 and add
    // 0x1 becomes 0x3.
    DWORD changed = (style & ~dwRemove) | dwAdd;
    // FALSE means that nothing needed changing, and no SetWindowPos call is made then.
    if (changed == style) return FALSE;
    ::SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG>(changed));
    if (nFlags) ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, nFlags | kPositionOnly);
    return TRUE;
}

BOOL CSimpleWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_EXSTYLE));
    DWORD changed = (style & ~dwRemove) | dwAdd;
    if (changed == style) return FALSE;
    ::SetWindowLongW(hwnd_, GWL_EXSTYLE, static_cast<LONG>(changed));
    if (nFlags) ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, nFlags | kPositionOnly);
    return TRUE;
}

BOOL CSimpleWnd::CenterOnOwner(HWND hWndCenter) {
    DWORD style = static_cast<DWORD>(::GetWindowLongW(hwnd_, GWL_STYLE));
    if (!hWndCenter) {
        // A child is centred on its parent and a top-level window on its owner, with the active
        // window as the fallback.
        hWndCenter = (style & WS_CHILD) ? ::GetParent(hwnd_) : ::GetWindow(hwnd_, GW_OWNER);
        if (!hWndCenter) hWndCenter = ::GetActiveWindow();
    }
    // A window is not centred on itself.
    if (hWndCenter == hwnd_) hWndCenter = nullptr;
    RECT area{}, reference{};
    if (style & WS_CHILD) {
        // A child is positioned in its parent's client coordinates, so both rectangles are brought
        // into that space.
        HWND parent = ::GetParent(hwnd_);
        ::GetClientRect(parent, &area);
        if (hWndCenter) {
            ::GetClientRect(hWndCenter, &reference);
            ::MapWindowPoints(hWndCenter, parent, reinterpret_cast<POINT*>(&reference), 2);
        } else {
            reference = area;
        }
    } else {
        DWORD refStyle = hWndCenter ? static_cast<DWORD>(::GetWindowLongW(hWndCenter, GWL_STYLE)) : 0;
        // A hidden or minimized window has no useful place on screen; the work area of this
        // window's own monitor then serves as the reference.
        bool counts = hWndCenter && (refStyle & WS_VISIBLE) && !(refStyle & WS_MINIMIZE);
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        if (!::GetMonitorInfoW(::MonitorFromWindow(counts ? hWndCenter : hwnd_, MONITOR_DEFAULTTONEAREST), &mi)) {
            return FALSE;
        }
        area = mi.rcWork;
        if (counts) ::GetWindowRect(hWndCenter, &reference);
        else reference = area;
    }
    RECT rc = GetWindowRect();
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    // For a reference from 100 to 500 and a width of 200, x is 300 - 100 = 200.
    int x = (reference.left + reference.right) / 2 - width / 2;
    int y = (reference.top + reference.bottom) / 2 - height / 2;
    if (x + width > area.right) x = area.right - width;
    // The left and top edges are checked last so that they win when the window is larger than the
    // area: width 1000 in 0 to 800 gives x = -200, then 0.
    if (x < area.left) x = area.left;
    if (y + height > area.bottom) y = area.bottom - height;
    if (y < area.top) y = area.top;
    return ::SetWindowPos(hwnd_, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CSimpleWnd::CallPrevWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(prevWndProc_, hwnd_, uMsg, wParam, lParam);
}

LRESULT CSimpleWnd::DefaultCurrentMessage() {
    // Outside message handling there is no message to repeat.
    if (!currentMsg_) return 0;
    return CallPrevWindowProc(currentMsg_->message, currentMsg_->wParam, currentMsg_->lParam);
}

LRESULT CSimpleWnd::ReflectChildNotify(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    HWND child = nullptr;
    switch (uMsg) {
        case WM_COMMAND:
            child = reinterpret_cast<HWND>(lParam);
            break;
        case WM_NOTIFY:
            if (lParam) child = reinterpret_cast<NMHDR*>(lParam)->hwndFrom;
            break;
        case WM_PARENTNOTIFY:
            if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY) {
                // lParam is a window handle for these two events; for mouse buttons it carries
                // cursor coordinates.
                child = reinterpret_cast<HWND>(lParam);
            } else {
                child = ::GetDlgItem(hwnd_, HIWORD(wParam));
            }
            break;
        case WM_DRAWITEM:
            // A zero wParam means that a menu sent the message, and hwndItem is then no window.
            if (wParam && lParam) child = reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
            break;
        case WM_MEASUREITEM:
            // This structure carries a control ID but no handle, so the child is looked up by ID.
            if (wParam && lParam) child = ::GetDlgItem(hwnd_, reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID);
            break;
        case WM_COMPAREITEM:
            if (wParam && lParam) child = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
            break;
        case WM_DELETEITEM:
            if (wParam && lParam) child = reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem;
            break;
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
            child = reinterpret_cast<HWND>(lParam);
            break;
        default:
            // The WM_CTLCOLOR messages have consecutive numbers, and each passes the control in
            // lParam.
            if (uMsg >= WM_CTLCOLORMSGBOX && uMsg <= WM_CTLCOLORSTATIC) child = reinterpret_cast<HWND>(lParam);
            break;
    }
    // Menu and accelerator commands have a null lParam and end here, left for the normal handling.
    if (!child || !::IsWindow(child)) {
        bHandled = FALSE;
        return 1;
    }
    bHandled = TRUE;
    return ::SendMessageW(child, uMsg + kReflectBase, wParam, lParam);
}

LRESULT CALLBACK CSimpleWnd::StartWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Taking also empties the slot, so a window created from within a handler cannot pick up this
    // object.
    CSimpleWnd* wnd = CSimpleWndHelper::TakeCreating();
    CSimpleWndHelper* helper = CSimpleWndHelper::GetSingletonPtr();
    if (!wnd || !helper) {
        // A window of the class made without an object keeps the default handling, so that it
        // never takes an object meant for another window.
        ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
        return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    }
    wnd->hwnd_ = hWnd;
    // Binding must come before WindowProc runs, since WindowProc finds the object by its handle.
    helper->Bind(hWnd, wnd);
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc));
    // The first message is passed on too, so the object misses nothing.
    return WindowProc(hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK CSimpleWnd::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CSimpleWndHelper* helper = CSimpleWndHelper::GetSingletonPtr();
    CSimpleWnd* wnd = helper ? helper->Lookup(hWnd) : nullptr;
    if (!wnd) return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
    return wnd->HandleMessage(hWnd, uMsg, wParam, lParam);
}

LRESULT CSimpleWnd::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    MessageRecord record{hWnd, uMsg, wParam, lParam, 0};
    // Messages can nest when a handler sends another one. Each level keeps the outer record and
    // puts it back, so DefaultCurrentMessage uses the innermost message.
    MessageRecord* outer = currentMsg_;
    currentMsg_ = &record;
    BOOL handled = ProcessWindowMessage(hWnd, uMsg, wParam, lParam, record.result, 0);
    if (!handled) {
        record.result = CallPrevWindowProc(uMsg, wParam, lParam);
        // The earlier procedure is put back just while WindowProc is still installed, so one that
        // somebody else set later is not overwritten.
        if (uMsg == WM_NCDESTROY && prevWndProc_ != ::DefWindowProcW &&
            ::GetWindowLongPtrW(hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc)) {
            ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prevWndProc_));
        }
    }
    // The window is gone after WM_NCDESTROY whether or not the table handled it.
    if (uMsg == WM_NCDESTROY) destroyed_ = TRUE;
    currentMsg_ = outer;
    LRESULT result = record.result;
    // With an outer message still running, its frame goes on using this object, so the final step
    // waits for the outermost one.
    if (destroyed_ && !outer) {
        // Members are reset and the handle unbound before OnFinalMessage; after that call only
        // locals are used.
        HWND old = hwnd_;
        hwnd_ = nullptr;
        destroyed_ = FALSE;
        currentMsg_ = nullptr;
        if (CSimpleWndHelper* helper = CSimpleWndHelper::GetSingletonPtr()) helper->Unbind(old);
        OnFinalMessage(old);  // may delete this
    }
    return result;
}

}  // namespace LOOM
