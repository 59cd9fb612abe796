// A queue that carries work between the library's threads: a Win32 mutex, a
// manual-reset event that is signalled exactly while elements are queued,
// and a limit on the element count.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <utility>

#include "kivnet/mutex_lock.h"

namespace kiv {

constexpr int64_t kBlockingQueueLimit = 10000000;

template <typename T>
class BlockingQueue {
 public:
  BlockingQueue() {
    mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
    event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (mutex_ == nullptr || event_ == nullptr) {
      closeHandles();
      throw std::runtime_error("BlockingQueue: cannot create its mutex or event");
    }
  }
  ~BlockingQueue() { closeHandles(); }
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Never waits for room: a full queue refuses the element and returns false.
  bool push(T element) {
    MutexLock lock(mutex_);
    if (count_ >= limit_) return false;
    items_.push_back(std::move(element));
    ++count_;
    SetEvent(event_);
    return true;
  }

  // Waits while the queue is empty. False, with `out` unchanged, when another
  // consumer took the element first.
  bool pop(T& out) {
    WaitForSingleObject(event_, INFINITE);
    MutexLock lock(mutex_);
    if (items_.empty()) return false;
    out = std::move(items_.front());
    items_.pop_front();
    --count_;
    if (items_.empty()) ResetEvent(event_);
    return true;
  }

  int64_t size() {
    MutexLock lock(mutex_);
    return count_;
  }

 private:
  void closeHandles() {
    if (event_ != nullptr) CloseHandle(event_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
    event_ = mutex_ = nullptr;
  }

  std::deque<T> items_;
  HANDLE mutex_ = nullptr;
  HANDLE event_ = nullptr;
  int64_t count_ = 0;
  const int64_t limit_ = kBlockingQueueLimit;
};

}  // namespace kiv
