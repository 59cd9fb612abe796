/*
 * Gives a native window a place in the element tree, with the application's handler creating,
 * placing and ending it. Attributes are only stored, for the handler to read when it makes the
 * window. That happens at the end of loading if the element is visible or asks for it early, and
 * otherwise at the first show. From then on, layout and visibility changes are passed to the
 * window, and the handle is dropped on destruction.
 */
#include "control/SRealWnd.h"

#include <cwchar>

#include "IRealWndHandler.h"
#include "SApplication.h"
#include "SLog.h"
#include "control/ControlValues.h"

namespace LOOM {

namespace {
// Looked up anew for each use, and null when there is no application or no handler set; callers
// have to check.
IRealWndHandler* Handler() {
    SApplication* app = SApplication::GetSingletonPtr();
    return app ? app->GetRealWndHandler() : nullptr;
}
}  // namespace

SRealWnd::SRealWnd() = default;

SRealWnd::~SRealWnd() = default;

BOOL SRealWnd::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"realwnd") == 0) || SWindow::IsClassName(name);
}

HRESULT SRealWnd::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"wndclass")) {
        wndClass_ = value;
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"wndname")) {
        wndName_ = value;
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"style")) {
        wndStyle_ = static_cast<DWORD>(ReadControlInt(value));
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"exstyle")) {
        wndExStyle_ = static_cast<DWORD>(ReadControlInt(value));
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"init")) {
        init_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

BOOL SRealWnd::LoadXml(pugi::xml_node element) {
    // The handler reads the params when it makes the window, so nothing is made before they
    // are copied.
    loading_ = TRUE;
    // While the flag is set, OnShow returns before it can create the window, even if loading makes
    // the element visible.
    const BOOL loaded = SWindow::LoadXml(element);
    loading_ = FALSE;
    if (!loaded) return FALSE;
    params_.reset();
    if (pugi::xml_node params = XmlChild(element, L"params")) params_.append_copy(params);
    // With init_ set the window is made even while hidden; otherwise a hidden element waits for
    // OnShow.
    if (init_ || IsVisible(TRUE)) CreateRealWnd();
    return TRUE;
}

BOOL SRealWnd::CreateRealWnd() {
    IRealWndHandler* handler = Handler();
    if (!handler) return FALSE;
    // Set before the handler is called, so that it finds the child style among the stored ones.
    wndStyle_ |= WS_CHILD;
    HWND made = handler->OnRealWndCreate(this);
    // On failure hwnd_ stays null, so the next time the element is shown OnShow tries again.
    if (!made || !::IsWindow(made)) {
        LOOM_LOG(kLogWarning, "LOOM::SRealWnd::CreateRealWnd", "the handler made no window for %S",
                 static_cast<const wchar_t*>(wndClass_));
        return FALSE;
    }
    hwnd_ = made;
    // With init_ set, placing is skipped here and left to ApplyLayoutRect. Otherwise the handler
    // may place the window itself, and FALSE from it asks for the client area.
    if (!init_ && !handler->OnRealWndPosition(this)) {
        const RECT rc = GetClientArea();
        ::SetWindowPos(hwnd_, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    handler->OnRealWndInit(this);
    // The window shows and hides with the element from the start.
    ::ShowWindow(hwnd_, IsVisible(TRUE) ? SW_SHOWNA : SW_HIDE);
    return TRUE;
}

BOOL SRealWnd::ApplyLayoutRect(const RECT* rect) {
    if (!SWindow::ApplyLayoutRect(rect)) return FALSE;
    IRealWndHandler* handler = Handler();
    if (!handler || !hwnd_ || !::IsWindow(hwnd_)) return TRUE;
    // TRUE means the handler has dealt with the new size, so the window is not moved a second
    // time.
    if (handler->OnRealWndSize(this, rect_)) return TRUE;
    // Mapping to screen coordinates changes this copy only; rect_ must stay in the host's
    // coordinates.
    RECT place = rect_;
    // A popup lives in screen coordinates, a child in its parent's.
    if ((::GetWindowLongW(hwnd_, GWL_STYLE) & WS_POPUP) && container_ && container_->GetHostWindow()) {
        ::MapWindowPoints(container_->GetHostWindow(), nullptr, reinterpret_cast<POINT*>(&place), 2);
    }
    ::SetWindowPos(hwnd_, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void SRealWnd::OnShow(BOOL show, UINT reason) {
    HandleShowWindow(show, reason);
    if (loading_) return;
    // Read after the base has handled the message, and used instead of show, so the window follows
    // the element's resulting visibility. SW_SHOWNA shows it without taking the activation.
    const BOOL visible = IsVisible(TRUE);
    if (visible && !hwnd_) CreateRealWnd();
    else if (hwnd_ && ::IsWindow(hwnd_)) ::ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

void SRealWnd::OnDestroy() {
    if (hwnd_) {
        // The handler is told while hwnd_ is still set, so it can reach the window through the
        // element. Clearing the handle afterwards keeps later layout calls away from it.
        if (IRealWndHandler* handler = Handler()) handler->OnRealWndDestroy(this);
        hwnd_ = nullptr;
    }
    HandleDestroy();
}

BOOL SRealWnd::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: return TRUE;  // the native window draws itself
    case WM_DESTROY: OnDestroy(); return TRUE;
    case WM_SHOWWINDOW: OnShow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)); return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
