/*
 * Checks unnamed mutexes between threads of one process: recursion, initial ownership, refused
 * releases, exclusion, abandonment and hand-over to a blocked waiter. Ownership belongs to a
 * thread, so whether a mutex is free is asked from a second thread; the owner itself would simply
 * take it once more. Each helper thread is joined before its result is read, which is why plain
 * variables are enough to carry it.
 */
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "blocked_waiters.h"
#include "test_threads.h"

namespace {

// Tries the mutex from another thread without waiting; returns the wait result.
DWORD tryFromOtherThread(HANDLE m) {
  DWORD result = WAIT_FAILED;
  HANDLE t = startThread([m, &result]() -> DWORD {
    result = WaitForSingleObject(m, 0);
    // Given back before the thread ends, or the probe itself would abandon the mutex and spoil the
    // next wait on it.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(m);
    return 0;
  });
  joinAll({t});
  return result;
}

TEST(Mutex, OwnershipIsRecursive) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, INFINITE));
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, INFINITE));
  EXPECT_EQ(WAIT_TIMEOUT, tryFromOtherThread(m));
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WAIT_TIMEOUT, tryFromOtherThread(m)) << "still held once";
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WAIT_OBJECT_0, tryFromOtherThread(m));
  CloseHandle(m);
}

TEST(Mutex, InitialOwnerHoldsIt) {
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(WAIT_TIMEOUT, tryFromOtherThread(m));
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WAIT_OBJECT_0, tryFromOtherThread(m));
  CloseHandle(m);
}

TEST(Mutex, ReleaseByNonOwnerFails) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(m)) << "unowned";
  EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());

  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));
  // The last error is kept per thread, so the helper has to copy its own out for the checks after
  // the join.
  DWORD otherError = 0;
  BOOL otherResult = TRUE;
  HANDLE t = startThread([&]() -> DWORD {
    otherResult = ReleaseMutex(m);
    otherError = GetLastError();
    return 0;
  });
  joinAll({t});
  EXPECT_FALSE(otherResult);
  EXPECT_EQ(ERROR_NOT_OWNER, otherError);
  EXPECT_TRUE(ReleaseMutex(m)) << "the owner still holds it";
  CloseHandle(m);
}

TEST(Mutex, ExcludesOtherThreads) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  long counter = 0;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(startThread([&]() -> DWORD {
      for (int k = 0; k < 20000; ++k) {
        if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 1;
        // Read and written back in two steps, so that two threads inside together could lose a
        // count and miss 4 * 20000 = 80000.
        long v = counter;
        counter = v + 1;
        ReleaseMutex(m);
      }
      return 0;
    }));
  }
  joinAll(threads);
  EXPECT_EQ(80000, counter);
  CloseHandle(m);
}

TEST(Mutex, OwnerEndingWhileHoldingAbandonsIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  // The thread takes the mutex and returns without releasing it.
  HANDLE t = startThread([m]() -> DWORD { return WaitForSingleObject(m, 0); });
  joinAll({t});
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(m, 1000));
  EXPECT_TRUE(ReleaseMutex(m)) << "the abandoned mutex now belongs to the waiter";
  EXPECT_EQ(WAIT_OBJECT_0, tryFromOtherThread(m)) << "abandonment is reported once";
  CloseHandle(m);
}

TEST(Mutex, WaiterBlockedOnHeldMutexGetsItOnRelease) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  DWORD got = WAIT_FAILED;
  BlockedWaiters blocked;
  HANDLE t = startThread([&]() -> DWORD {
    got = WaitForSingleObject(m, 10000);
    ReleaseMutex(m);
    return 0;
  });
  // Releasing before the other thread is blocked would test only the taking of a free mutex, not
  // the wake-up.
  EXPECT_TRUE(blocked.waitFor(m, 1)) << "the other thread waits for the mutex";
  ASSERT_TRUE(ReleaseMutex(m));
  joinAll({t});
  EXPECT_EQ(WAIT_OBJECT_0, got);
  CloseHandle(m);
}

}  // namespace
