// Enabling, activation, keyboard focus and mouse capture. Activation and focus belong to each
// thread; the capture and the foreground window are one for the whole system.
#include <algorithm>

#include "user_state.h"

namespace platform {
namespace user {

// Clears the references that thread and system state still hold to w. It takes no lock itself, so
// the caller must hold st.lock. It has to run while w and its descendants can still be looked up,
// because focus or capture on a child is found by walking from that child up to w.
void forgetWindowState(Window* w) {
  State& st = state();
  if (ThreadInfo* t = w->thread) {
    Window* focus = windowOf(t->focus);
    if (t->focus == w->hwnd || (focus && isDescendant(w, focus))) t->focus = nullptr;
    if (t->active == w->hwnd) t->active = nullptr;
  }
  Window* capture = windowOf(st.capture);
  if (st.capture == w->hwnd || (capture && isDescendant(w, capture))) st.capture = nullptr;
  if (st.foreground == w->hwnd) st.foreground = nullptr;
  if (st.tracked == w->hwnd) st.tracked = nullptr;
  if (st.lastDownWindow == w->hwnd) st.lastDownWindow = nullptr;
}

// Makes the root of hwnd the calling thread's active window, or leaves none active when hwnd is
// null, and returns the former one. State changes under st.lock, but messages go out after it is
// released: window procedures may call back into functions that take this non-recursive mutex. A
// null result can mean failure or that nothing was active before.
HWND activateWindow(HWND hwnd, int how) {
  State& st = state();
  ThreadInfo* t = currentThread();
  if (!t) return nullptr;
  HWND old;
  {
    std::lock_guard<std::mutex> g(st.lock);
    if (hwnd) {
      Window* w = windowOf(hwnd);
      if (!w || w->thread != t) return nullptr;
      w = rootOf(w);
      hwnd = w->hwnd;
      if (w->parent) {
        // Activation brings the window to the top of its band, without placement messages.
        auto& list = w->parent->children;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
        auto pos = list.begin();
        // A window that is not topmost goes just below the topmost ones: with children T1, T2, A,
        // B, activating B gives T1, T2, B, A. A topmost window goes to the very front.
        if (!(w->exStyle & WS_EX_TOPMOST)) {
          while (pos != list.end() && ((*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
        }
        list.insert(pos, w);
      }
    }
    old = t->active;
    // Comes after the reordering, so a window that is already active is still raised, but gets no
    // messages.
    if (old == hwnd) return old;
    t->active = hwnd;
    if (hwnd) st.foreground = hwnd;
    else if (st.foreground == old) st.foreground = nullptr;
  }
  // The old window may have been destroyed since it was recorded, hence the IsWindow test. It
  // hears of the change before the new window does.
  if (old && IsWindow(old)) {
    sendMessage(old, WM_NCACTIVATE, FALSE, 0);
    sendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(hwnd));
    // WM_ACTIVATEAPP is sent only when one side is null; a switch between two windows of the
    // thread sends none.
    if (!hwnd) sendMessage(old, WM_ACTIVATEAPP, FALSE, 0);
  }
  if (hwnd) {
    if (!old) sendMessage(hwnd, WM_ACTIVATEAPP, TRUE, 0);
    sendMessage(hwnd, WM_NCACTIVATE, TRUE, 0);
    sendMessage(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd)), reinterpret_cast<LPARAM>(old));
  }
  // A focus left behind in the window that lost activation is taken away.
  HWND strayFocus = nullptr;
  {
    // Focus and active window are read again because the handlers above may have changed both.
    // SetFocus takes the lock itself, so it is called only after this block; with null it
    // activates nothing and cannot loop back here.
    std::lock_guard<std::mutex> g(st.lock);
    Window* focus = windowOf(t->focus);
    Window* active = windowOf(t->active);
    if (focus && (!active || rootOf(focus) != active)) strayFocus = t->focus;
  }
  if (strayFocus) SetFocus(nullptr);
  if (DisplayBackend* display = st.display.load()) display->windowActivated(hwnd);
  return old;
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

// Returns whether the window was disabled before the call, not whether the call succeeded. If the
// state already matches, it returns without sending messages.
BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
  bool wasDisabled;
  bool focusInside = false;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (wasDisabled == !bEnable) return wasDisabled;
    if (bEnable) {
      w->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      w->style |= WS_DISABLED;
      Window* focus = w->thread ? windowOf(w->thread->focus) : nullptr;
      // Noted under the lock but acted on later. SetFocus works on the calling thread's focus, so
      // a window of another thread keeps its own.
      focusInside = focus && isDescendant(w, focus) && w->thread == currentThread();
    }
  }
  if (!bEnable) {
    sendMessage(hWnd, WM_CANCELMODE, 0, 0);
    if (focusInside) SetFocus(nullptr);
  }
  sendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

HWND SetActiveWindow(HWND hWnd) {
  if (hWnd) {
    // The check has its own scope, since activateWindow locks the same mutex.
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return nullptr;
    if (w->thread != currentThread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  return activateWindow(hWnd, WA_ACTIVE);
}

HWND GetActiveWindow(void) {
  ThreadInfo* t = currentThread();
  std::lock_guard<std::mutex> g(state().lock);
  return t && windowOf(t->active) ? t->active : nullptr;
}

BOOL SetForegroundWindow(HWND hWnd) {
  ThreadInfo* owner = nullptr;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    w = rootOf(w);
    hWnd = w->hwnd;
    owner = w->thread;
    // Set here as well because activateWindow returns early, without touching the foreground, when
    // the window is already active.
    state().foreground = hWnd;
  }
  // Another thread's window becomes active when that thread next asks; its own is activated now.
  if (owner == currentThread()) activateWindow(hWnd, WA_ACTIVE);
  return TRUE;
}

HWND GetForegroundWindow(void) {
  std::lock_guard<std::mutex> g(state().lock);
  return windowOf(state().foreground) ? state().foreground : nullptr;
}

// Moves the calling thread's focus and returns the window that had it. The root of hWnd is
// activated first, so focus ends up inside the active window.
HWND SetFocus(HWND hWnd) {
  State& st = state();
  ThreadInfo* t = currentThread();
  if (!t) return nullptr;
  HWND root = nullptr;
  bool needsActivation = false;
  if (hWnd) {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOrError(hWnd);
    if (!w) return nullptr;
    if (w->thread != t) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    root = rootOf(w)->hwnd;
    needsActivation = t->active != root;
  }
  if (needsActivation) activateWindow(root, WA_ACTIVE);
  HWND old;
  {
    std::lock_guard<std::mutex> g(st.lock);
    // Activation sent messages with the lock released, so a handler may have destroyed hWnd by
    // now.
    if (hWnd && !windowOf(hWnd)) return nullptr;
    old = windowOf(t->focus) ? t->focus : nullptr;
    if (old == hWnd) return old;
    t->focus = hWnd;
  }
  if (old) sendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus again; then WM_SETFOCUS would be untrue and
  // is left out.
  if (hWnd && GetFocus() == hWnd) sendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus(void) {
  ThreadInfo* t = currentThread();
  std::lock_guard<std::mutex> g(state().lock);
  return t && windowOf(t->focus) ? t->focus : nullptr;
}

// The former holder may belong to another thread, as the capture is shared. It is told which
// window took over, unless the same window captures again.
HWND SetCapture(HWND hWnd) {
  State& st = state();
  ThreadInfo* t = currentThread();
  HWND old;
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOrError(hWnd);
    if (!w) return nullptr;
    if (w->thread != t) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    Window* previous = windowOf(st.capture);
    old = previous ? st.capture : nullptr;
    st.capture = hWnd;
  }
  if (old && old != hWnd) sendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
  return old;
}

// Gives up the capture only if a window of the calling thread holds it. Otherwise nothing changes,
// and the result is still TRUE.
BOOL ReleaseCapture(void) {
  State& st = state();
  ThreadInfo* t = currentThread();
  HWND old = nullptr;
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOf(st.capture);
    if (w && w->thread == t) {
      old = st.capture;
      st.capture = nullptr;
    }
  }
  if (old) sendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture(void) {
  ThreadInfo* t = currentThread();
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOf(state().capture);
  // A capture held by another thread is reported as none.
  return w && w->thread == t ? state().capture : nullptr;
}
