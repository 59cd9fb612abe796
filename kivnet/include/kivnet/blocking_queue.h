// A queue that carries work between the library's threads: a Win32 mutex, a
// manual-reset event that is signalled exactly while elements are queued,
// and a limit on the element count.
//
// Thread: any number of producers and consumers. One lock, mutex_ (a leaf:
// nothing else is taken while it is held).
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <utility>

#include "handles/scoped_handle.h"
#include "kivnet/mutex_lock.h"

namespace kiv {

constexpr int64_t kBlockingQueueLimit = 10000000;

template <typename T>
class BlockingQueue {
 public:
  BlockingQueue() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!mutex_ || !event_) throw std::runtime_error("BlockingQueue: cannot create its mutex or event");
  }
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Never waits for room: a full queue refuses the element and returns false.
  bool push(T element) {
    MutexLock lock(mutex_);
    if (count_ >= limit_) return false;
    items_.push_back(std::move(element));
    ++count_;
    SetEvent(event_.get());
    return true;
  }

  // Waits while the queue is empty, at most `waitMs` (woken by a push). False,
  // with `out` unchanged, when the time ran out or another consumer took the
  // element first.
  bool pop(T& out, DWORD waitMs = INFINITE) {
    DWORD waited = WaitForSingleObject(event_.get(), waitMs);
    if (waited == WAIT_TIMEOUT) return false;
    if (waited == WAIT_FAILED) throw std::runtime_error("BlockingQueue: cannot wait for its event");
    MutexLock lock(mutex_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    --count_;
    if (items_.empty()) ResetEvent(event_.get());
    return true;
  }

  int64_t size() {
    MutexLock lock(mutex_);
    return count_;
  }

 private:
  friend class BlockingQueueInspector;  // tests

  const ScopedHandle mutex_;
  // Manual-reset: signalled exactly while items_ is not empty.
  const ScopedHandle event_;
  const int64_t limit_ = kBlockingQueueLimit;
  std::deque<T> items_;  // guarded by mutex_
  int64_t count_ = 0;    // guarded by mutex_
};

}  // namespace kiv
