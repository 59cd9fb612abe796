// A count that some threads change and others wait on: every change wakes
// the waiters, so a wait ends as soon as the count has come where it waits
// for it, and never later than its time-out.
// Thread: any. Lock: mutex_, a leaf: nothing is called while it is held.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kiv {

class WaitableCount {
 public:
  WaitableCount() = default;
  WaitableCount(const WaitableCount&) = delete;
  WaitableCount& operator=(const WaitableCount&) = delete;

  void add(int64_t delta);
  int64_t value() const;
  // Wait up to `timeoutMs`; true when the count reached the bound in time.
  bool waitAtMost(int64_t bound, DWORD timeoutMs) const;
  bool waitAtLeast(int64_t bound, DWORD timeoutMs) const;

 private:
  template <typename Reached>
  bool waitFor(Reached reached, DWORD timeoutMs) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int64_t value_ = 0;  // guarded by mutex_
};

}  // namespace kiv
