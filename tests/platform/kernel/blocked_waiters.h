// Lets a test wait until a given number of threads are blocked on an object: the event that
// replaces "sleep, then assume they wait". One instance at a time (it owns the platform's hook).
#ifndef HARLUNE_TESTS_PLATFORM_BLOCKED_WAITERS_H
#define HARLUNE_TESTS_PLATFORM_BLOCKED_WAITERS_H

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/kernel_object.h"

class BlockedWaiters {
 public:
  BlockedWaiters() { platform::setBlockedWaitersHook(&changed); }
  ~BlockedWaiters() { platform::setBlockedWaitersHook(nullptr); }
  BlockedWaiters(const BlockedWaiters&) = delete;
  BlockedWaiters& operator=(const BlockedWaiters&) = delete;

  // True once exactly `count` threads are blocked on h; false when that does not happen
  // within 10 s (the test has failed by then).
  static bool waitFor(HANDLE h, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      uint64_t seen;
      {
        std::lock_guard<std::mutex> lock(state().mutex);
        seen = state().generation;
      }
      // Asked without the test's lock: the hook runs with the object's lock held.
      if (platform::blockedWaiters(h) == count) return true;
      std::unique_lock<std::mutex> lock(state().mutex);
      if (!state().changed.wait_until(lock, deadline, [&] { return state().generation != seen; })) {
        return platform::blockedWaiters(h) == count;
      }
    }
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t generation = 0;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void changed() {
    {
      std::lock_guard<std::mutex> lock(state().mutex);
      ++state().generation;
    }
    state().changed.notify_all();
  }
};

#endif
