// The wait machinery. Each object guards its own state and its list of wait blocks with
// its own lock, so unrelated objects never contend. A waiting thread sleeps on a futex word
// of its own record:
//  - wait-any: the word holds kWaiting; the first party to move it to an object's index
//    (the waiter itself while registering, or a signalling thread) takes that object for
//    the waiter, so a waiter never consumes two objects;
//  - wait-all: the waiter takes all objects itself, with all their locks held in address
//    order; signalling threads only bump its recheck word to make it look again.
#include <algorithm>

#include "futex.h"
#include "waiter.h"

namespace platform {

namespace {

std::atomic<void (*)()> gBlockedWaitersHook{nullptr};

void blockedWaitersChanged() {
  if (void (*hook)() = gBlockedWaitersHook.load(std::memory_order_acquire)) hook();
}

DWORD objectResult(int index, bool abandoned) {
  return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(index);
}

}  // namespace

void WaitableObject::linkWaiter(WaitBlock* b) {
  const bool first = head_ == nullptr;
  b->next = nullptr;
  b->prev = tail_;
  if (tail_) tail_->next = b;
  else head_ = b;
  tail_ = b;
  if (first) waitersArrived();
  blockedWaitersChanged();
}

void WaitableObject::unlinkWaiter(WaitBlock* b) {
  if (b->prev) b->prev->next = b->next;
  else head_ = b->next;
  if (b->next) b->next->prev = b->prev;
  else tail_ = b->prev;
  b->prev = b->next = nullptr;
  if (head_ == nullptr) waitersGone();
  blockedWaitersChanged();
}

void WaitableObject::wakeWaiters() {
  for (WaitBlock* b = head_; b; b = b->next) {
    Waiter& w = *b->waiter;
    if (!isSignalledFor(w)) continue;
    if (b->waitAll) {
      w.recheck_.fetch_add(1, std::memory_order_acq_rel);
      futexWakeAll(w.recheck_);
      continue;
    }
    int expected = Waiter::kWaiting;
    if (w.state_.compare_exchange_strong(expected, b->index, std::memory_order_acq_rel)) {
      b->abandoned = acquireFor(w);
      futexWakeAll(w.state_);
      blockedWaitersChanged();
    }
  }
}

size_t WaitableObject::blockedWaiters() const {
  std::lock_guard<std::mutex> g(lock_);
  size_t blocked = 0;
  for (const WaitBlock* b = head_; b; b = b->next) {
    if (b->waitAll || b->waiter->state_.load(std::memory_order_acquire) == Waiter::kWaiting) ++blocked;
  }
  return blocked;
}

size_t blockedWaiters(HANDLE h) {
  Ref<KernelObject> ref = referenceHandle(h);
  WaitableObject* object = ref ? ref->asWaitable() : nullptr;
  return object != nullptr ? object->blockedWaiters() : 0;
}

void setBlockedWaitersHook(void (*hook)()) { gBlockedWaitersHook.store(hook, std::memory_order_release); }

class WaitOperation {
 public:
  WaitOperation(WaitableObject* const* objects, DWORD count, DWORD timeoutMs)
      : objects_(objects), count_(count), timeoutMs_(timeoutMs), w_(currentWaiter()) {
    // Fixed before the first check, so time spent registering counts against the wait.
    if (timeoutMs != INFINITE && timeoutMs != 0) deadline_ = deadlineAfter(timeoutMs);
  }

  DWORD waitAny();
  DWORD waitAll();

 private:
  const timespec* deadline() const { return timeoutMs_ == INFINITE ? nullptr : &deadline_; }
  void unregister(DWORD registered);

