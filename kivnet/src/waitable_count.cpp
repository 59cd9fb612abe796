/*
 * A mutex-guarded counter whose waiters sleep until it reaches a bound or their time runs out.
 */
#include "kivnet/waitable_count.h"

#include <chrono>

namespace kiv {

void WaitableCount::add(int64_t delta) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ += delta;
  }
  // Wakes all waiters because each may have a different bound.
  changed_.notify_all();
}

int64_t WaitableCount::value() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return value_;
}

bool WaitableCount::waitAtMost(int64_t bound, DWORD timeoutMs) const {
  return waitFor([&] { return value_ <= bound; }, timeoutMs);
}

bool WaitableCount::waitAtLeast(int64_t bound, DWORD timeoutMs) const {
  return waitFor([&] { return value_ >= bound; }, timeoutMs);
}

template <typename Reached>
bool WaitableCount::waitFor(Reached reached, DWORD timeoutMs) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Handled apart because INFINITE, taken as a number, would end the wait after about 49.7 days.
  if (timeoutMs == INFINITE) {
    changed_.wait(lock, reached);
    return true;
  }
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), reached);
}

}  // namespace kiv
