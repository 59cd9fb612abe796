/*
 * Checks semaphore counts through the Windows calls: waits take one each, releases add and report
 * the count before, and bad counts are refused. The waking test holds three threads in a wait and
 * compares how many still block with how many have woken after each release.
 */
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "blocked_waiters.h"
#include "test_threads.h"
#include "woken_count.h"

namespace {

TEST(Semaphore, CountsDownOnWaitAndUpOnRelease) {
  HANDLE s = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(s, 0));
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(s, 3, &previous));
  EXPECT_EQ(0, previous);
  SetLastError(0);
  // The count is already 3 of 3, so this release must fail and add nothing. The wait after it
  // takes the count to 2, which the next release reports as the previous count.
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous)) << "beyond the maximum";
  EXPECT_EQ(ERROR_TOO_MANY_POSTS, GetLastError());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  ASSERT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(2, previous) << "the failed releases changed nothing";
  CloseHandle(s);
}

TEST(Semaphore, ReleaseWakesAsManyWaitersAsItAdds) {
  HANDLE s = CreateSemaphoreW(nullptr, 0, 10, nullptr);
  WokenCount woken;
  BlockedWaiters blocked;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 3; ++i) {
    threads.push_back(startThread([&]() -> DWORD {
      if (WaitForSingleObject(s, 20000) == WAIT_OBJECT_0) woken.add();
      return 0;
    }));
  }
  // All three must be blocked before the release, so that it meets waiters and the number left can
  // be checked.
  EXPECT_TRUE(blocked.waitFor(s, 3));
  ASSERT_TRUE(ReleaseSemaphore(s, 2, nullptr));
  // Which waiters a release frees is settled when it returns.
  EXPECT_TRUE(blocked.waitFor(s, 1)) << "a release of 2 frees two waiters";
  EXPECT_TRUE(woken.waitFor(2));
  EXPECT_EQ(2, woken.value());
  ASSERT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  joinAll(threads);
  EXPECT_EQ(3, woken.value());
  CloseHandle(s);
}

TEST(Semaphore, BadCountsAreRejected) {
  // A negative start, a start above the maximum, and maximums below 1.
  struct Case {
    LONG initial;
    LONG maximum;
  } cases[] = {{-1, 5}, {6, 5}, {0, 0}, {0, -3}};
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(nullptr, CreateSemaphoreA(nullptr, c.initial, c.maximum, nullptr)) << c.initial << "/" << c.maximum;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  }
  HANDLE s = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(ReleaseSemaphore(s, -1, nullptr));
  CloseHandle(s);
}

}  // namespace
