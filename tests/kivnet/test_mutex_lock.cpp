#include "kivnet/mutex_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "kivnet/handle_close.h"

using kiv::MutexLock;
using namespace std::chrono_literals;

namespace {

struct MutexHandle {
  HANDLE handle = CreateMutexW(nullptr, FALSE, nullptr);
  ~MutexHandle() { kiv::closeHandleAndClear(handle); }
};

// Whether another thread can take the mutex within `wait`.
bool otherThreadCanLock(HANDLE mutex, std::chrono::milliseconds wait) {
  std::atomic<bool> locked{false};
  std::thread t([&] {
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
  ASSERT_NE(m.handle, nullptr);
  {
    MutexLock outer(m.handle);
    MutexLock inner(m.handle);
    EXPECT_FALSE(otherThreadCanLock(m.handle, 50ms));
  }
  EXPECT_TRUE(otherThreadCanLock(m.handle, 1000ms));
}

TEST(MutexLock, ReleasesWhenAnExceptionLeavesTheScope) {
  MutexHandle m;
  try {
    MutexLock lock(m.handle);
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(otherThreadCanLock(m.handle, 1000ms));
}

TEST(MutexLock, HolderKeepsOthersOutUntilItLeaves) {
  MutexHandle m;
  std::atomic<bool> inside{false}, release{false};
  std::thread holder([&] {
    MutexLock lock(m.handle);
    inside = true;
    while (!release) std::this_thread::sleep_for(1ms);
  });
  while (!inside) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(otherThreadCanLock(m.handle, 50ms));
  release = true;
  holder.join();
  EXPECT_TRUE(otherThreadCanLock(m.handle, 1000ms));
}

TEST(MutexLock, AnInvalidHandleIsRefused) {
  MutexHandle m;
  HANDLE stale = m.handle;
  kiv::closeHandleAndClear(m.handle);
  EXPECT_EQ(m.handle, nullptr);
  EXPECT_THROW(MutexLock lock(stale), std::runtime_error);
}
