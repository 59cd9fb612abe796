// Input as a display would deliver it, key state, the cursor and mouse tracking. Each event
// is routed when it happens (to the capture window, the window under the point, or the focus
// window of the foreground thread) and queued to that window's thread.
#include <algorithm>
#include <cstring>

#include "metrics.h"
#include "user_state.h"

namespace platform {
namespace user {

// Turns mouse, key and window events into records queued to the thread of the target window. The
// usual path has two steps: under the state lock the shared cursor and key table are updated, a
// target is chosen and makeEvent fills a record; with the lock released, deliver puts it in the
// queue. The updates must come before makeEvent, which copies the cursor and the keys. Moves and
// buttons go to the capture window or the one under the cursor, keys, characters and the wheel to
// the focus. GetAsyncKeyState reads the shared table, GetKeyState the calling thread's own.
Window* windowFromPointLocked(POINT pt);
void enqueueInput(ThreadQueue& q, const InputEvent& e);

namespace {

// Tests the high bit, which means down. Callers run setKey first, so a left press carries
// MK_LBUTTON and its release does not.
WPARAM mouseKeyFlags(const BYTE* keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

bool inRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

RECT screenClientRect(const Window* w) {
  POINT o = clientOrigin(w);
  return RECT{o.x, o.y, o.x + (w->clientRect.right - w->clientRect.left), o.y + (w->clientRect.bottom - w->clientRect.top)};
}

// Lock held: when the pointer has left the tracked window, the leave message to post.
HWND takeLeave(POINT pt, UINT& message) {
  State& st = state();
  Window* tw = windowOf(st.tracked);
  if (!tw) {
    // The tracked window no longer exists, so the request is dropped with no message to post.
    st.tracked = nullptr;
    return nullptr;
  }
  bool nonClient = (st.trackFlags & TME_NONCLIENT) != 0;
  // Lying inside the rectangle is not enough: another window, a child included, may cover the
  // tracked one at this point, and then the pointer has left it.
  bool inside = windowFromPointLocked(pt) == tw && inRect(nonClient ? screenWindowRect(tw) : screenClientRect(tw), pt);
  if (inside) return nullptr;
  message = nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE;
  HWND h = st.tracked;
  // A request gives one leave message; the window must call TrackMouseEvent again to get another.
  st.tracked = nullptr;
  st.trackFlags = 0;
  return h;
}

// Must run with the state lock held, as it raises the shared sequence number and copies shared
// state. The key table is copied whole because it may have changed by the time the thread takes
// the event.
InputEvent makeEvent(HWND target, UINT message, WPARAM wParam, LPARAM lParam, bool captured) {
  State& st = state();
  InputEvent e;
  e.seq = ++st.inputSeq;
  e.target = target;
  e.message = message;
  e.wParam = wParam;
  e.lParam = lParam;
  e.screen = st.cursor;
  e.time = static_cast<DWORD>(nowMs());
  e.captured = captured;
  std::memcpy(e.keys, st.keys, sizeof e.keys);
  return e;
}

// Lock held: where a mouse event at the cursor goes, and whether through the capture.
Window* mouseTarget(bool& captured) {
  State& st = state();
  // The capture window gets the event wherever the pointer is, even outside that window.
  if (Window* c = windowOf(st.capture)) {
    captured = true;
    return c;
  }
  captured = false;
  return windowFromPointLocked(st.cursor);
}

// Lock held: the window keys go to; system keys when it is the active window without focus.
Window* keyTarget(bool& noFocus) {
  State& st = state();
  Window* fg = windowOf(st.foreground);
  ThreadInfo* t = fg ? fg->thread : nullptr;
  noFocus = false;
  // No foreground window, or one without a thread, means keys have nowhere to go; callers drop the
  // event on null.
  if (!t) return nullptr;
  if (Window* f = windowOf(t->focus)) return f;
  noFocus = true;
  return windowOf(t->active);
}

void setKey(BYTE* keys, UINT vk, bool down) {
  if (down) {
    // The low bit is the toggle and flips only when the key goes from up to down, so auto-repeat
    // leaves it alone. Starting at 0x00, a press gives 0x81, a repeat 0x81, the release 0x01, the
    // next press 0x80 and its release 0x00.
    if (!(keys[vk] & 0x80)) keys[vk] ^= 1;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= static_cast<BYTE>(~0x80);
  }
}

UINT genericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// Callers have released the state lock by now, so it is not held while the queue's lock is taken.
// The leave message is posted before the event that caused it is queued. The queue is null when no
// window took the event, and then only the leave message goes out.
void deliver(Ref<ThreadQueue> q, const InputEvent& e, HWND leave, UINT leaveMessage) {
  if (leave) PostMessageW(leave, leaveMessage, 0, 0);
  if (q) enqueueInput(*q, e);
}

}  // namespace

void enqueueInput(ThreadQueue& q, const InputEvent& e) {
  std::lock_guard<std::mutex> g(q.lock());
  // A queue whose thread has ended takes no more input; the event is dropped silently.
  if (q.ended) return;
  q.input.push_back(e);
  q.wakeLocked();
}

// Gives the character of a key on a US layout, or 0 when the key makes none. Shift and Ctrl are
// read from the down bit, Caps Lock from the toggle bit.
WCHAR charOfKey(UINT vk, const BYTE* keys) {
  bool shift = keys[VK_SHIFT] & 0x80, ctrl = keys[VK_CONTROL] & 0x80, caps = keys[VK_CAPITAL] & 1;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control codes 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3.
    if (ctrl) return static_cast<WCHAR>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other, so the letter is a capital only when exactly one of
    // them is on.
    return static_cast<WCHAR>((shift != caps) ? vk : vk + ('a' - 'A'));
  }
  // From here on Ctrl allows only the few keys listed; a digit with Ctrl, for example, gives 0.
  if (ctrl) {
    switch (vk) {
      case VK_OEM_4: return 27;
      case VK_OEM_5: return 28;
      case VK_OEM_6: return 29;
      case VK_RETURN: return 10;
      case VK_BACK: return 0x7F;
      default: return 0;
    }
  }
  // The string is indexed by the digit, so it starts with the character above 0: Shift+2 picks
  // index 2, '@'.
  if (vk >= '0' && vk <= '9') return shift ? L")!@#$%^&*("[vk - '0'] : static_cast<WCHAR>(vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<WCHAR>('0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return L' ';
    case VK_RETURN: return L'\r';
    case VK_BACK: return 8;
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return L'*';
    case VK_ADD: return L'+';
    case VK_SUBTRACT: return L'-';
    case VK_DECIMAL: return L'.';
    case VK_DIVIDE: return L'/';
    case VK_OEM_1: return shift ? L':' : L';';
    case VK_OEM_PLUS: return shift ? L'+' : L'=';
    case VK_OEM_COMMA: return shift ? L'<' : L',';
    case VK_OEM_MINUS: return shift ? L'_' : L'-';
    case VK_OEM_PERIOD: return shift ? L'>' : L'.';
    case VK_OEM_2: return shift ? L'?' : L'/';
    case VK_OEM_3: return shift ? L'~' : L'`';
    case VK_OEM_4: return shift ? L'{' : L'[';
    case VK_OEM_5: return shift ? L'|' : L'\\';
    case VK_OEM_6: return shift ? L'}' : L']';
    case VK_OEM_7: return shift ? L'"' : L'\'';
    default: return 0;
  }
}

void injectMouseMove(int x, int y) {
  State& st = state();
  Ref<ThreadQueue> q;
  InputEvent e{};
  HWND leave;
  UINT leaveMessage = 0;
  {
    std::lock_guard<std::mutex> g(st.lock);
    st.cursor = POINT{x, y};
    // Checked after the cursor is moved and before the target is chosen, so the window being left
    // is judged by the new position.
    leave = takeLeave(st.cursor, leaveMessage);
    bool captured;
    if (Window* target = mouseTarget(captured)) {
      e = makeEvent(target->hwnd, WM_MOUSEMOVE, mouseKeyFlags(st.keys), 0, captured);
      if (target->thread) q = target->thread->queue;
    }
  }
  deliver(q, e, leave, leaveMessage);
}

void injectMouseButton(UINT button, bool down, int x, int y) {
  UINT base;
  switch (button) {
    case VK_LBUTTON: base = WM_LBUTTONDOWN; break;
    case VK_RBUTTON: base = WM_RBUTTONDOWN; break;
    case VK_MBUTTON: base = WM_MBUTTONDOWN; break;
    default: return;
  }
  State& st = state();
  Ref<ThreadQueue> q;
  InputEvent e{};
  HWND leave;
  UINT leaveMessage = 0;
  {
    std::lock_guard<std::mutex> g(st.lock);
    st.cursor = POINT{x, y};
    setKey(st.keys, button, down);
    leave = takeLeave(st.cursor, leaveMessage);
    bool captured;
    Window* target = mouseTarget(captured);
    if (target) {
      // The messages of a button are consecutive: base is down, base + 1 is up and base + 2 is the
      // double click. For the left button these are 0x201, 0x202 and 0x203.
      UINT message = down ? base : base + 1;
      if (down) {
        ULONGLONG now = nowMs();
        // A double click needs a class with CS_DBLCLKS, and the same button on the same window as
        // the last press, within the time limit and within half of kDoubleClickArea on each axis.
        bool dbl = target->cls && (target->cls->style & CS_DBLCLKS) && st.lastDownMessage == base &&
                   st.lastDownWindow == target->hwnd && now - st.lastDownTime <= kDoubleClickTime &&
                   std::abs(x - st.lastDownPoint.x) <= kDoubleClickArea / 2 &&
                   std::abs(y - st.lastDownPoint.y) <= kDoubleClickArea / 2;
        if (dbl) {
          message = base + 2;
          // Forgetting the press keeps a third quick one from pairing with the second: three
          // presses give down, double click, down.
          st.lastDownMessage = 0;
        } else {
          st.lastDownMessage = base;
          st.lastDownWindow = target->hwnd;
          st.lastDownTime = now;
          st.lastDownPoint = st.cursor;
        }
      }
      e = makeEvent(target->hwnd, message, mouseKeyFlags(st.keys), 0, captured);
      if (target->thread) q = target->thread->queue;
    }
  }
  deliver(q, e, leave, leaveMessage);
}

void injectMouseWheel(int delta, int x, int y) {
  State& st = state();
  Ref<ThreadQueue> q;
  InputEvent e{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    st.cursor = POINT{x, y};
    bool noFocus;
    Window* target = keyTarget(noFocus);
    if (!target) return;
    // The low word holds the button and key flags, the high word the signed delta: -120 is stored
    // as 0xFF88. The cast through SHORT and WORD keeps the sign from spilling into other bits.
    e = makeEvent(target->hwnd, WM_MOUSEWHEEL,
                  MAKEWPARAM(static_cast<WORD>(mouseKeyFlags(st.keys)), static_cast<WORD>(static_cast<SHORT>(delta))), 0,
                  false);
    if (target->thread) q = target->thread->queue;
  }
  deliver(q, e, nullptr, 0);
}

namespace {

void keyEvent(UINT vk, bool down, const std::wstring* text) {
  // Codes outside 1 to 0xFE are ignored before they can index the key table.
  if (vk == 0 || vk > 0xFE) return;
  State& st = state();
  Ref<ThreadQueue> q;
  InputEvent e{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    UINT key = genericKey(vk);
    // Must be read before setKey changes the entry, since it becomes the previous-state bit of
    // lParam.
    bool wasDown = (st.keys[key] & 0x80) != 0;
    bool altHeld = key == VK_MENU || (st.keys[VK_MENU] & 0x80);
    // Recorded before a target is looked for, so GetAsyncKeyState knows of the key even when no
    // window can receive it.
    setKey(st.keys, vk, down);
    // A press of VK_LSHIFT is entered under VK_SHIFT as well, the code that mouseKeyFlags and
    // charOfKey look at.
    if (key != vk) setKey(st.keys, key, down);
    bool ctrl = (st.keys[VK_CONTROL] & 0x80) != 0;
    bool noFocus;
    Window* target = keyTarget(noFocus);
    if (!target) return;
    // Alt makes a system key, but Ctrl and Alt together make an ordinary one. F10 and keys sent to
    // an active window without focus are system keys too.
    bool sys = (altHeld && !ctrl) || key == VK_F10 || noFocus;
    UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Starts with a repeat count of 1. A first press of A gives 0x00000001, a repeat 0x40000001
    // and the release 0xC0000001. Alt+F4 going down gives 0x20000001, whose high word holds the
    // KF_ALTDOWN bit that DefWindowProcW tests.
    auto lParam = static_cast<DWORD>(1);
    if (altHeld && !ctrl) lParam |= 1u << 29;
    if (wasDown) lParam |= 1u << 30;
    if (!down) lParam |= 1u << 31;
    e = makeEvent(target->hwnd, message, key, static_cast<LPARAM>(lParam), false);
    if (text) {
      e.hasText = true;
      e.text = *text;
    }
    if (target->thread) q = target->thread->queue;
  }
  deliver(q, e, nullptr, 0);
}

// Queues a request of the display to the thread of a top-level window.
void windowRequest(HWND hwnd, InputEvent::Kind kind, const RECT& place) {
  State& st = state();
  Ref<ThreadQueue> q;
  InputEvent e{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOf(hwnd);
    if (!w || !w->thread) return;
    // The request carries no message; its kind says what is asked. It joins the same queue as keys
    // and mouse events and so keeps its place among them.
    e = makeEvent(hwnd, WM_NULL, 0, 0, false);
    e.kind = kind;
    e.place = place;
    q = w->thread->queue;
  }
  deliver(q, e, nullptr, 0);
}

}  // namespace

void injectKey(UINT vk, bool down) { keyEvent(vk, down, nullptr); }

void injectKeyWithText(UINT vk, bool down, const std::wstring& text) { keyEvent(vk, down, &text); }

void injectMouseLeave(HWND topLevel) {
  State& st = state();
  HWND leave = nullptr;
  UINT message = WM_MOUSELEAVE;
  {
    std::lock_guard<std::mutex> g(st.lock);
    Window* top = windowOf(topLevel);
    Window* tracked = windowOf(st.tracked);
    // Only tracking inside this top-level window ends; if the tracked window belongs to another
    // one, the request stays.
    if (!top || !tracked || rootOf(tracked) != top) return;
    if (st.trackFlags & TME_NONCLIENT) message = WM_NCMOUSELEAVE;
    leave = st.tracked;
    st.tracked = nullptr;
    st.trackFlags = 0;
  }
  PostMessageW(leave, message, 0, 0);
}

void injectPlacement(HWND hwnd, const RECT& windowRect) { windowRequest(hwnd, InputEvent::kPlace, windowRect); }

void injectActivation(HWND hwnd, bool active) {
  windowRequest(hwnd, active ? InputEvent::kActivate : InputEvent::kDeactivate, RECT{});
}

void injectIconic(HWND hwnd, bool iconic) {
  windowRequest(hwnd, iconic ? InputEvent::kMinimize : InputEvent::kRestore, RECT{});
}

void injectChar(WCHAR ch) {
  State& st = state();
  Ref<ThreadQueue> q;
  InputEvent e{};
  {
    std::lock_guard<std::mutex> g(st.lock);
    bool noFocus;
    Window* target = keyTarget(noFocus);
    if (!target) return;
    // Queues the character itself with a repeat count of 1; no key goes down or up and the key
    // table is untouched.
    e = makeEvent(target->hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1, false);
    if (target->thread) q = target->thread->queue;
  }
  deliver(q, e, nullptr, 0);
}

void resetInputState() {
  State& st = state();
  {
    std::lock_guard<std::mutex> g(st.lock);
    std::memset(st.keys, 0, sizeof st.keys);
    st.capture = nullptr;
    st.tracked = nullptr;
    st.trackFlags = 0;
    // With no press remembered, the next one cannot complete a double click begun before the
    // reset.
    st.lastDownMessage = 0;
    st.lastDownWindow = nullptr;
  }
  // Only the calling thread's key table is cleared; the tables of other threads and events already
  // queued stay.
  if (ThreadInfo* t = currentThread()) std::memset(t->keys, 0, sizeof t->keys);
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

SHORT GetKeyState(int nVirtKey) {
  ThreadInfo* t = currentThread();
  if (!t || nVirtKey < 0 || nVirtKey > 0xFF) return 0;
  BYTE k = t->keys[nVirtKey];
  // The down bit moves from 0x80 to 0x8000, which makes the result negative, and the toggle stays
  // in bit 0: 0x81 gives 0x8001.
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vKey) {
  if (vKey < 0 || vKey > 0xFF) return 0;
  std::lock_guard<std::mutex> g(state().lock);
  // Reports only whether the key is down now; the toggle bit is left out.
  return static_cast<SHORT>((state().keys[vKey] & 0x80) ? 0x8000 : 0);
}

BOOL GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(state().lock);
  *lpPoint = state().cursor;
  return TRUE;
}

BOOL SetCursorPos(int X, int Y) {
  RECT m;
  {
    std::lock_guard<std::mutex> g(state().lock);
    m = state().monitor;
  }
  // The right and bottom edges lie outside the monitor, hence the minus one: on a monitor from 0
  // to 1920, an X of 5000 becomes 1919.
  X = std::min<int>(std::max<int>(X, m.left), m.right - 1);
  Y = std::min<int>(std::max<int>(Y, m.top), m.bottom - 1);
  // Goes the same way as a real move, so windows get WM_MOUSEMOVE and any leave message. The state
  // lock had to be released first, because injectMouseMove takes it again.
  injectMouseMove(X, Y);
  return TRUE;
}

HCURSOR SetCursor(HCURSOR hCursor) {
  HCURSOR old;
  {
    std::lock_guard<std::mutex> g(state().lock);
    old = state().currentCursor;
    state().currentCursor = hCursor;
  }
  // The display is told only of a real change, and after the lock is released.
  if (old != hCursor) {
    if (DisplayBackend* display = state().display.load()) display->cursorChanged(hCursor);
  }
  return old;
}

HCURSOR GetCursor(void) {
  std::lock_guard<std::mutex> g(state().lock);
  return state().currentCursor;
}

namespace {

// Stock cursors are fixed values; resources of modules come with the resource face.
constexpr uintptr_t kStockCursorBase = 0x7FFF0000u;

bool isStockId(LPCWSTR name) {
  // A name that is a string pointer must be ruled out before its value is compared as a number.
  if (!IS_INTRESOURCE(name)) return false;
  auto id = reinterpret_cast<uintptr_t>(name);
  return id >= 32512 && id <= 32651;
}

}  // namespace

HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  if (!hInstance && isStockId(lpCursorName)) {
    // The handle is just a number with no object behind it, and the same id gives the same handle
    // each time, so SetCursor can compare them. IDC_ARROW, 32512 or 0x7F00, becomes 0x7FFF7F00.
    return reinterpret_cast<HCURSOR>(kStockCursorBase + reinterpret_cast<uintptr_t>(lpCursorName));
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& st = state();
  HWND leaveNow = nullptr;
  UINT leaveMessage = 0;
  {
    std::lock_guard<std::mutex> g(st.lock);
    if (tme->dwFlags & TME_QUERY) {
      // A tracked window that has since been destroyed is reported as no tracking at all.
      tme->dwFlags = windowOf(st.tracked) ? st.trackFlags : 0;
      tme->hwndTrack = windowOf(st.tracked) ? st.tracked : nullptr;
      tme->dwHoverTime = 0;
      return TRUE;
    }
    Window* w = windowOrError(tme->hwndTrack);
    if (!w) return FALSE;
    if (tme->dwFlags & TME_CANCEL) {
      // Cancelling for a window that is not the tracked one succeeds and changes nothing.
      if (st.tracked == tme->hwndTrack) {
        st.trackFlags &= ~(tme->dwFlags & (TME_LEAVE | TME_HOVER | TME_NONCLIENT));
        // TME_NONCLIENT only says which area is meant, so once the leave and hover flags are gone
        // nothing is left to track.
        if (!(st.trackFlags & (TME_LEAVE | TME_HOVER))) st.tracked = nullptr;
      }
      return TRUE;
    }
    if (tme->dwFlags & TME_LEAVE) {
      st.tracked = tme->hwndTrack;
      st.trackFlags = tme->dwFlags & (TME_LEAVE | TME_NONCLIENT);
      // Tracking asked for while the pointer is already elsewhere ends at once.
      leaveNow = takeLeave(st.cursor, leaveMessage);
    }
  }
  // Posted outside the lock, like the leave messages of the inject functions.
  if (leaveNow) PostMessageW(leaveNow, leaveMessage, 0, 0);
  return TRUE;
}

UINT GetDoubleClickTime(void) { return kDoubleClickTime; }
