// A count of woken test threads that the test waits on: each thread adds
// itself as it wakes, and the test waits for the count it expects.
#ifndef HARLUNE_TESTS_PLATFORM_WOKEN_COUNT_H
#define HARLUNE_TESTS_PLATFORM_WOKEN_COUNT_H

#include <chrono>
#include <condition_variable>
#include <mutex>

class WokenCount {
 public:
  void add() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }

  int value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }

  // Waits (generously) until at least `target` threads have woken; true when they did.
  bool waitFor(int target) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= target; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int count_ = 0;  // guarded by mutex_
};

#endif
