// Posting, retrieving and dispatching messages. Retrieval follows the Windows priorities: sent
// messages are served first, then posted messages, the quit request, input, WM_PAINT and, last,
// WM_TIMER. Every wait also serves messages sent from other threads.
#include <algorithm>

#include "user_state.h"

namespace platform {
namespace user {

namespace {

// Moves messages from a per-thread ThreadQueue to the window procedure. Posting calls build an MSG
// and append it under the queue lock; GetMessageW and PeekMessageW serve sends, then let
// retrieveMessage try posted messages, input, paint and timers in turn, and DispatchMessageW calls
// the procedure. Raw input stays raw until it is retrieved, because its final form depends on what
// the window answers at that moment. GetMessageW, WaitMessage and the MsgWait functions block in
// waitForInput. Window data is guarded by state().lock and queue data by the queue's own lock, and
// both are released before a window or timer procedure runs.
constexpr size_t kPostedLimit = 10000;
constexpr DWORD kErrorNotEnoughQuota = 1816;

// A range of 0 to 0 means no range at all; otherwise both ends are included.
bool rangeAccepts(const MessageFilter& f, UINT message) {
  if (f.first == 0 && f.last == 0) return true;
  return message >= f.first && message <= f.last;
}

// A filter window of -1 takes just messages without a window, a null one takes everything, and
// another handle must match exactly.
bool accepts(const MessageFilter& f, HWND hwnd, UINT message) {
  if (f.hwnd == reinterpret_cast<HWND>(-1)) {
    if (hwnd) return false;
  } else if (f.hwnd && f.hwnd != hwnd) {
    return false;
  }
  return rangeAccepts(f, message);
}

bool isMouseButtonDown(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_LBUTTONDBLCLK ||
         m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

UINT nonClientForm(UINT m) {
  if (m == WM_MOUSEMOVE) return WM_NCMOUSEMOVE;
  // The client and non-client button messages lie in the same order, so one offset converts them:
  // WM_LBUTTONDOWN 0x201 less 0x160 gives WM_NCLBUTTONDOWN 0xA1. Messages outside this span are
  // returned unchanged.
  if (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK) return m - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
  return m;
}

// Fails with an error code when the thread has ended or its queue is full. The ended check is made
// under the queue lock, so a caller may hold a queue whose thread finished after it was looked up.
bool postTo(ThreadQueue& q, const MSG& msg) {
  std::lock_guard<std::mutex> g(q.lock());
  if (q.ended) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (q.posted.size() >= kPostedLimit) {
    SetLastError(kErrorNotEnoughQuota);
    return false;
  }
  q.posted.push_back(msg);
  // The message is in the queue before the wake, so a woken waiter finds it.
  q.wakeLocked();
  return true;
}

// Takes state().lock for the cursor position. Both posting functions call it after their own block
// on that lock has closed.
MSG makeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{hwnd, message, wParam, lParam, static_cast<DWORD>(nowMs()), {}};
  std::lock_guard<std::mutex> g(state().lock);
  m.pt = state().cursor;
  return m;
}

// Turns raw mouse input into the message the window gets, asking the window where the point
// lies (WM_NCHITTEST) and letting it set the cursor and decide about activation first.
// False when the input is swallowed.
bool convertMouse(const InputEvent& e, MSG& out) {
  HWND h = e.target;
  if (!IsWindow(h)) return false;
  out = MSG{h, e.message, e.wParam, e.lParam, e.time, e.screen};
  if (e.message == WM_MOUSEWHEEL || e.message == WM_MOUSEHWHEEL) {
    // Wheel messages carry screen coordinates and skip the hit test, the cursor and activation.
    out.lParam = MAKELPARAM(e.screen.x, e.screen.y);
    return true;
  }
  POINT local = e.screen;
  ScreenToClient(h, &local);
  // With the mouse captured the window gets client coordinates wherever the point lies, so they
  // can be negative or beyond its size. No hit test is made.
  if (e.captured) {
    out.lParam = MAKELPARAM(local.x, local.y);
    return true;
  }
  auto hit = static_cast<LONG>(sendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(e.screen.x, e.screen.y)));
  if (isMouseButtonDown(e.message)) {
    HWND root = GetAncestor(h, GA_ROOT);
    // A click in a window whose root is already active, or refuses activation by style, goes on
    // without WM_MOUSEACTIVATE.
    if (root && root != GetActiveWindow() && !(GetWindowLongW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) {
      LRESULT answer = sendMessage(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELPARAM(hit, e.message));
      // An answer of 0 counts as MA_ACTIVATE. The two "eat" answers drop the click;
      // MA_ACTIVATEANDEAT still activates the window first.
      if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT || answer == 0) activateWindow(root, WA_CLICKACTIVE);
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return false;
    }
  }
  // The messages sent above ran program code that may have destroyed the window, so it is checked
  // again.
  if (!IsWindow(h)) return false;
  sendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(hit, e.message));
  if (hit == HTERROR) return false;
  if (hit == HTCLIENT || hit == HTTRANSPARENT) {
    out.lParam = MAKELPARAM(local.x, local.y);
  } else {
    // Outside the client area the hit code replaces the key flags in wParam and the point stays in
    // screen coordinates.
    out.message = nonClientForm(e.message);
    out.wParam = static_cast<WPARAM>(hit);
    out.lParam = MAKELPARAM(e.screen.x, e.screen.y);
  }
  return true;
}

// Takes the oldest posted message the filter accepts, which may lie behind others that it rejects;
// those keep their order.
bool retrievePosted(ThreadQueue& q, MSG& out, const MessageFilter& f, bool remove) {
  std::lock_guard<std::mutex> g(q.lock());
  if (f.mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!accepts(f, it->hwnd, it->message)) continue;
      out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
    // Quit is a flag, not a queue entry, so it shows up after the matching posted messages: with
    // two of them waiting, PostQuitMessage(3) gives both first and then WM_QUIT with wParam 3.
    if (q.quit && (!f.hwnd || f.hwnd == reinterpret_cast<HWND>(-1)) && rangeAccepts(f, WM_QUIT)) {
      out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, static_cast<DWORD>(nowMs()), {}};
      if (remove) q.quit = false;
      return true;
    }
  }
  return false;
}

