// Window rectangles and coordinates, SetWindowPos with its message sequence, ShowWindow with
// the minimised and maximised states, and hit-testing of the screen.
#include <algorithm>

#include "metrics.h"
#include "user_state.h"

namespace platform {
namespace user {

// Gives the frame's thickness on each side. The border kinds exclude one another, with the sizing
// frame first, while the client edge is added to whichever applies. Caption and menu add to the
// top only.
RECT frameInsets(DWORD style, DWORD exStyle, bool menu) {
  int b = 0;
  if (style & WS_THICKFRAME) b = kSizeFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b = kDialogFrame;
  else if (style & WS_BORDER) b = kBorder;
  if (exStyle & WS_EX_CLIENTEDGE) b += kEdge;
  RECT r{b, b, b, b};
  // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so both must be present; a simple
  // non-zero test would give a bordered window a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += (exStyle & WS_EX_TOOLWINDOW) ? kSmallCaption : kCaption;
  if (menu) r.top += kMenuBar;
  return r;
}

// Fills in the system's limits and then lets the window overwrite them through WM_GETMINMAXINFO.
// If the window is gone, mmi is left untouched. Takes the lock itself, so callers must not hold
// it.
void getMinMaxInfo(HWND hwnd, MINMAXINFO& mmi) {
  State& st = state();
  RECT insets{};
  RECT work{}, monitor{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOf(hwnd);
    if (!w) return;
    // Clears the WS_DLGFRAME half of the caption, so a captioned window without a sizing frame
    // counts with its thin border.
    insets = frameInsets(w->style & ~static_cast<DWORD>(WS_CAPTION & ~WS_BORDER), w->exStyle, false);
    work = st.work;
    monitor = st.monitor;
  }
  int b = insets.left;
  mmi.ptReserved = POINT{0, 0};
  // The maximised window is larger than the work area by its border on each side, which pushes the
  // border out of sight. With a work area of 1920 by 1040 at the monitor's corner and b = 8, the
  // size is 1936 by 1056 at -8,-8.
  mmi.ptMaxSize = POINT{work.right - work.left + 2 * b, work.bottom - work.top + 2 * b};
  mmi.ptMaxPosition = POINT{work.left - monitor.left - b, work.top - monitor.top - b};
  mmi.ptMinTrackSize = POINT{kMinTrackX, kMinTrackY};
  mmi.ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  sendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
}

namespace {

bool sameSize(const RECT& a, const RECT& b) {
  return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Lock held: moves w within its siblings as SetWindowPos's insert-after asks.
void reorder(Window* w, HWND after) {
  if (!w->parent) return;
  auto& list = w->parent->children;
  // Taken out first, so the positions found below are valid for the list without w.
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
  if (after == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
  bool topLevel = w->parent == state().desktop;
  // Finds the highest place w may take. With [T1, T2, A, B], HWND_TOP moves B to just after T2,
  // and HWND_NOTOPMOST turns the list into [T2, T1, A, B] when applied to T1. Topmost windows and
  // children start at the front.
  auto bandStart = list.begin();
  if (topLevel && !(w->exStyle & WS_EX_TOPMOST)) {
    while (bandStart != list.end() && ((*bandStart)->exStyle & WS_EX_TOPMOST)) ++bandStart;
  }
  if (after == HWND_BOTTOM) {
    list.push_back(w);
    return;
  }
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list.insert(bandStart, w);
    return;
  }
  Window* a = windowOf(after);
  auto pos = std::find(list.begin(), list.end(), a);
  // An unknown handle, a window with another parent, or w itself is not in the list, and w then
  // goes to the top of its band.
  if (pos == list.end()) list.insert(bandStart, w);
  else list.insert(pos + 1, w);
}

// Lock held: the parent's client area that a child covered becomes invalid.
void exposeInParent(Window* w, const RECT& rect) {
  Window* p = w->parent;
  if (!p || p == state().desktop || !isVisibleLocked(p)) return;
  // Child rectangles are relative to the parent's client area, so the clipping area starts at 0,0.
  RECT client{0, 0, p->clientRect.right - p->clientRect.left, p->clientRect.bottom - p->clientRect.top};
  RECT r{std::max(rect.left, client.left), std::max(rect.top, client.top), std::min(rect.right, client.right),
         std::min(rect.bottom, client.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  // An empty update area is replaced, not joined, or its old coordinates would stretch the result.
  // Otherwise the two grow into one bounding box: {0,0,10,10} and {50,50,60,60} give {0,0,60,60}.
  if (p->update.left >= p->update.right || p->update.top >= p->update.bottom) {
    p->update = r;
  } else {
    p->update.left = std::min(p->update.left, r.left);
    p->update.top = std::min(p->update.top, r.top);
    p->update.right = std::max(p->update.right, r.right);
    p->update.bottom = std::max(p->update.bottom, r.bottom);
  }
  updatePaintList(p);
}

// Lock held: the window the thread activates after its active window hides.
HWND successorOf(Window* w) {
  Window* o = windowOf(w->owner);
  if (o && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return o->hwnd;
  return nullptr;
}

}  // namespace

// Works on one WINDOWPOS that passes through all stages: needless flags are settled,
// WM_WINDOWPOSCHANGING may edit it, the client area is worked out, everything is stored under one
// lock, and WM_WINDOWPOSCHANGED reports the outcome. Must be called without the lock.
BOOL setWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  State& st = state();
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  RECT oldWindow{}, oldClient{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOrError(hwnd);
    if (!w) return FALSE;
    if (w == st.desktop) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    oldWindow = w->windowRect;
    oldClient = w->clientRect;
    bool visible = (w->style & WS_VISIBLE) != 0;
    // Showing a visible window or hiding a hidden one is dropped, so the remaining flags stand for
    // real changes.
    if (visible) wp.flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
    else wp.flags &= ~static_cast<UINT>(SWP_HIDEWINDOW);
    // A size or position equal to the present one counts as no change, which also spares the
    // WM_NCCALCSIZE round for a plain move.
    if (!(wp.flags & SWP_NOSIZE) && cx == oldWindow.right - oldWindow.left && cy == oldWindow.bottom - oldWindow.top)
      wp.flags |= SWP_NOSIZE;
    if (!(wp.flags & SWP_NOMOVE) && x == oldWindow.left && y == oldWindow.top) wp.flags |= SWP_NOMOVE;
  }
  if (!(wp.flags & SWP_NOSENDCHANGING)) sendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));

  // Values come from wp from here on, not from the arguments, because the handler may have changed
  // them. The move is applied first and the size then grows from the new corner: {10,10,110,60}
  // moved to 30,40 and sized 200 by 80 becomes {30,40,230,120}.
  RECT newWindow = oldWindow;
  if (!(wp.flags & SWP_NOMOVE)) {
    newWindow = RECT{wp.x, wp.y, wp.x + (oldWindow.right - oldWindow.left), wp.y + (oldWindow.bottom - oldWindow.top)};
  }
  if (!(wp.flags & SWP_NOSIZE)) {
    newWindow.right = newWindow.left + std::max(0, wp.cx);
    newWindow.bottom = newWindow.top + std::max(0, wp.cy);
  }
  RECT newClient = oldClient;
  if (!(wp.flags & SWP_NOSIZE) || (wp.flags & SWP_FRAMECHANGED)) {
    // The first rectangle carries the proposed window in and the client area out; the other two
    // give the old window and client areas for reference.
    NCCALCSIZE_PARAMS params{{newWindow, oldWindow, oldClient}, &wp};
    sendMessage(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    newClient = params.rgrc[0];
  } else {
    // A plain move shifts the client area by the same distance, so the procedure need not be
    // asked.
    LONG dx = newWindow.left - oldWindow.left, dy = newWindow.top - oldWindow.top;
    newClient = RECT{oldClient.left + dx, oldClient.top + dy, oldClient.right + dx, oldClient.bottom + dy};
  }
  // A handler may hand back a crossed rectangle, for instance when the frame is larger than the
  // window; it becomes empty instead of negative.
  if (newClient.right < newClient.left) newClient.right = newClient.left;
  if (newClient.bottom < newClient.top) newClient.bottom = newClient.top;

  bool activate = false;
  bool reactivate = false;
  HWND successor = nullptr;
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOrError(hwnd);
    if (!w) return FALSE;
    bool wasVisible = isVisibleLocked(w);
    // Read again instead of using oldWindow, since the handlers above may have moved the window in
    // the meantime.
    RECT coveredBefore = w->windowRect;
    w->windowRect = newWindow;
    w->clientRect = newClient;
    if (!(wp.flags & SWP_NOZORDER)) reorder(w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (wp.flags & SWP_HIDEWINDOW) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    bool nowVisible = isVisibleLocked(w);
    if (wasVisible && !nowVisible) clearUpdateTree(w);
    if (!(wp.flags & SWP_NOREDRAW)) {
      // The window's own content is invalidated when it appears or its client size changes; a move
      // alone does not do so.
      if (nowVisible && (!wasVisible || !sameSize(oldClient, newClient))) invalidateTree(w, true);
      if (!isTopLevel(w) && (wasVisible != nowVisible || !(wp.flags & SWP_NOMOVE) || !(wp.flags & SWP_NOSIZE))) {
        // The area the child used to cover is exposed, hence the rectangle from before the change.
        if (wasVisible) exposeInParent(w, coveredBefore);
      }
    }
    if (sameSize(oldClient, newClient)) wp.flags |= SWP_NOCLIENTSIZE;
    if (oldClient.left == newClient.left && oldClient.top == newClient.top) wp.flags |= SWP_NOCLIENTMOVE;
    // Reports the rectangle actually stored, even where SWP_NOMOVE or SWP_NOSIZE left the caller's
    // numbers unused.
    wp.x = newWindow.left;
    wp.y = newWindow.top;
    wp.cx = newWindow.right - newWindow.left;
    wp.cy = newWindow.bottom - newWindow.top;
    bool topLevel = isTopLevel(w) && !w->messageOnly;
    // Activation is limited to visible top-level windows of the calling thread.
    activate = topLevel && nowVisible && !(wp.flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE) &&
               w->thread == currentThread();
    if ((wp.flags & SWP_HIDEWINDOW) && w->thread && w->thread->active == hwnd) {
      reactivate = true;
      successor = successorOf(w);
    }
  }
  // Activation comes after the lock is released and before WM_WINDOWPOSCHANGED.
  if (activate) activateWindow(hwnd, WA_ACTIVE);
  if (reactivate) activateWindow(successor, WA_ACTIVE);
  sendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  notifyPlaced(hwnd);
  return TRUE;
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = screenWindowRect(w);
  return TRUE;
}

// The stored client rectangle is relative to the parent, so it is shifted to 0,0:
// {108,131,892,592} is returned as {0,0,784,461}.
BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w || !lpRect) return FALSE;
  *lpRect = RECT{0, 0, w->clientRect.right - w->clientRect.left, w->clientRect.bottom - w->clientRect.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w || !lpPoint) return FALSE;
  POINT o = clientOrigin(w);
  lpPoint->x += o.x;
  lpPoint->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w || !lpPoint) return FALSE;
  POINT o = clientOrigin(w);
  lpPoint->x -= o.x;
  lpPoint->y -= o.y;
  return TRUE;
}

// A null handle stands for the screen, whose origin is 0,0. With client origins 100,100 and 30,40
// each point moves by 70,60, and that offset is also returned, packed into two 16-bit words.
int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
  std::lock_guard<std::mutex> g(state().lock);
  POINT from{0, 0}, to{0, 0};
  if (hWndFrom) {
    Window* w = windowOrError(hWndFrom);
    if (!w) return 0;
    from = clientOrigin(w);
  }
  if (hWndTo) {
    Window* w = windowOrError(hWndTo);
    if (!w) return 0;
    to = clientOrigin(w);
  }
  LONG dx = from.x - to.x, dy = from.y - to.y;
  for (UINT i = 0; lpPoints && i < cPoints; ++i) {
    lpPoints[i].x += dx;
    lpPoints[i].y += dy;
  }
  // Zero is also the result for two windows with the same origin, so the cleared error marks
  // success.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle) {
  if (!lpRect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Grows a wanted client rectangle outwards by the frame to get the window rectangle; no window
  // is involved, so no lock is needed.
  RECT in = frameInsets(dwStyle, dwExStyle, bMenu != FALSE);
  lpRect->left -= in.left;
  lpRect->top -= in.top;
  lpRect->right += in.right;
  lpRect->bottom += in.bottom;
  return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
  return setWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
  // Without bRepaint the move leaves both the window and its parent unmarked for painting.
  return setWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                      SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0 : SWP_NOREDRAW));
}

