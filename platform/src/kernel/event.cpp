/*
 * Implements events on one atomic word that holds a signalled flag and a waiters flag. While no
 * waiter is flagged, setting and resetting are a lock-free compare-exchange; otherwise they take
 * the object's lock. The exported functions turn a handle into a reference and report failure
 * through the last error.
 */
#include "objects.h"

namespace platform {

// An auto-reset event is used up by the wait it satisfies, while a manual-reset one stays
// signalled. Clearing just the one bit keeps the waiters flag.
bool EventObject::acquireFor(Waiter&) {
  if (!manualReset_) word_.fetch_and(~kSignalled, std::memory_order_acq_rel);
  return false;
}

bool EventObject::tryAcquireFast(Waiter&, bool) {
  unsigned word = word_.load(std::memory_order_acquire);
  // The word must equal the signalled flag exactly: with waiters flagged too, this returns false
  // and does not take the signal ahead of them. A failed exchange reloads the word, so the test
  // runs again.
  while (word == kSignalled) {
    if (manualReset_) return true;
    if (word_.compare_exchange_weak(word, 0, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  }
  return false;
}

void EventObject::set() {
  unsigned word = word_.load(std::memory_order_acquire);
  while ((word & kWaiters) == 0) {
    // Signals do not add up: setting an event that is already signalled changes nothing.
    if (word & kSignalled) return;
    if (word_.compare_exchange_weak(word, word | kSignalled, std::memory_order_release, std::memory_order_acquire)) {
      return;
    }
  }
  std::lock_guard<std::mutex> g(lock());
  word_.fetch_or(kSignalled, std::memory_order_acq_rel);
  wakeWaiters();
}

void EventObject::reset() {
  unsigned word = word_.load(std::memory_order_acquire);
  while ((word & kWaiters) == 0) {
    if ((word & kSignalled) == 0) return;
    if (word_.compare_exchange_weak(word, word & ~kSignalled, std::memory_order_release, std::memory_order_acquire)) {
      return;
    }
  }
  // Waiters being woken by a set see it whole.
  std::lock_guard<std::mutex> g(lock());
  word_.fetch_and(~kSignalled, std::memory_order_acq_rel);
}

}  // namespace platform

using platform::EventObject;

static HANDLE createEvent(BOOL manualReset, BOOL initialState, bool named) {
  if (named) {
    // Named kernel objects are shared across processes; this layer has none yet.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  HANDLE h = platform::insertHandle(
      platform::makeRef<EventObject>(manualReset != FALSE, initialState != FALSE));
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  return createEvent(bManualReset, bInitialState, lpName != nullptr);
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  return createEvent(bManualReset, bInitialState, lpName != nullptr);
}

BOOL SetEvent(HANDLE hEvent) {
  // The reference is held until return, so the event outlives the call to set().
  platform::Ref<EventObject> e = platform::referenceHandleAs<EventObject>(hEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  platform::Ref<EventObject> e = platform::referenceHandleAs<EventObject>(hEvent);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->reset();
  return TRUE;
}
