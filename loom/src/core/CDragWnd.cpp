/*
 * Shows a picture that follows the pointer during a drag, in a layered topmost popup.
 * BeginDragImage creates the one window kept in instance_ and refuses a second until EndDragImage
 * has taken it away; moving or ending without a window does nothing. A 32-bit bitmap is handed to
 * the system at once, another depth is painted on WM_PAINT.
 */
#include "CDragWnd.h"

namespace LOOM {

std::unique_ptr<CDragWnd> CDragWnd::instance_;

namespace {

// With the layered style added later, WS_EX_TRANSPARENT lets mouse input through to the windows
// beneath the picture.
constexpr DWORD kDragExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
constexpr UINT kMoveFlags = SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;

}  // namespace

BOOL CDragWnd::BeginDragImage(HBITMAP bitmap, POINT hotSpot, COLORREF colorKey, BYTE alpha, DWORD layeredFlags) {
    if (instance_ || !bitmap) return FALSE;
    BITMAP info{};
    if (!::GetObjectW(bitmap, sizeof(info), &info)) return FALSE;
    auto wnd = std::make_unique<CDragWnd>();
    if (!wnd->Create(nullptr, WS_POPUP, kDragExStyle, 0, 0, info.bmWidth, info.bmHeight, nullptr, nullptr)) return FALSE;
    wnd->ModifyStyleEx(0, WS_EX_LAYERED);
    if (info.bmBitsPixel == 32) {
        HDC memory = ::CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        POINT origin{0, 0};
        SIZE size{info.bmWidth, info.bmHeight};
        // AC_SRC_ALPHA expects colours already multiplied by their alpha; the alpha argument then
        // fades the picture as a whole.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
        ::UpdateLayeredWindow(wnd->GetHwnd(), nullptr, nullptr, &size, memory, &origin, colorKey, &blend, ULW_ALPHA);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
    } else {
        ::SetLayeredWindowAttributes(wnd->GetHwnd(), colorKey, alpha, layeredFlags);
        // Paint copies from this bitmap at each repaint, so it must exist for as long as the
        // window does.
        wnd->bitmap_ = bitmap;
    }
    wnd->hotSpot_ = hotSpot;
    // Set last, so that a failure above leaves no instance and a new drag can begin.
    instance_ = std::move(wnd);
    return TRUE;
}

void CDragWnd::MoveDragImage(POINT screen) {
    if (!instance_) return;
    ::SetWindowPos(instance_->GetHwnd(), HWND_TOPMOST, screen.x - instance_->hotSpot_.x, screen.y - instance_->hotSpot_.y,
                   0, 0, kMoveFlags);
}

void CDragWnd::EndDragImage() {
    // Emptied before the window is destroyed, so a call made meanwhile finds no instance.
    std::unique_ptr<CDragWnd> wnd = std::move(instance_);
    if (wnd) wnd->DestroyWindow();
}

void CDragWnd::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(GetHwnd(), &ps);
    if (dc && bitmap_) {
        BITMAP info{};
        ::GetObjectW(bitmap_, sizeof(info), &info);
        HDC memory = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(memory, bitmap_);
        ::BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
    }
    ::EndPaint(GetHwnd(), &ps);
}

BOOL CDragWnd::ProcessWindowMessage(HWND, UINT uMsg, WPARAM, LPARAM, LRESULT& lResult, DWORD) {
    if (uMsg != WM_PAINT) return FALSE;
    Paint();
    lResult = 0;
    return TRUE;
}

}  // namespace LOOM
