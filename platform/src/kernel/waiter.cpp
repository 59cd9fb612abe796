#include "waiter.h"

#include <pthread.h>

#include "objects.h"

namespace platform {

namespace {

thread_local Waiter* tWaiter = nullptr;

// Runs after the thread's C++ thread_local destructors, so waits made by those still work
// and the thread handle becomes signalled only once nothing of the thread runs any more.
void threadEnded(void* p) {
  Waiter* w = static_cast<Waiter*>(p);
  abandonOwnedMutexes(*w);
  if (w->thread_) w->thread_->markEnded();
  tWaiter = nullptr;
  delete w;  // the thread-specific key owns the waiter and hands it back here
}

pthread_key_t waiterKey() {
  static pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, threadEnded);
    return k;
  }();
  return key;
}

}  // namespace

Waiter::~Waiter() = default;

DWORD nextThreadId() {
  static std::atomic<DWORD> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

void bindCurrentWaiter(Waiter* w) {
  tWaiter = w;
  pthread_setspecific(waiterKey(), w);
}

Waiter& currentWaiter() {
  if (!tWaiter) bindCurrentWaiter(new Waiter(nextThreadId()));  // owned by the thread key, freed by threadEnded
  return *tWaiter;
}

DWORD waiterThreadId(const Waiter& w) { return w.threadId(); }

}  // namespace platform

DWORD GetCurrentThreadId(void) { return platform::currentWaiter().threadId(); }
