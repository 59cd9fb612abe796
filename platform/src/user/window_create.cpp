// Creating and destroying windows, with the messages of both in the order Windows sends them.
#include <algorithm>

#include "user_state.h"

namespace platform {
namespace user {

// Called with the state lock held; a null result makes CreateWindowExW fail before the window is
// registered anywhere.
std::shared_ptr<WindowClass> findClass(LPCWSTR name);

namespace {


// Lock held: puts a new window into its parent's z-order. Children go to the bottom (so that
// creation order is the order of their siblings), top-level windows to the top of their band.
void linkWindow(Window* parent, Window* w) {
  auto& list = parent->children;
  if (parent != state().desktop) {
    list.push_back(w);
    return;
  }
  auto pos = list.begin();
  // The front of the list is the top of the z-order, and topmost windows fill the front of the
  // desktop's list. With [T1, T2, A], a normal window lands between T2 and A, a topmost one before
  // T1.
  if (!(w->exStyle & WS_EX_TOPMOST)) {
    while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
  }
  list.insert(pos, w);
}

// x alone decides whether the position is defaulted, and cx alone whether the size is. On a work
// area from 0,0 to 1920,1040 an overlapped window gets position 100,100 and size 1440 by 780;
// child and popup windows get zeros.
void defaultPlacement(const State& st, DWORD style, int& x, int& y, int& cx, int& cy) {
  bool overlapped = !(style & (WS_CHILD | WS_POPUP));
  if (x == CW_USEDEFAULT) {
    x = overlapped ? st.work.left + 100 : 0;
    y = overlapped ? st.work.top + 100 : 0;
  }
  if (cx == CW_USEDEFAULT) {
    cx = overlapped ? (st.work.right - st.work.left) * 3 / 4 : 0;
    cy = overlapped ? (st.work.bottom - st.work.top) * 3 / 4 : 0;
  }
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
}

// Sends WM_NCDESTROY and takes the window out of the system (lock not held).
void finishWindow(HWND hwnd) {
  // Sent while the handle still resolves, so the procedure can use its window one last time. The
  // lock must be free, because a handler may call functions that take it.
  sendMessage(hwnd, WM_NCDESTROY, 0, 0);
  State& st = state();
  Ref<ThreadQueue> queue;
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOf(hwnd);
    if (!w) return;
    forgetWindowState(w);
    if (w->parent) {
      auto& siblings = w->parent->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), w), siblings.end());
    }
    // Clears the back pointers of children still linked, which would otherwise point at a removed
    // window. finishTree finishes children first, but a refused WM_NCCREATE leads here directly.
    for (Window* c : w->children) c->parent = nullptr;
    w->children.clear();
    if (w->thread) {
      auto& list = w->thread->windows;
      list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
      // Keeps a reference to the queue so it can be cleaned after the state lock is released; the
      // two locks are not nested here.
      queue = w->thread->queue;
    }
    if (w->cls) --w->cls->windowCount;
    w->dead = true;
    // Comes last under the lock: windowOf no longer finds the handle afterwards, and w must not be
    // used once the table has dropped its reference.
    st.windows.remove(reinterpret_cast<uintptr_t>(hwnd));
  }
  if (queue) {
    // Timers and pending paints name the window by handle, so they are purged to keep the queue
    // from serving a window that is gone.
    std::lock_guard<std::mutex> g(queue->lock());
    auto& timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                 timers.end());
    auto& paints = queue->paintWindows;
    paints.erase(std::remove(paints.begin(), paints.end(), hwnd), paints.end());
  }
  if (DisplayBackend* display = st.display.load()) display->windowDestroyed(hwnd);
  if (PaintBackend* paint = st.paint.load()) paint->windowDestroyed(hwnd);
}

// Returns a snapshot of handles instead of pointers, since callers send messages between the
// entries and a handler may destroy a sibling. An unknown handle gives an empty list.
std::vector<HWND> childHandles(HWND hwnd) {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> g(state().lock);
  if (Window* w = windowOf(hwnd)) {
    for (Window* c : w->children) out.push_back(c->hwnd);
  }
  return out;
}

