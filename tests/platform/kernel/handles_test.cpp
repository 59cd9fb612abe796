/*
 * Uses events to check that handle values are not issued twice, that closed, null and made-up
 * handles are refused, and that a running wait outlives the closing of its handle.
 */
#include <windows.h>

#include <set>

#include <gtest/gtest.h>

#include "blocked_waiters.h"
#include "test_threads.h"

namespace {

TEST(Handles, ValuesAreNeverZeroInvalidOrReused) {
  std::set<HANDLE> seen;
  for (int i = 0; i < 5000; ++i) {
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(nullptr, h);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The set keeps values already closed, so one that came back after its CloseHandle would fail
    // the insert.
    ASSERT_TRUE(seen.insert(h).second) << "handle value issued twice";
    ASSERT_TRUE(CloseHandle(h));
  }
}

TEST(Handles, ClosedHandleNoLongerResolves) {
  HANDLE h = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(h));
  // Made after the close: had it been given the old value, the calls on h below would reach this
  // event and succeed.
  HANDLE fresh = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(h)) << "closing twice";
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(SetEvent(h));
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(h, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(fresh, 0)) << "the new handle is untouched";
  CloseHandle(fresh);
}

TEST(Handles, NoneAndInvalidAreRejected) {
  for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(4)}) {
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  }
}

TEST(Handles, ClosingAHandleWhileAnotherThreadWaitsOnItIsSafe) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = WAIT_FAILED;
  BlockedWaiters blocked;
  HANDLE t = startThread([&]() -> DWORD {
    // Nobody sets the event, so WAIT_TIMEOUT shows that the wait ran its full 200 ms.
    result = WaitForSingleObject(ev, 200);
    return 0;
  });
  EXPECT_TRUE(blocked.waitFor(ev, 1)) << "the wait is under way";
  EXPECT_TRUE(CloseHandle(ev));
  joinAll({t});
  EXPECT_EQ(WAIT_TIMEOUT, result);
}

}  // namespace