namespace {

// Keep means that ShowWindow changes visibility or activation but not the minimised or maximised
// state.
enum class Placement { Keep, Minimize, Maximize, Restore };

// Computes the rectangle of a state change and records the change in the style.
bool changeState(HWND hwnd, Placement placement, RECT& rect) {
  if (placement == Placement::Keep) return false;
  MINMAXINFO mmi{};
  // Must run before the lock is taken, since it locks for itself and sends a message.
  if (placement == Placement::Maximize) getMinMaxInfo(hwnd, mmi);
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  Window* w = windowOf(hwnd);
  if (!w) return false;
  bool minimized = (w->style & WS_MINIMIZE) != 0, maximized = (w->style & WS_MAXIMIZE) != 0;
  switch (placement) {
    case Placement::Minimize:
      if (minimized) return false;
      // The restore rectangle is saved only when leaving the normal state. Minimising a maximised
      // window keeps the earlier one, which the maximised rectangle would otherwise replace.
      if (!maximized) w->normalRect = w->windowRect;
      w->style = (w->style | WS_MINIMIZE) & ~static_cast<DWORD>(WS_MAXIMIZE);
      rect = RECT{kMinimizedPos, kMinimizedPos, kMinimizedPos + kMinimizedX, kMinimizedPos + kMinimizedY};
      return true;
    case Placement::Maximize:
      if (maximized) return false;
      if (!minimized) w->normalRect = w->windowRect;
      w->style = (w->style | WS_MAXIMIZE) & ~static_cast<DWORD>(WS_MINIMIZE);
      if (isTopLevel(w)) {
        // The limits are relative to the monitor: on one starting at x = 1920, a position of -8
        // gives 1912.
        LONG x = st.monitor.left + mmi.ptMaxPosition.x, y = st.monitor.top + mmi.ptMaxPosition.y;
        rect = RECT{x, y, x + mmi.ptMaxSize.x, y + mmi.ptMaxSize.y};
      } else {
        // A maximised child fills its parent's client area, and the limits from the message are
        // not used.
        rect = RECT{0, 0, w->parent->clientRect.right - w->parent->clientRect.left,
                    w->parent->clientRect.bottom - w->parent->clientRect.top};
      }
      return true;
    case Placement::Restore:
      if (!minimized && !maximized) return false;
      w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
      rect = w->normalRect;
      return true;
    case Placement::Keep:
      break;
  }
  return false;
}

}  // namespace