// Carries out what the display asked of a window of this thread: a placement the window
// manager made, a change of activation, or the window manager iconifying it or giving it back.
void applyDisplayRequest(ThreadInfo& t, const InputEvent& e) {
  if (!IsWindow(e.target)) return;
  switch (e.kind) {
    case InputEvent::kPlace:
      // The request holds edges while setWindowPos takes a size: {100, 50, 740, 530} becomes
      // position 100, 50 and size 640 by 480.
      setWindowPos(e.target, nullptr, e.place.left, e.place.top, e.place.right - e.place.left,
                   e.place.bottom - e.place.top, SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case InputEvent::kActivate:
      // A hidden or disabled window, such as the owner of a modal box, is not activated.
      if (IsWindowVisible(e.target) && IsWindowEnabled(e.target)) activateWindow(e.target, WA_ACTIVE);
      break;
    case InputEvent::kDeactivate: {
      bool active;
      {
        std::lock_guard<std::mutex> g(state().lock);
        // A request for a window that has since lost activation is ignored, so it cannot
        // deactivate the window that took its place.
        active = t.active == e.target;
      }
      if (active) activateWindow(nullptr, WA_INACTIVE);
      break;
    }
    case InputEvent::kMinimize:
      // A window the program hid or minimised meanwhile stays as the program left it.
      if (IsWindowVisible(e.target) && !IsIconic(e.target)) ShowWindow(e.target, SW_SHOWMINNOACTIVE);
      break;
    case InputEvent::kRestore:
      if (IsIconic(e.target)) ShowWindow(e.target, SW_SHOWNOACTIVATE);
      break;
    case InputEvent::kInput: break;
  }
}

// Works through the input queue until one event becomes a message or none matches. Display
// requests met on the way are carried out here and never reach the caller as messages.
bool retrieveInput(ThreadInfo& t, MSG& out, const MessageFilter& f, bool remove) {
  ThreadQueue& q = *t.queue;
  if (!(f.mask & QS_INPUT)) return false;
  for (;;) {
    InputEvent e;
    {
      std::lock_guard<std::mutex> g(q.lock());
      auto it = std::find_if(q.input.begin(), q.input.end(), [&](const InputEvent& x) {
        // Display requests match whatever the filter says. A mouse event also matches by its
        // non-client form, since the hit test that decides between the two forms has not been made
        // yet.
        return x.kind != InputEvent::kInput || accepts(f, x.target, x.message) ||
               (x.message >= WM_MOUSEFIRST && x.message <= WM_MOUSELAST && accepts(f, x.target, nonClientForm(x.message)));
      });
      if (it == q.input.end()) return false;
      // The event is copied so that the queue lock can be released: convertMouse sends messages,
      // and their procedures may post or retrieve.
      e = *it;
      if (e.kind != InputEvent::kInput) q.input.erase(it);
    }
    if (e.kind != InputEvent::kInput) {
      applyDisplayRequest(t, e);
      continue;
    }
    bool keep = e.message >= WM_MOUSEFIRST && e.message <= WM_MOUSELAST
                    ? convertMouse(e, out)
                    : (IsWindow(e.target) && (out = MSG{e.target, e.message, e.wParam, e.lParam, e.time, e.screen}, true));
    // A swallowed event is removed even for a peek; otherwise the loop would find the same one
    // again.
    if (remove || !keep) {
      std::lock_guard<std::mutex> g(q.lock());
      // The queue may have changed while unlocked, so the event is looked up again by its sequence
      // number and may already be gone.
      auto it = std::find_if(q.input.begin(), q.input.end(), [&](const InputEvent& x) { return x.seq == e.seq; });
      if (it != q.input.end()) q.input.erase(it);
    }
    if (keep) {
      if (remove) {
        // The thread's key state moves on when the event is removed, not when it is peeked, so it
        // matches the input the program has taken.
        std::copy(std::begin(e.keys), std::end(e.keys), std::begin(t.keys));
        if (e.message >= WM_KEYFIRST && e.message <= WM_KEYLAST) {
          // Kept for TranslateMessage, which compares the key code before it uses the text.
          t.keyTextKnown = e.hasText;
          t.keyTextVk = static_cast<UINT>(e.wParam);
          t.keyText = e.text;
        }
      }
      return true;
    }
  }
}

// The window stays in paintWindows whether or not the caller removes messages. It leaves when
// updatePaintList sees an empty update region or a hidden window, so a program that never
// validates keeps getting WM_PAINT.
bool retrievePaint(ThreadQueue& q, MSG& out, const MessageFilter& f) {
  if (!(f.mask & QS_PAINT)) return false;
  std::lock_guard<std::mutex> g(q.lock());
  for (HWND h : q.paintWindows) {
    if (!accepts(f, h, WM_PAINT)) continue;
    out = MSG{h, WM_PAINT, 0, 0, static_cast<DWORD>(nowMs()), {}};
    return true;
  }
  return false;
}

bool retrieveTimer(ThreadQueue& q, MSG& out, const MessageFilter& f, bool remove) {
  if (!(f.mask & QS_TIMER)) return false;
  ULONGLONG now = nowMs();
  std::lock_guard<std::mutex> g(q.lock());
  Timer* best = nullptr;
  for (Timer& t : q.timers) {
    // Of the timers that are due and accepted, the one due longest wins; on a tie the earlier
    // entry stays.
    if (t.due <= now && accepts(f, t.hwnd, WM_TIMER) && (!best || t.due < best->due)) best = &t;
  }
  if (!best) return false;
  out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {}};
  // The next due time counts from now, so missed ticks merge: a 100 ms timer due at 1000 and taken
  // at 1350 gives one message and is due again at 1450.
  if (remove) best->due = now + best->elapse;
  return true;
}

}  // namespace

