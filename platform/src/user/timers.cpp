// Window and thread timers. A timer is a due time in its thread's queue; WM_TIMER is made when
// the thread asks for a message and nothing of higher priority is waiting, so at most one is
// pending per timer.
#include <algorithm>

#include "user_state.h"

using namespace platform::user;

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
  State& st = state();
  ThreadInfo* t = currentThread();
  if (!t) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return 0;
  }
  UINT elapse = std::min<UINT>(std::max<UINT>(uElapse, USER_TIMER_MINIMUM), USER_TIMER_MAXIMUM);
  UINT_PTR id = nIDEvent;
  if (hWnd) {
    std::lock_guard<std::mutex> g(st.lock);
    Window* w = windowOrError(hWnd);
    if (!w) return 0;
    if (w->thread != t) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  ThreadQueue& q = *t->queue;
  std::lock_guard<std::mutex> g(q.lock());
  ULONGLONG due = nowMs() + elapse;
  for (Timer& timer : q.timers) {
    // The same window and id (or, without a window, an id this thread was given) replaces it.
    if (timer.hwnd == hWnd && timer.id == id && (hWnd || id)) {
      timer.elapse = elapse;
      timer.proc = lpTimerFunc;
      timer.due = due;
      q.wakeLocked();
      return hWnd ? (id ? id : 1) : id;
    }
  }
  if (!hWnd) {
    // Thread timer ids are unique in the process, like the values Windows hands out.
    static std::atomic<UINT_PTR> nextId{0x7C00};
    do {
      id = nextId.fetch_add(1);
    } while (id == 0);
  }
  q.timers.push_back(Timer{hWnd, id, elapse, lpTimerFunc, due});
  q.wakeLocked();
  return hWnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
  ThreadInfo* t = currentThread();
  if (!t) return FALSE;
  ThreadQueue& q = *t->queue;
  std::lock_guard<std::mutex> g(q.lock());
  for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
    if (it->hwnd == hWnd && it->id == uIDEvent) {
      q.timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
