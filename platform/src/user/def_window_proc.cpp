// The default window procedure: the handling that windows fall back on for creation, text,
// placement, activation, painting, hit-testing and the system commands.
#include <algorithm>
#include <cstring>

#include "metrics.h"
#include "user_state.h"

namespace platform {
namespace user {
namespace {

// Gives window messages their default effect: DefWindowProcW picks the case and the helpers do the
// work. Window records are read and changed under the state lock, but messages are sent and the
// display is called after it is released, because the mutex is not recursive and a window
// procedure may come back here. Some messages lead to others: a press on the caption or a sizing
// border becomes WM_SYSCOMMAND, a changed placement becomes WM_MOVE and WM_SIZE, and SC_CLOSE
// becomes WM_CLOSE, which destroys the window. A window procedure that keeps one of these to
// itself ends the chain there.
LRESULT setText(HWND hwnd, LPCWSTR text) {
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w) return FALSE;
    // A null pointer or a small integer in place of a pointer gives empty text; the IS_INTRESOURCE
    // test keeps such a number from being read as an address.
    w->text = text && !IS_INTRESOURCE(text) ? text : L"";
  }
  if (DisplayBackend* display = state().display.load()) display->windowTextChanged(hwnd);
  return TRUE;
}

LRESULT getText(HWND hwnd, WPARAM size, LPWSTR buffer) {
  if (!buffer || size == 0) return 0;
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hwnd);
  if (!w) return 0;
  // The size counts the terminating zero. With a size of 5 and a text of 9 characters, 4 are
  // copied, the zero goes in the fifth place and 4 is returned.
  size_t n = std::min<size_t>(w->text.size(), size - 1);
  std::memcpy(buffer, w->text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT textLength(HWND hwnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hwnd);
  return w ? static_cast<LRESULT>(w->text.size()) : 0;
}

void shrinkByFrame(HWND hwnd, RECT& r) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hwnd);
  // The rectangle of a minimized window is left as it came.
  if (!w || (w->style & WS_MINIMIZE)) return;
  RECT in = frameInsets(w->style, w->exStyle, false);
  r.left += in.left;
  r.top += in.top;
  r.right -= in.right;
  r.bottom -= in.bottom;
  // Keeps a window smaller than its frame from getting an inverted client area: a width of 10 with
  // insets of 8 on both sides gives left 8 and right 2, and right is then raised to 8.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
}

