/*
 * Lets a child window act as the title bar of its host: mouse messages on it become WM_SYSCOMMAND
 * messages to the host window. A press on a normal host starts the move at once, while on a
 * maximized host it sets movePending_, which the next mouse move may turn into a move and a button
 * up cancels. The four mouse messages handled here do not reach SWindow, so the press sets the
 * focus itself.
 */
#include "SCaption.h"

#include <cwchar>

namespace LOOM {

namespace {

// The system command that starts the move loop as if the title bar were dragged.
constexpr WPARAM kMoveByCaption = SC_MOVE | HTCAPTION;
constexpr WPARAM kRestoreByCaption = SC_RESTORE | HTCAPTION;
constexpr WPARAM kMaximizeByCaption = SC_MAXIMIZE | HTCAPTION;

bool IsMaximized(HWND host) { return (::GetWindowLongW(host, GWL_STYLE) & WS_MAXIMIZE) != 0; }

// Moving a maximised window by its caption is what the system does on a workstation of major
// version 6.
bool MovesMaximizedWindows() {
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof(ex);
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) {
        OSVERSIONINFOW plain{};
        plain.dwOSVersionInfoSize = sizeof(plain);
        return ::GetVersionExW(&plain) && plain.dwMajorVersion == 6;
    }
    return ex.wProductType == VER_NT_WORKSTATION && ex.dwMajorVersion == 6;
}

}  // namespace

HWND SCaption::Host() const { return GetContainer() ? GetContainer()->GetHostWindow() : nullptr; }

BOOL SCaption::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_LBUTTONDOWN:
            HandleLButtonDown(wParam, lParam);
            break;
        case WM_LBUTTONDBLCLK:
            HandleLButtonDblClk();
            break;
        case WM_MOUSEMOVE:
            HandleMouseMove();
            break;
        case WM_LBUTTONUP:
            movePending_ = FALSE;
            break;
        default:
            return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
    result = 0;
    SetMsgHandled(TRUE);
    return TRUE;
}

// The move command runs the system's modal loop, which consumes the real button up, so a
// WM_LBUTTONUP is sent to the host afterwards.
void SCaption::HandleLButtonDown(WPARAM wParam, LPARAM lParam) {
    if (IsFocusable()) SetFocus();
    HWND host = Host();
    if (!host) return;
    if (IsMaximized(host)) {
        movePending_ = TRUE;
        return;
    }
    ::SendMessageW(host, WM_SYSCOMMAND, kMoveByCaption, 0);
    ::SendMessageW(host, WM_LBUTTONUP, wParam, lParam);
}

// Without both a sizing frame and a maximize box the host is left as it is.
void SCaption::HandleLButtonDblClk() {
    HWND host = Host();
    if (!host) return;
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(host, GWL_STYLE));
    if ((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX)) {
        ::SendMessageW(host, WM_SYSCOMMAND, IsMaximized(host) ? kRestoreByCaption : kMaximizeByCaption, 0);
    }
}

void SCaption::HandleMouseMove() {
    HWND host = Host();
    if (!host || !IsMaximized(host) || !movePending_ || !MovesMaximizedWindows()) return;
    ::SendMessageW(host, WM_SYSCOMMAND, kMoveByCaption, 0);
    // Cleared so that further mouse moves of the same press do not start a second move.
    movePending_ = FALSE;
}

}  // namespace LOOM
