/*
 * Exercises MutexLock on real mutex handles: nesting on one thread, release at scope end and
 * during unwinding, exclusion of other threads, and refusal of a closed handle. The holder could
 * take its own mutex again, so the tests ask a second thread whether it is free.
 */
#include "kivnet/mutex_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "handles/scoped_handle.h"

using kiv::MutexLock;
using namespace std::chrono_literals;

namespace {

struct MutexHandle : ScopedHandle {
  MutexHandle() : ScopedHandle(CreateMutexW(nullptr, FALSE, nullptr)) {}
};

// Whether another thread can take the mutex within `wait`.
bool otherThreadCanLock(HANDLE mutex, std::chrono::milliseconds wait) {
  std::atomic<bool> locked{false};
  std::thread t([&] {
    // A wait of 0 ms only polls, while 1000 ms is an upper bound that a free mutex does not use
    // up.
    DWORD r = WaitForSingleObject(mutex, DWORD(wait.count()));
    if (r == WAIT_OBJECT_0) {
      locked = true;
      ReleaseMutex(mutex);
    }
  });
  t.join();
  return locked;
}

}  // namespace

TEST(MutexLock, IsRecursiveForItsHolder) {
  MutexHandle m;
  ASSERT_NE(m.get(), nullptr);
  {
    MutexLock outer(m.get());
    MutexLock inner(m.get());
    EXPECT_FALSE(otherThreadCanLock(m.get(), 0ms));
  }
  EXPECT_TRUE(otherThreadCanLock(m.get(), 1000ms));
}

TEST(MutexLock, ReleasesWhenAnExceptionLeavesTheScope) {
  MutexHandle m;
  try {
    MutexLock lock(m.get());
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(otherThreadCanLock(m.get(), 1000ms));
}

TEST(MutexLock, HolderKeepsOthersOutUntilItLeaves) {
  MutexHandle m;
  std::promise<void> inside, release;
  std::thread holder([&] {
    MutexLock lock(m.get());
    inside.set_value();
    release.get_future().wait();
  });
  // Without this wait the probe could run before the holder has the mutex and find it free.
  inside.get_future().wait();
  EXPECT_FALSE(otherThreadCanLock(m.get(), 0ms));
  release.set_value();
  holder.join();
  EXPECT_TRUE(otherThreadCanLock(m.get(), 1000ms));
}

TEST(MutexLock, AnInvalidHandleIsRefused) {
  MutexHandle m;
  // The raw value is kept because reset() leaves the handle object holding null; the lock must
  // throw for the old value.
  HANDLE stale = m.get();
  m.reset();
  EXPECT_EQ(m.get(), nullptr);
  EXPECT_THROW(MutexLock lock(stale), std::runtime_error);
}