// Turns the command into a state change and an activation wish, then leaves the work to
// setWindowPos. The result tells whether the window was visible before, not whether the call
// succeeded.
BOOL ShowWindow(HWND hWnd, int nCmdShow) {
  bool wasVisible;
  bool child;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    child = !isTopLevel(w);
  }
  Placement placement = Placement::Keep;
  bool activate = false;
  switch (nCmdShow) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      sendMessage(hWnd, WM_SHOWWINDOW, FALSE, 0);
      setWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return TRUE;
    case SW_SHOWMINIMIZED:
      placement = Placement::Minimize;
      activate = true;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      placement = Placement::Minimize;
      break;
    case SW_SHOWMAXIMIZED:
      placement = Placement::Maximize;
      activate = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      placement = Placement::Restore;
      activate = true;
      break;
    case SW_SHOWNOACTIVATE:
      placement = Placement::Restore;
      break;
    case SW_SHOW:
      activate = true;
      break;
    case SW_SHOWNA:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
  // Announced only when the window was hidden, so a restore or maximise of a visible window sends
  // no WM_SHOWWINDOW.
  if (!wasVisible) sendMessage(hWnd, WM_SHOWWINDOW, TRUE, 0);
  RECT rect{};
  // Children are neither activated nor raised; HWND_TOP below therefore affects top-level windows
  // only.
  UINT flags = SWP_SHOWWINDOW | (activate && !child ? 0 : SWP_NOACTIVATE) | (child ? SWP_NOZORDER : 0);
  if (changeState(hWnd, placement, rect)) {
    flags |= SWP_FRAMECHANGED | SWP_STATECHANGED;
  } else {
    // No state change means rect is still all zeros, so these flags keep it from being applied.
    flags |= SWP_NOSIZE | SWP_NOMOVE;
  }
  setWindowPos(hWnd, HWND_TOP, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hWnd);
  return w && isVisibleLocked(w) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hWnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(hWnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// The state as IsIconic and IsZoomed tell it, and the rectangle the window is restored to.
BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl) {
  if (!lpwndpl) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return FALSE;
  const bool minimized = (w->style & WS_MINIMIZE) != 0, maximized = (w->style & WS_MAXIMIZE) != 0;
  lpwndpl->length = sizeof(WINDOWPLACEMENT);
  lpwndpl->flags = 0;
  lpwndpl->showCmd = minimized ? SW_SHOWMINIMIZED : maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  lpwndpl->ptMinPosition = minimized ? POINT{kMinimizedPos, kMinimizedPos} : POINT{-1, -1};
  lpwndpl->ptMaxPosition = POINT{-1, -1};
  // normalRect is brought up to date when the window leaves its normal state, not on ordinary
  // moves, so a normal window reports its current rectangle instead.
  lpwndpl->rcNormalPosition = minimized || maximized ? w->normalRect : w->windowRect;
  return TRUE;
}

