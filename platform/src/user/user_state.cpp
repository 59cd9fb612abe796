/*
 * Keeps the window model's shared records and answers questions about them. One State, built on
 * first use with the desktop in it, holds the handle table and the list of threads; a thread gets
 * its own record and queues when it first asks, and a thread-local holder takes them down when it
 * exits. Window positions and visibility come from walking the parent links. Queues decide whether
 * a waiting thread has work by matching their contents against its filter and a clock that can be
 * real or virtual. The state lock is released here before a window procedure, a backend or a
 * queue's lock is used.
 */
#include "user_state.h"
#include <platform/never_destroyed.h>

#include <time.h>

namespace platform {
namespace user {

namespace {

std::atomic<bool> gVirtualClock{false};
std::atomic<ULONGLONG> gVirtualNow{0};

// The monotonic clock does not follow changes of the wall time, so timers are not moved by them. 5
// s and 250,999,999 ns give 5250: the fraction is cut off.
ULONGLONG realNowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ULL;
}

// Both ends belong to the range, and 0 with 0 means no range at all.
bool rangeAccepts(const MessageFilter& f, UINT message) {
  if (f.first == 0 && f.last == 0) return true;
  return message >= f.first && message <= f.last;
}

// A filter for a window matches that exact handle, not its children.
bool accepts(const MessageFilter& f, HWND hwnd, UINT message) {
  if (f.hwnd == reinterpret_cast<HWND>(-1)) {
    if (hwnd) return false;
  } else if (f.hwnd && f.hwnd != hwnd) {
    return false;
  }
  return rangeAccepts(f, message);
}

bool isMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

// The non-client twin of a client mouse message, for filters that ask for either.
UINT nonClientForm(UINT m) {
  if (m == WM_MOUSEMOVE) return WM_NCMOUSEMOVE;
  // The two button ranges run in parallel, so one offset maps them all: WM_RBUTTONUP 0x205 less
  // 0x160 is WM_NCRBUTTONUP 0xA5.
  if (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK) return m - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN);
  return m;
}

void dropWindowSilently(Window* w);

struct ThreadHolder {
  Ref<ThreadInfo> info;
  bool ending = false;
  ~ThreadHolder();
};

thread_local ThreadHolder tThread;

// A thread that ends takes its windows with it: they vanish without messages (nothing of the
// thread is left to receive them), and every thread still waiting for an answer from it is
// answered with 0.
void threadEnded(ThreadInfo* t) {
  State& st = state();
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> g(st.lock);
    t->ended = true;
    st.threads.erase(t->threadId);
    // The handles are kept aside because the backends are told after the lock is released.
    windows.swap(t->windows);
    for (HWND h : windows) {
      if (Window* w = windowOf(h)) dropWindowSilently(w);
    }
  }
  // The display and the pixels let go of them too, or they would stay on the screen.
  for (HWND h : windows) {
    if (DisplayBackend* display = st.display.load()) display->windowDestroyed(h);
    if (PaintBackend* paint = st.paint.load()) paint->windowDestroyed(h);
  }
  {
    std::lock_guard<std::mutex> g(t->queue->lock());
    // From here isSignalledFor answers false, whatever the queue holds.
    t->queue->ended = true;
    t->queue->posted.clear();
    t->queue->input.clear();
    t->queue->timers.clear();
    t->queue->paintWindows.clear();
  }
  std::deque<SendRecord*> pending;
  {
    std::lock_guard<std::mutex> g(t->sent->lock());
    t->sent->ended = true;
    pending.swap(t->sent->items);
  }
  for (SendRecord* record : pending) {
    // This reference keeps the signal alive through complete, even if the record goes away as soon
    // as it is marked done.
    Ref<ReplySignal> reply = record->reply;
    reply->complete(*record, 0);
  }
}

ThreadHolder::~ThreadHolder() {
  // Set even when there is no record, so that code running later in the thread's exit cannot make
  // one that nobody would take down.
  ending = true;
  if (info) threadEnded(info.get());
}

// Lock held. Children go first, and each takes itself out of its parent's list, which is what ends
// the loop.
void dropWindowSilently(Window* w) {
  State& st = state();
  while (!w->children.empty()) dropWindowSilently(w->children.front());
  forgetWindowState(w);
  if (w->parent) {
    auto& siblings = w->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == w) {
        siblings.erase(it);
        break;
      }
    }
    w->parent = nullptr;
  }
  // UnregisterClassW refuses a class while this count is above zero.
  if (w->cls) --w->cls->windowCount;
  w->dead = true;
  st.windows.remove(reinterpret_cast<uintptr_t>(w->hwnd));
}

}  // namespace