bool retrieveMessage(ThreadInfo& t, MSG& out, const MessageFilter& f, bool remove) {
  ThreadQueue& q = *t.queue;
  // The || chain stops at the first source that yields a message, and this sets the priorities.
  bool found = retrievePosted(q, out, f, remove) || retrieveInput(t, out, f, remove) || retrievePaint(q, out, f) ||
               retrieveTimer(q, out, f, remove);
  if (!found) return false;
  // Paint and timer messages are built with an empty point and get the current cursor position
  // here.
  if (out.pt.x == 0 && out.pt.y == 0 && out.message != WM_QUIT) {
    std::lock_guard<std::mutex> g(state().lock);
    out.pt = state().cursor;
  }
  // Remembered for GetMessageTime and GetMessagePos; a peek without removal updates them too.
  t.lastTime = out.time;
  t.lastPos = out.pt;
  return true;
}

// Waits for the thread's queue to hold something the filter accepts, for a message sent from
// another thread, or for one of the extra objects. Returns the index into extras, extraCount
// for the queue, extraCount + 1 for a sent message, WAIT_TIMEOUT or WAIT_FAILED.
DWORD waitForInput(ThreadInfo& t, const MessageFilter& f, DWORD timeoutMs, WaitableObject* const* extras,
                   DWORD extraCount) {
  ThreadQueue& q = *t.queue;
  // All bits set means no timer limits the wait. With the virtual clock active it stays so, since
  // timer due times cannot then be turned into a real waiting time.
  ULONGLONG due = ~0ULL;
  {
    std::lock_guard<std::mutex> g(q.lock());
    q.waitFilter = f;
    if (!virtualClockActive()) due = q.nextTimerDue(f);
  }
  DWORD wait = timeoutMs;
  if (due != ~0ULL) {
    ULONGLONG now = nowMs();
    ULONGLONG untilDue = due > now ? due - now : 0;
    // The nearer of time-out and timer wins: with 500 ms allowed, now at 1000 and a timer due at
    // 1200, the wait is 200 ms. The cap keeps a distant timer from being read as INFINITE.
    if (wait == INFINITE || untilDue < wait) wait = static_cast<DWORD>(std::min<ULONGLONG>(untilDue, 0x7FFFFFFF));
  }
  WaitableObject* objects[MAXIMUM_WAIT_OBJECTS + kExtraWaitObjects];
  for (DWORD i = 0; i < extraCount; ++i) objects[i] = extras[i];
  // The queue and the sent messages follow the extras, so that their indexes are extraCount and
  // extraCount + 1.
  objects[extraCount] = &q;
  objects[extraCount + 1] = t.sent.get();
  DWORD r = waitForObjects(objects, extraCount + 2, false, wait);
  // A wait shortened for a timer ends as a time-out, so a match is reported as queue input.
  // Without one WAIT_TIMEOUT is returned before the caller's time is up, and callers have to loop.
  if (r == WAIT_TIMEOUT && wait != timeoutMs) {
    std::lock_guard<std::mutex> g(q.lock());
    if (q.hasMatch(f, nowMs())) return extraCount;
  }
  return r;
}

}  // namespace user
}  // namespace platform