// Parents hear WM_DESTROY before their children: for A with children B and C, and D inside B, the
// order is A, B, D, C. Children are listed after the parent's handler has run, so those it
// destroyed are left out.
void sendDestroyTree(HWND hwnd) {
  sendMessage(hwnd, WM_DESTROY, 0, 0);
  for (HWND c : childHandles(hwnd)) sendDestroyTree(c);
}

// Runs bottom-up, so the same tree is finished as D, B, C, A and a parent outlives its children.
void finishTree(HWND hwnd) {
  for (HWND c : childHandles(hwnd)) finishTree(c);
  finishWindow(hwnd);
}

void sendSizeAndMove(HWND hwnd) {
  RECT client{};
  DWORD style = 0;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w) return;
    client = w->clientRect;
    style = w->style;
  }
  // During creation this is SIZE_RESTORED unless a handler changed the style, because
  // CreateWindowExW holds the minimise and maximise bits back until ShowWindow.
  WPARAM type = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
  sendMessage(hwnd, WM_SIZE, type, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  sendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
}

}  // namespace
}  // namespace user
}  // namespace platform

using namespace platform::user;
using platform::Ref;

// Registers the window under the lock, then sends its creation messages without it. Handlers may
// destroy the window at any step, so later steps look the handle up again instead of relying on w.
HWND CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                     int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  ThreadInfo* t = currentThread();
  if (!t) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  State& st = state();
  auto ref = platform::makeRef<Window>();
  Window* w = ref.get();
  // These bits are kept out of the stored style so the window starts hidden and normal; ShowWindow
  // applies them at the end as a real state change. The CREATESTRUCTW still reports them.
  DWORD visibleStyle = dwStyle & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  HWND hwnd;
  {
    std::lock_guard<std::mutex> g(st.lock);
    std::shared_ptr<WindowClass> cls = findClass(lpClassName);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    Window* parent = nullptr;
    HWND owner = nullptr;
    // A message-only window keeps a null parent and so enters no z-order.
    if (hWndParent == HWND_MESSAGE) {
      w->messageOnly = true;
      dwStyle &= ~static_cast<DWORD>(WS_CHILD);
    } else if (dwStyle & WS_CHILD) {
      parent = windowOf(hWndParent);
      if (!parent) {
        SetLastError(hWndParent ? ERROR_INVALID_WINDOW_HANDLE : ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
    } else {
      parent = st.desktop;
      if (hWndParent) {
        Window* o = windowOf(hWndParent);
        if (!o) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
          return nullptr;
        }
        // Ownership is held between top-level windows: naming a button inside a dialog makes the
        // dialog the owner, and naming the desktop means no owner.
        Window* root = rootOf(o);
        owner = root == st.desktop ? nullptr : root->hwnd;
      }
    }
    if (!(dwStyle & (WS_CHILD | WS_POPUP))) {
      dwStyle |= WS_CAPTION | WS_CLIPSIBLINGS;
      dwExStyle |= WS_EX_WINDOWEDGE;
    }
    defaultPlacement(st, dwStyle, X, Y, nWidth, nHeight);
    w->cls = cls;
    w->thread = t;
    w->threadRef = Ref<platform::KernelObject>::share(t);
    w->style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = dwExStyle;
    w->owner = owner;
    w->proc = cls->proc;
    w->instance = hInstance;
    w->id = (dwStyle & WS_CHILD) ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->windowRect = RECT{X, Y, X + nWidth, Y + nHeight};
    w->clientRect = w->windowRect;
    w->normalRect = w->windowRect;
    // Done before linking, so a failed insert leaves no sibling list, thread list or class count
    // to undo.
    uintptr_t value = st.windows.insert(Ref<platform::KernelObject>(ref));
    if (!value) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    hwnd = reinterpret_cast<HWND>(value);
    w->hwnd = hwnd;
    w->parent = parent;
    if (parent) linkWindow(parent, w);
    t->windows.push_back(hwnd);
    ++cls->windowCount;
  }
  if (DisplayBackend* display = st.display.load()) display->windowCreated(hwnd);

  CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X,
                   static_cast<LONG>(dwStyle | visibleStyle), lpWindowName, lpClassName, dwExStyle};
  if ((dwStyle & WS_THICKFRAME) || !(dwStyle & (WS_POPUP | WS_CHILD))) {
    MINMAXINFO mmi;
    getMinMaxInfo(hwnd, mmi);
    // The minimum is applied last and wins a conflict. With limits 120 and 2000, a width of 50
    // becomes 120 and 3000 becomes 2000.
    int cx = std::max<int>(std::min<int>(nWidth, mmi.ptMaxTrackSize.x), mmi.ptMinTrackSize.x);
    int cy = std::max<int>(std::min<int>(nHeight, mmi.ptMaxTrackSize.y), mmi.ptMinTrackSize.y);
    std::lock_guard<std::mutex> g(st.lock);
    if (Window* live = windowOf(hwnd)) {
      live->windowRect.right = live->windowRect.left + cx;
      live->windowRect.bottom = live->windowRect.top + cy;
      live->clientRect = live->windowRect;
      live->normalRect = live->windowRect;
    }
  }
  if (!sendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // A refused WM_NCCREATE skips WM_DESTROY and sends only WM_NCDESTROY, unlike a failed
    // WM_CREATE, which goes through DestroyWindow.
    if (IsWindow(hwnd)) finishWindow(hwnd);
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  RECT rc{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* live = windowOf(hwnd);
    if (!live) return nullptr;
    rc = live->windowRect;
  }
  // With FALSE the parameter is a single rectangle: the window rectangle goes in and the client
  // rectangle comes out.
  sendMessage(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* live = windowOf(hwnd);
    if (!live) return nullptr;
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    live->clientRect = rc;
  }
  if (sendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  sendSizeAndMove(hwnd);
  if ((dwStyle & WS_CHILD) && !(dwExStyle & WS_EX_NOPARENTNOTIFY)) {
    sendMessage(hWndParent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, reinterpret_cast<LONG_PTR>(hMenu)),
                reinterpret_cast<LPARAM>(hwnd));
  }
  if (visibleStyle & WS_VISIBLE) {
    int cmd = (visibleStyle & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
              : (visibleStyle & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                             : SW_SHOW;
    ShowWindow(hwnd, cmd);
  }
  notifyPlaced(hwnd);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

// Collects what it needs under the lock, then acts without it, since nearly every step can run
// window procedures.
BOOL DestroyWindow(HWND hWnd) {
  State& st = state();
  ThreadInfo* t = currentThread();
  std::vector<HWND> owned;
  HWND parent = nullptr;
  LONG_PTR id = 0;
  bool notifyParent = false;
  bool visible = false;
  bool holdsCapture = false;
  bool holdsFocus = false;
  bool wasActive = false;
  HWND activateNext = nullptr;
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    if (w == st.desktop || w->thread != t) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that destroys its own window again during the teardown gets TRUE and starts no
    // second pass.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Only the calling thread's windows are searched, as DestroyWindow refuses those of other
    // threads.
    for (auto& entry : t->windows) {
      Window* o = windowOf(entry);
      if (o && o->owner == hWnd && !o->destroying) owned.push_back(entry);
    }
    if (!isTopLevel(w)) {
      parent = w->parent->hwnd;
      id = w->id;
      notifyParent = !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    }
    visible = (w->style & WS_VISIBLE) != 0;
    Window* cap = windowOf(st.capture);
    holdsCapture = cap && isDescendant(w, cap);
    Window* focus = windowOf(t->focus);
    holdsFocus = focus && isDescendant(w, focus);
    wasActive = t->active == hWnd;
    if (wasActive && w->owner) {
      Window* o = windowOf(w->owner);
      if (o && !o->destroying && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) activateNext = o->hwnd;
    }
  }
  for (HWND o : owned) DestroyWindow(o);
  if (notifyParent) {
    sendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, id), reinterpret_cast<LPARAM>(hWnd));
  }
  if (visible) {
    setWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  }
  if (holdsCapture) ReleaseCapture();
  if (holdsFocus) SetFocus(nullptr);
  // Hiding an active window already passes activation on in setWindowPos, so the active window is
  // checked again to avoid doing it twice.
  if (wasActive && GetActiveWindow() == hWnd) activateWindow(activateNext, WA_ACTIVE);
  // The whole tree gets WM_DESTROY before finishTree removes the first handle, so handlers can
  // still reach their children.
  sendDestroyTree(hWnd);
  finishTree(hWnd);
  return TRUE;
}

BOOL IsWindow(HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  return windowOf(hWnd) != nullptr;
}

HWND GetDesktopWindow(void) { return state().desktopHwnd; }