LRESULT hitTest(HWND hwnd, POINT pt) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hwnd);
  if (!w) return HTNOWHERE;
  RECT wr = screenWindowRect(w);
  auto inside = [](const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
  if (!inside(wr, pt)) return HTNOWHERE;
  POINT o = clientOrigin(w);
  RECT cr{o.x, o.y, o.x + (w->clientRect.right - w->clientRect.left), o.y + (w->clientRect.bottom - w->clientRect.top)};
  // The client area is tested first, so the frame tests below only see points outside it.
  if (inside(cr, pt)) return HTCLIENT;
  if ((w->style & WS_THICKFRAME) && !(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
    // Each side has a band kSizeFrame wide. A corner is where two bands overlap, which is why top
    // and bottom look at left and right before they answer for themselves.
    bool left = pt.x < wr.left + kSizeFrame, right = pt.x >= wr.right - kSizeFrame;
    bool top = pt.y < wr.top + kSizeFrame, bottom = pt.y >= wr.bottom - kSizeFrame;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // WS_CAPTION is made of two style bits, WS_BORDER and WS_DLGFRAME, so both must be compared; a
  // plain bit test would also accept a window with just a border.
  if ((w->style & WS_CAPTION) == WS_CAPTION && pt.y < cr.top) return HTCAPTION;
  return HTBORDER;
}

void windowPosChanged(HWND hwnd, const WINDOWPOS* wp) {
  RECT client{};
  DWORD style = 0;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w) return;
    // Copied out under the lock because the messages below run window procedures, which must not
    // be entered while it is held.
    client = w->clientRect;
    style = w->style;
  }
  if (!(wp->flags & SWP_NOCLIENTMOVE)) sendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
  // A change of state sends WM_SIZE even when the client size stayed the same, so the window still
  // learns that it was minimized, maximized or restored.
  if (!(wp->flags & SWP_NOCLIENTSIZE) || (wp->flags & SWP_STATECHANGED)) {
    WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    sendMessage(hwnd, WM_SIZE, type, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  }
}

// Resizable and overlapped windows keep to their tracking limits when they are placed.
void windowPosChanging(HWND hwnd, WINDOWPOS* wp) {
  if (wp->flags & SWP_NOSIZE) return;
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  // Popups and children without a sizing border may take any size; an overlapped window is limited
  // even without that border.
  if (!(style & WS_THICKFRAME) && (style & (WS_POPUP | WS_CHILD))) return;
  if (style & (WS_MINIMIZE | WS_MAXIMIZE)) return;
  MINMAXINFO mmi{};
  getMinMaxInfo(hwnd, mmi);
  // The minimum is applied last and so wins if the limits conflict. With limits of 100 and 800, a
  // width of 1000 becomes 800 and one of 50 becomes 100.
  wp->cx = std::max<int>(std::min<int>(wp->cx, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
  wp->cy = std::max<int>(std::min<int>(wp->cy, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
}

// Moving and sizing by the pointer belong to the display (its window manager); without one
// the window stays where it is.
void moveSize(HWND hwnd, UINT hit) {
  DisplayBackend* display = state().display.load();
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (display && root) display->moveSizeRequested(root, hit);
}

LRESULT sysCommand(HWND hwnd, WPARAM command) {
  // The low four bits carry the edge or hit code, not the command, so they are masked off before
  // the comparison.
  switch (command & 0xFFF0) {
    case SC_CLOSE: sendMessage(hwnd, WM_CLOSE, 0, 0); break;
    case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
    case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
    case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
    case SC_MOVE: moveSize(hwnd, HTCAPTION); break;
    case SC_SIZE: {
      UINT edge = command & 0xF;
      // WMSZ_LEFT .. WMSZ_BOTTOMRIGHT line up with HTLEFT .. HTBOTTOMRIGHT.
      if (edge >= WMSZ_LEFT && edge <= WMSZ_BOTTOMRIGHT) moveSize(hwnd, edge - WMSZ_LEFT + HTLEFT);
      break;
    }
    default: break;
  }
  return 0;
}

// A press on the caption or a sizing border starts the system's move or size.
LRESULT nonClientButtonDown(HWND hwnd, WPARAM hit) {
  if (hit == HTCAPTION) return sendMessage(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
  if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
    // Packs the border into the low bits that sysCommand unpacks. HTRIGHT (11) becomes 11 - 10 + 1
    // = 2, which is WMSZ_RIGHT, and sysCommand turns it back with 2 - 1 + 10 = 11.
    return sendMessage(hwnd, WM_SYSCOMMAND, SC_SIZE | (hit - HTLEFT + WMSZ_LEFT), 0);
  }
  return 0;
}

// The cursor of a sizing border.
LPCWSTR borderCursor(UINT hit) {
  switch (hit) {
    case HTLEFT:
    case HTRIGHT: return IDC_SIZEWE;
    case HTTOP:
    case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

LRESULT setIcon(HWND hwnd, WPARAM which, HICON icon) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hwnd);
  if (!w) return 0;
  // Any value other than ICON_BIG means the small icon, here and in getIcon, so ICON_SMALL2 shares
  // that slot.
  HICON& slot = which == ICON_BIG ? w->iconBig : w->iconSmall;
  HICON old = slot;
  slot = icon;
  return reinterpret_cast<LRESULT>(old);
}

LRESULT setIconAndTell(HWND hwnd, WPARAM which, HICON icon) {
  LRESULT old = setIcon(hwnd, which, icon);
  if (DisplayBackend* display = state().display.load()) display->windowIconChanged(hwnd);
  return old;
}

LRESULT getIcon(HWND hwnd, WPARAM which) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hwnd);
  if (!w) return 0;
  return reinterpret_cast<LRESULT>(which == ICON_BIG ? w->iconBig : w->iconSmall);
}

LRESULT eraseBackground(HWND hwnd, HDC dc) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND));
  PaintBackend* backend = state().paint.load();
  // With nothing to paint on, the answer depends only on whether the class has a background brush.
  if (!backend || !dc) return brush ? 1 : 0;
  return backend->eraseBackground(hwnd, dc, brush) ? 1 : 0;
}