// The language runs the initialiser once even when threads race for it. The desktop gets no class,
// thread or parent, so code that walks windows must allow for null there.
State& state() {
  // Never destroyed: detached threads may still use windows while the process exits.
  static State* s = [] {
    static platform::NeverDestroyed<State> storage;
    State* st = &storage.get();
    auto desktop = platform::makeRef<Window>();
    Window* d = desktop.get();
    d->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_POPUP;
    d->windowRect = st->monitor;
    d->clientRect = st->monitor;
    d->proc = DefWindowProcW;
    d->text = L"";
    // The table takes over the reference; the plain pointer kept in the state relies on the
    // desktop staying in it.
    uintptr_t v = st->windows.insert(Ref<KernelObject>(std::move(desktop)));
    d->hwnd = reinterpret_cast<HWND>(v);
    st->desktop = d;
    st->desktopHwnd = d->hwnd;
    return st;
  }();
  return *s;
}

// Call it without the state lock: the first use takes that lock to list the thread, and the mutex
// is not recursive. The record is tested before the ending flag, so code called from threadEnded
// still gets it.
ThreadInfo* currentThread() {
  if (tThread.info) return tThread.info.get();
  if (tThread.ending) return nullptr;
  auto info = platform::makeRef<ThreadInfo>();
  info->threadId = GetCurrentThreadId();
  info->queue = platform::makeRef<ThreadQueue>();
  info->sent = platform::makeRef<SentQueue>();
  info->reply = platform::makeRef<ReplySignal>();
  State& st = state();
  {
    std::lock_guard<std::mutex> g(st.lock);
    st.threads[info->threadId] = info;
  }
  tThread.info = info;
  return info.get();
}

Window* windowOf(HWND hwnd) {
  if (!hwnd) return nullptr;
  Ref<KernelObject> r = state().windows.lookup(reinterpret_cast<uintptr_t>(hwnd));
  auto* w = static_cast<Window*>(r.get());
  return w && !w->dead ? w : nullptr;
}

Ref<Window> referenceWindow(HWND hwnd) {
  if (!hwnd) return Ref<Window>();
  Ref<KernelObject> r = state().windows.lookup(reinterpret_cast<uintptr_t>(hwnd));
  auto* w = static_cast<Window*>(r.get());
  if (!w) return Ref<Window>();
  // The count taken by lookup passes to the typed reference: detach gives it up without releasing
  // and adopt takes it without adding.
  r.detach();
  return Ref<Window>::adopt(w);
}

Window* windowOrError(HWND hwnd) {
  Window* w = windowOf(hwnd);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// The desktop passes too, as it has no parent.
bool isTopLevel(const Window* w) { return !w->parent || w->parent == state().desktop; }

Window* rootOf(Window* w) {
  while (w && !isTopLevel(w)) w = w->parent;
  return w;
}

// One hidden ancestor hides the window. The walk includes the desktop, which is created with
// WS_VISIBLE.
bool isVisibleLocked(const Window* w) {
  for (; w; w = w->parent) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->messageOnly) return false;
  }
  return true;
}

// A window counts as its own descendant.
bool isDescendant(const Window* ancestor, const Window* w) {
  for (; w; w = w->parent) {
    if (w == ancestor) return true;
  }
  return false;
}