  WaitableObject* const* objects_;
  const DWORD count_;
  const DWORD timeoutMs_;
  timespec deadline_{};
  Waiter& w_;
  WaitBlock blocks_[MAXIMUM_WAIT_OBJECTS + kExtraWaitObjects];
};

void WaitOperation::unregister(DWORD registered) {
  for (DWORD i = 0; i < registered; ++i) {
    WaitableObject* o = objects_[i];
    std::lock_guard<std::mutex> g(o->lock_);
    o->unlinkWaiter(&blocks_[i]);
  }
}

DWORD WaitOperation::waitAny() {
  w_.state_.store(Waiter::kWaiting, std::memory_order_release);
  bool abandoned = false;
  DWORD registered = 0;
  for (DWORD i = 0; i < count_; ++i) {
    WaitableObject* o = objects_[i];
    std::lock_guard<std::mutex> g(o->lock_);
    if (w_.state_.load(std::memory_order_acquire) != Waiter::kWaiting) break;
    // Linked before the state is read, so that an object's fast path sees the waiter
    // coming and goes through the lock from then on.
    blocks_[i] = WaitBlock{};
    blocks_[i].waiter = &w_;
    blocks_[i].index = static_cast<int>(i);
    o->linkWaiter(&blocks_[i]);
    if (o->isSignalledFor(w_)) {
      int expected = Waiter::kWaiting;
      if (w_.state_.compare_exchange_strong(expected, static_cast<int>(i), std::memory_order_acq_rel)) {
        abandoned = o->acquireFor(w_);
      }
      o->unlinkWaiter(&blocks_[i]);
      break;
    }
    if (timeoutMs_ == 0) {
      o->unlinkWaiter(&blocks_[i]);
      continue;
    }
    registered = i + 1;
  }
  if (registered == count_) {
    while (w_.state_.load(std::memory_order_acquire) == Waiter::kWaiting) {
      if (!futexWait(w_.state_, Waiter::kWaiting, deadline())) {
        int expected = Waiter::kWaiting;
        w_.state_.compare_exchange_strong(expected, Waiter::kTimedOut, std::memory_order_acq_rel);
      }
    }
  } else if (w_.state_.load(std::memory_order_acquire) == Waiter::kWaiting) {
    w_.state_.store(Waiter::kTimedOut, std::memory_order_release);  // zero time-out, none signalled
  }
  // Unlinking takes each object's lock, so a signalling thread that satisfied this wait has
  // finished with the block (and its abandoned flag) by then.
  unregister(registered);
  int result = w_.state_.exchange(Waiter::kIdle, std::memory_order_acq_rel);
  if (result == Waiter::kTimedOut) return WAIT_TIMEOUT;
  if (static_cast<DWORD>(result) < registered) abandoned = blocks_[result].abandoned;
  return objectResult(result, abandoned);
}

DWORD WaitOperation::waitAll() {
  // Lock in address order so that two wait-all calls over the same objects cannot deadlock.
  DWORD order[MAXIMUM_WAIT_OBJECTS + kExtraWaitObjects];
  for (DWORD i = 0; i < count_; ++i) order[i] = i;
  std::sort(order, order + count_, [&](DWORD a, DWORD b) {
    return std::less<WaitableObject*>()(objects_[a], objects_[b]);
  });
  for (DWORD i = 1; i < count_; ++i) {
    if (objects_[order[i]] == objects_[order[i - 1]]) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
  }
  bool registered = false;
  for (;;) {
    int seen = w_.recheck_.load(std::memory_order_acquire);
    for (DWORD k = 0; k < count_; ++k) objects_[order[k]]->lock_.lock();
    if (!registered) {
      // Linked before the states are read (see waitAny); a zero time-out unlinks again below.
      for (DWORD i = 0; i < count_; ++i) {
        blocks_[i] = WaitBlock{};
        blocks_[i].waiter = &w_;
        blocks_[i].index = static_cast<int>(i);
        blocks_[i].waitAll = true;
        objects_[i]->linkWaiter(&blocks_[i]);
      }
      registered = true;
    }
    bool all = true;
    for (DWORD i = 0; i < count_ && all; ++i) all = objects_[i]->isSignalledFor(w_);
    int abandonedIndex = -1;
    if (all) {
      for (DWORD i = 0; i < count_; ++i) {
        if (objects_[i]->acquireFor(w_) && abandonedIndex < 0) abandonedIndex = static_cast<int>(i);
      }
    }
    for (DWORD k = count_; k-- > 0;) objects_[order[k]]->lock_.unlock();
    if (all) {
      unregister(count_);
      return abandonedIndex >= 0 ? objectResult(abandonedIndex, true) : WAIT_OBJECT_0;
    }
    if (timeoutMs_ == 0 || !futexWait(w_.recheck_, seen, deadline())) {
      unregister(count_);
      return WAIT_TIMEOUT;
    }
  }
}

DWORD waitForObjects(WaitableObject* const* objects, DWORD count, bool waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS + kExtraWaitObjects || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (count == 1 && objects[0]->tryAcquireFast(currentWaiter(), timeoutMs != 0)) return WAIT_OBJECT_0;
  WaitOperation op(objects, count, timeoutMs);
  return waitAll && count > 1 ? op.waitAll() : op.waitAny();
}

}  // namespace platform

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  platform::Ref<platform::KernelObject> ref = platform::referenceHandle(hHandle);
  platform::WaitableObject* object = ref ? ref->asWaitable() : nullptr;
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return platform::waitForObjects(&object, 1, false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  using platform::KernelObject;
  using platform::Ref;
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Ref<KernelObject> refs[MAXIMUM_WAIT_OBJECTS];
  platform::WaitableObject* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < nCount; ++i) {
    refs[i] = platform::referenceHandle(lpHandles[i]);
    objects[i] = refs[i] ? refs[i]->asWaitable() : nullptr;
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  return platform::waitForObjects(objects, nCount, bWaitAll != FALSE, dwMilliseconds);
}