namespace platform {
namespace user {

// Lock held: the deepest visible window under a screen point. A disabled window takes the
// point but passes it on to nobody, so input over it goes nowhere.
Window* windowFromPointLocked(POINT pt) {
  State& st = state();
  Window* hit = nullptr;
  for (Window* top : st.desktop->children) {
    // Hidden and transparent windows are skipped, and the point falls through to the next one in
    // z-order.
    if (!(top->style & WS_VISIBLE) || (top->exStyle & WS_EX_TRANSPARENT)) continue;
    RECT r = top->windowRect;
    // Right and bottom edges are excluded, so of two windows sharing an edge just one takes the
    // point: {0,0,100,100} contains 99 but not 100.
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) {
      hit = top;
      break;
    }
  }
  if (!hit || (hit->style & WS_DISABLED)) return nullptr;
  for (bool descended = true; descended;) {
    descended = false;
    // Child rectangles are relative to the client area of their parent, so the point is converted
    // anew at each level: 150,180 with origin 108,131 becomes 42,49.
    POINT o = clientOrigin(hit);
    POINT local{pt.x - o.x, pt.y - o.y};
    for (Window* c : hit->children) {
      if (!(c->style & WS_VISIBLE) || (c->exStyle & WS_EX_TRANSPARENT)) continue;
      const RECT& r = c->windowRect;
      if (local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom) {
        if (c->style & WS_DISABLED) return hit;
        hit = c;
        descended = true;
        break;
      }
    }
  }
  return hit;
}

}  // namespace user
}  // namespace platform

HWND WindowFromPoint(POINT Point) {
  std::lock_guard<std::mutex> g(state().lock);
  // Where no top-level window takes the point the result is null, not the desktop's handle.
  Window* w = windowFromPointLocked(Point);
  return w ? w->hwnd : nullptr;
}