using namespace platform::user;
using platform::Ref;

BOOL PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (!hWnd) return PostThreadMessageW(GetCurrentThreadId(), Msg, wParam, lParam);
  Ref<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    if (!w->thread || w->thread->ended) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // The reference keeps the queue alive after state().lock is released, even if the window or
    // its thread goes away.
    q = w->thread->queue;
  }
  return postTo(*q, makeMessage(hWnd, Msg, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
  // The result is dropped; the call is made for its effect ahead of the lookup, when a thread
  // posts to itself.
  if (idThread == GetCurrentThreadId()) currentThread();
  Ref<ThreadQueue> q;
  {
    std::lock_guard<std::mutex> g(state().lock);
    auto it = state().threads.find(idThread);
    if (it == state().threads.end()) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    q = it->second->queue;
  }
  return postTo(*q, makeMessage(nullptr, Msg, wParam, lParam)) ? TRUE : FALSE;
}

// Sets a flag, so the posted-message limit does not apply and a second call before retrieval just
// replaces the exit code.
void PostQuitMessage(int nExitCode) {
  ThreadInfo* t = currentThread();
  if (!t) return;
  ThreadQueue& q = *t->queue;
  std::lock_guard<std::mutex> g(q.lock());
  q.quit = true;
  q.quitCode = nExitCode;
  q.wakeLocked();
}

namespace {

// Null and -1 are filter values rather than windows and pass without a lookup.
bool checkFilterWindow(HWND hWnd) {
  if (!hWnd || hWnd == reinterpret_cast<HWND>(-1)) return true;
  std::lock_guard<std::mutex> g(state().lock);
  return windowOrError(hWnd) != nullptr;
}

}  // namespace

BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
  ThreadInfo* t = currentThread();
  if (!t || !lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!checkFilterWindow(hWnd)) return -1;
  MessageFilter f{hWnd, wMsgFilterMin, wMsgFilterMax, QS_ALLINPUT};
  for (;;) {
    // Sends are served on each pass because waitForInput also returns for them; the loop need not
    // ask why it woke.
    serveIncomingSends(*t);
    // The result has three values: 0 for WM_QUIT, 1 for other messages and -1 for failure, so a
    // plain truth test takes failure for a message.
    if (retrieveMessage(*t, *lpMsg, f, true)) return lpMsg->message == WM_QUIT ? 0 : 1;
    if (waitForInput(*t, f, INFINITE, nullptr, 0) == WAIT_FAILED) return -1;
  }
}

BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
  ThreadInfo* t = currentThread();
  if (!t || !lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!checkFilterWindow(hWnd)) return FALSE;
  // The high word can narrow the kinds of message: PM_REMOVE | PM_QS_PAINT is 0x00200001, which
  // gives the mask 0x20, QS_PAINT. Zero there means all kinds.
  DWORD mask = wRemoveMsg >> 16;
  MessageFilter f{hWnd, wMsgFilterMin, wMsgFilterMax, mask ? mask : static_cast<DWORD>(QS_ALLINPUT)};
  // A mask without QS_SENDMESSAGE leaves messages from other threads unserved in this call.
  if (f.mask & QS_SENDMESSAGE) serveIncomingSends(*t);
  return retrieveMessage(*t, *lpMsg, f, (wRemoveMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

// Returns at once if the queue already holds a match, and removes nothing.
BOOL WaitMessage(void) {
  ThreadInfo* t = currentThread();
  if (!t) return FALSE;
  MessageFilter f;
  for (;;) {
    serveIncomingSends(*t);
    {
      std::lock_guard<std::mutex> g(t->queue->lock());
      if (t->queue->hasMatch(f, nowMs())) return TRUE;
    }
    if (waitForInput(*t, f, INFINITE, nullptr, 0) == WAIT_FAILED) return FALSE;
  }
}

DWORD MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles, DWORD dwMilliseconds, DWORD dwWakeMask,
                                  DWORD dwFlags) {
  ThreadInfo* t = currentThread();
  // Waiting for all objects and input together is not supported by this layer.
  if (!t || nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount && !pHandles) || (dwFlags & MWMO_WAITALL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // These references keep the objects alive through the wait even if another thread closes the
  // handles.
  Ref<platform::KernelObject> refs[MAXIMUM_WAIT_OBJECTS];
  platform::WaitableObject* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; ++i) {
    refs[i] = platform::referenceHandle(pHandles[i]);
    objects[i] = refs[i] ? refs[i]->asWaitable() : nullptr;
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  // Sent messages are served inside the loop and do not end the wait, so their bit is taken out of
  // the filter.
  MessageFilter f{nullptr, 0, 0, dwWakeMask & ~static_cast<DWORD>(QS_SENDMESSAGE)};
  // The caller's time-out runs on the real clock, whatever clock the timers follow.
  ULONGLONG start = GetTickCount64();
  for (;;) {
    serveIncomingSends(*t);
    DWORD remaining = dwMilliseconds;
    if (dwMilliseconds != INFINITE) {
      // The time left is worked out anew on each pass, so that served sends do not extend the
      // wait: 1000 ms with 300 spent leaves 700.
      ULONGLONG spent = GetTickCount64() - start;
      remaining = spent >= dwMilliseconds ? 0 : static_cast<DWORD>(dwMilliseconds - spent);
    }
    DWORD r = waitForInput(*t, f, remaining, objects, nCount);
    if (r == WAIT_OBJECT_0 + nCount + 1) {
      // With no time left, pending sends are served once and the call times out, so a steady
      // stream of sends cannot hold it here.
      if (remaining == 0) {
        serveIncomingSends(*t);
        return WAIT_TIMEOUT;
      }
      continue;
    }
    // A wait cut short for a timer that turned out not to be wanted goes on.
    if (r == WAIT_TIMEOUT && remaining != 0) continue;
    return r;
  }
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                DWORD dwWakeMask) {
  return MsgWaitForMultipleObjectsEx(nCount, pHandles, dwMilliseconds, dwWakeMask, fWaitAll ? MWMO_WAITALL : 0);
}

DWORD GetMessageTime(void) {
  ThreadInfo* t = currentThread();
  return t ? t->lastTime : 0;
}

DWORD GetMessagePos(void) {
  ThreadInfo* t = currentThread();
  // Each coordinate keeps its low 16 bits and must be read back as signed: (-5, 10) is packed as
  // 0x000AFFFB.
  return t ? static_cast<DWORD>(MAKELONG(t->lastPos.x, t->lastPos.y)) : 0;
}

namespace platform {
namespace user {
WCHAR charOfKey(UINT vk, const BYTE* keys);
}
}  // namespace platform

// Posts the characters of a key press and leaves the key message as it is. Posted messages are
// retrieved before input, so the characters arrive ahead of the next key event.
BOOL TranslateMessage(const MSG* lpMsg) {
  if (!lpMsg) return FALSE;
  UINT m = lpMsg->message;
  if (m != WM_KEYDOWN && m != WM_KEYUP && m != WM_SYSKEYDOWN && m != WM_SYSKEYUP) return FALSE;
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
    ThreadInfo* t = currentThread();
    UINT charMessage = m == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    // The display's input method knows the key's text better than any layout table.
    if (t && t->keyTextKnown && t->keyTextVk == lpMsg->wParam) {
      // One message goes out per UTF-16 unit, so a surrogate pair takes two; an empty text posts
      // none.
      for (WCHAR ch : t->keyText) PostMessageW(lpMsg->hwnd, charMessage, static_cast<WPARAM>(ch), lpMsg->lParam);
      return TRUE;
    }
    WCHAR ch = t ? charOfKey(static_cast<UINT>(lpMsg->wParam), t->keys) : 0;
    if (ch) PostMessageW(lpMsg->hwnd, charMessage, ch, lpMsg->lParam);
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* lpMsg) {
  if (!lpMsg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ThreadInfo* t = currentThread();
  // A timer without a procedure has lParam 0 and goes to the window procedure below like other
  // messages.
  if (lpMsg->message == WM_TIMER && lpMsg->lParam && t) {
    // Only a procedure that a live timer of this thread names is called.
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> g(t->queue->lock());
      for (const Timer& timer : t->queue->timers) {
        if (timer.hwnd == lpMsg->hwnd && timer.id == lpMsg->wParam &&
            reinterpret_cast<LPARAM>(timer.proc) == lpMsg->lParam) {
          proc = timer.proc;
        }
      }
    }
    if (proc) proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, static_cast<DWORD>(nowMs()));
    return 0;
  }
  if (!lpMsg->hwnd) return 0;
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(lpMsg->hwnd);
    if (!w) return 0;
    // A window procedure runs on the thread that owns the window, so a message for another
    // thread's window is refused.
    if (w->thread != t) {
      SetLastError(ERROR_MESSAGE_SYNC_ONLY);
      return 0;
    }
    proc = w->proc;
  }
  // Called without the lock, because procedures call back into functions that take state().lock.
  return proc ? proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}