// Each client rectangle is relative to the parent's client area, so the offsets add up: a child at
// (10, 20) in a top-level window whose client area starts at (100, 130) gives (110, 150).
POINT clientOrigin(const Window* w) {
  POINT p{w->clientRect.left, w->clientRect.top};
  if (!isTopLevel(w)) {
    POINT o = clientOrigin(w->parent);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

RECT screenWindowRect(const Window* w) {
  RECT r = w->windowRect;
  if (!isTopLevel(w)) {
    POINT o = clientOrigin(w->parent);
    r.left += o.x;
    r.right += o.x;
    r.top += o.y;
    r.bottom += o.y;
  }
  return r;
}

// The procedure is copied under the lock and called after it is released, because it may call back
// into functions that take the same lock.
LRESULT callWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

void ReplySignal::complete(SendRecord& record, LRESULT result) {
  std::lock_guard<std::mutex> g(lock());
  record.result = result;
  // Stored after the result with release order, so a thread that reads done with acquire order
  // also sees the result.
  record.done.store(true, std::memory_order_release);
  signalled_ = true;
  wakeWaiters();
}

bool ThreadQueue::hasMatch(const MessageFilter& f, ULONGLONG now) const {
  if (f.mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
    for (const MSG& m : posted) {
      if (accepts(f, m.hwnd, m.message)) return true;
    }
    // The quit request is a flag, not a queued message, and a filter for one particular window
    // does not see it.
    if (quit && (!f.hwnd || f.hwnd == reinterpret_cast<HWND>(-1)) && rangeAccepts(f, WM_QUIT)) return true;
  }
  if (f.mask & QS_INPUT) {
    for (const InputEvent& e : input) {
      // Requests from the display are not messages, so the window and range of the filter do not
      // hold them back.
      if (e.kind != InputEvent::kInput) return true;
      if (accepts(f, e.target, e.message)) return true;
      // Input is stored in its client form, so a filter for the non-client range has to be tried
      // against the twin.
      if (isMouseMessage(e.message) && accepts(f, e.target, nonClientForm(e.message))) return true;
    }
  }
  if (f.mask & QS_PAINT) {
    for (HWND h : paintWindows) {
      if (accepts(f, h, WM_PAINT)) return true;
    }
  }
  if (f.mask & QS_TIMER) {
    for (const Timer& t : timers) {
      if (t.due <= now && accepts(f, t.hwnd, WM_TIMER)) return true;
    }
  }
  return false;
}

// A due time already past is returned as it is.
ULONGLONG ThreadQueue::nextTimerDue(const MessageFilter& f) const {
  ULONGLONG next = ~0ULL;
  if (!(f.mask & QS_TIMER)) return next;
  for (const Timer& t : timers) {
    if (t.due < next && accepts(f, t.hwnd, WM_TIMER)) next = t.due;
  }
  return next;
}

bool ThreadQueue::isSignalledFor(const Waiter&) const {
  return !ended && hasMatch(waitFilter, nowMs());
}

// The acquire load pairs with the release store in useVirtualClock: whoever sees the flag also
// sees the start time.
ULONGLONG nowMs() { return gVirtualClock.load(std::memory_order_acquire) ? gVirtualNow.load() : realNowMs(); }

bool virtualClockActive() { return gVirtualClock.load(std::memory_order_acquire); }

void wakeAllQueues() {
  std::vector<Ref<ThreadQueue>> queues;
  {
    State& st = state();
    std::lock_guard<std::mutex> g(st.lock);
    for (auto& entry : st.threads) queues.push_back(entry.second->queue);
  }
  // The references keep the queues alive should their threads end meanwhile, and no queue lock is
  // taken inside the state lock.
  for (auto& q : queues) q->notify();
}

// The time goes in before the flag that makes it count. Timers keep their due times, so changing
// clocks can make them due at once or much later.
void useVirtualClock(ULONGLONG startMs) {
  gVirtualNow.store(startMs);
  gVirtualClock.store(true, std::memory_order_release);
  wakeAllQueues();
}

void advanceVirtualClock(ULONGLONG ms) {
  gVirtualNow.fetch_add(ms);
  wakeAllQueues();
}

void useRealClock() {
  gVirtualClock.store(false, std::memory_order_release);
  wakeAllQueues();
}

ULONGLONG clockNowMs() { return nowMs(); }

void setDisplayBackend(DisplayBackend* backend) { state().display.store(backend); }
DisplayBackend* displayBackend() { return state().display.load(); }
void setPaintBackend(PaintBackend* backend) { state().paint.store(backend); }

// The rectangle and visibility are copied under the lock and reported after it, so the backend is
// free to call in again.
void notifyPlaced(HWND hwnd) {
  DisplayBackend* display = state().display.load();
  if (!display) return;
  RECT r{};
  bool visible = false;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w || !isTopLevel(w) || w->messageOnly) return;
    r = w->windowRect;
    visible = (w->style & WS_VISIBLE) != 0;
  }
  display->windowPlaced(hwnd, r, visible);
}

}  // namespace user
}  // namespace platform
