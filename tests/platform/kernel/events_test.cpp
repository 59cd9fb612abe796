/*
 * Checks how events release threads: an auto-reset event lets one waiter through per set, a
 * manual-reset event lets all through until it is reset. The wake-up tests start threads that
 * block on the event, wait until the expected number is blocked, then set it and compare the count
 * of woken threads. The rest probe single events with zero-timeout waits and check which calls are
 * refused.
 */
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "blocked_waiters.h"
#include "test_threads.h"
#include "woken_count.h"

namespace {

// Starts n threads that each wait once on ev and count themselves when woken.
std::vector<HANDLE> startWaiters(HANDLE ev, int n, WokenCount& woken) {
  std::vector<HANDLE> threads;
  for (int i = 0; i < n; ++i) {
    threads.push_back(startThread([ev, &woken]() -> DWORD {
      // The timeout outlasts the 10 s limit of BlockedWaiters::waitFor, so waiters do not drop out
      // while a test still counts them. A timed-out wait is not counted as woken.
      DWORD r = WaitForSingleObject(ev, 20000);
      if (r == WAIT_OBJECT_0) woken.add();
      return r;
    }));
  }
  return threads;
}

TEST(Events, AutoResetSetWakesExactlyOneWaiterEachTime) {
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  ASSERT_NE(nullptr, ev);
  WokenCount woken;
  // Exists before the threads start, so that each change in blocked waiters can wake waitFor.
  BlockedWaiters blocked;
  std::vector<HANDLE> threads = startWaiters(ev, 4, woken);
  EXPECT_TRUE(blocked.waitFor(ev, 4));
  for (int round = 1; round <= 4; ++round) {
    ASSERT_TRUE(SetEvent(ev));
    // Which waiters a set releases is settled when SetEvent returns.
    EXPECT_TRUE(blocked.waitFor(ev, 4 - round)) << "one set releases one waiter";
    // A zero timeout polls without blocking. On an auto-reset event a successful poll would itself
    // consume the set.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev, 0)) << "the waiter took the set";
    // A released thread counts itself a little after SetEvent returns, so the test waits for the
    // count before comparing it.
    EXPECT_TRUE(woken.waitFor(round));
    EXPECT_EQ(round, woken.value());
  }
  joinAll(threads);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev, 0)) << "every set was consumed by one waiter";
  CloseHandle(ev);
}

TEST(Events, ManualResetSetWakesAllWaitersAndStaysSet) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, ev);
  WokenCount woken;
  BlockedWaiters blocked;
  std::vector<HANDLE> threads = startWaiters(ev, 4, woken);
  EXPECT_TRUE(blocked.waitFor(ev, 4)) << "a reset event holds every waiter";
  EXPECT_EQ(0, woken.value());
  ASSERT_TRUE(SetEvent(ev));
  // Every thread adds to the count before it ends, so after the join the total is final.
  joinAll(threads);
  EXPECT_EQ(4, woken.value());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 0));
  // Polled twice because the first successful wait must not reset the event.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, 0));
  ASSERT_TRUE(ResetEvent(ev));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev, 0));
  CloseHandle(ev);
}

TEST(Events, InitialStateAndResetKind) {
  // The second poll tells the kinds apart: an event created set gives one success if auto-reset,
  // but two if manual-reset.
  struct Case {
    BOOL manual;
    BOOL initial;
    DWORD first;
    DWORD second;
  } cases[] = {
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
  };
  for (const Case& c : cases) {
    HANDLE ev = CreateEventA(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(nullptr, ev);
    EXPECT_EQ(c.first, WaitForSingleObject(ev, 0)) << c.manual << c.initial;
    EXPECT_EQ(c.second, WaitForSingleObject(ev, 0)) << c.manual << c.initial;
    CloseHandle(ev);
  }
}

TEST(Events, CallsOnWrongHandlesFail) {
  // A valid handle of the wrong type must be refused just like a null one.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  SetLastError(0);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(ResetEvent(nullptr));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(SetEvent(INVALID_HANDLE_VALUE));
  CloseHandle(mutex);
}

TEST(Events, NamedEventsAreRefused) {
  EXPECT_EQ(nullptr, CreateEventW(nullptr, TRUE, FALSE, L"shared"));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
}

}  // namespace