LRESULT setCursor(HWND hwnd, LPARAM lParam) {
  HWND parent = GetParent(hwnd);
  if (parent && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
    if (sendMessage(parent, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), lParam)) return TRUE;
  }
  if (LOWORD(lParam) == HTCLIENT) {
    SetCursor(reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR)));
    return TRUE;
  }
  // The hit code is read as signed because HTERROR is negative; as an unsigned word it would not
  // match the test below.
  const auto hit = static_cast<SHORT>(LOWORD(lParam));
  if (hit != HTERROR && hit != HTNOWHERE) SetCursor(LoadCursorW(nullptr, borderCursor(static_cast<UINT>(hit))));
  return FALSE;
}

}  // namespace
}  // namespace user
}  // namespace platform

using namespace platform::user;

LRESULT DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) setText(hWnd, cs->lpszName);
      // A false result here would make the creation of the window fail.
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      if (!lParam) return 0;
      // With wParam set, lParam points to a larger structure whose first rectangle is the proposed
      // window; otherwise it points to the rectangle itself. The client area is written back to
      // the same place.
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      shrinkByFrame(hWnd, *r);
      return 0;
    }
    // Screen coordinates can be negative, so each half is taken as signed: 0xFFF6 means -10 and
    // not 65526.
    case WM_NCHITTEST: return hitTest(hWnd, POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
    case WM_SETTEXT: return setText(hWnd, reinterpret_cast<LPCWSTR>(lParam));
    case WM_GETTEXT: return getText(hWnd, wParam, reinterpret_cast<LPWSTR>(lParam));
    case WM_GETTEXTLENGTH: return textLength(hWnd);
    case WM_WINDOWPOSCHANGING: windowPosChanging(hWnd, reinterpret_cast<WINDOWPOS*>(lParam)); return 0;
    case WM_WINDOWPOSCHANGED: windowPosChanged(hWnd, reinterpret_cast<const WINDOWPOS*>(lParam)); return 0;
    case WM_CLOSE: DestroyWindow(hWnd); return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SYSCOMMAND: return sysCommand(hWnd, wParam);
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window, from whichever of its windows has the focus.
      if (wParam == VK_F4 && (HIWORD(lParam) & KF_ALTDOWN)) sendMessage(GetAncestor(hWnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_ACTIVATE:
      // The high word is nonzero for a minimized window, which does not take the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hWnd);
      return 0;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_NCACTIVATE: return TRUE;
    case WM_CANCELMODE:
      if (GetCapture() == hWnd) ReleaseCapture();
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn here, but the pair marks the update region as valid; without it WM_PAINT
      // would keep coming.
      BeginPaint(hWnd, &ps);
      EndPaint(hWnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return eraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
    case WM_SETCURSOR: return setCursor(hWnd, lParam);
    case WM_SETICON: return setIconAndTell(hWnd, wParam, reinterpret_cast<HICON>(lParam));
    case WM_NCLBUTTONDOWN: return nonClientButtonDown(hWnd, wParam);
    case WM_GETICON: return getIcon(hWnd, wParam);
    default: return 0;
  }
}

LRESULT CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}
