/*
 * Checks the Win32 wait calls on events, a semaphore and a mutex: which index is reported, what a
 * wait consumes, when it times out and which arguments it refuses. Many tests set some handles of
 * an Events and then use zero-timeout waits to probe what is still signalled. Two tests really
 * block, and their helper thread signals only after BlockedWaiters reports the wait; it captures
 * locals by reference, so it is joined before they go.
 */
#include <windows.h>

#include <chrono>

#include <gtest/gtest.h>

#include "blocked_waiters.h"
#include "test_threads.h"

namespace {

struct Events {
  HANDLE h[3];
  // Every event starts unsignalled. TRUE gives manual-reset events, which stay set through waits;
  // FALSE gives auto-reset ones, which a successful wait resets.
  explicit Events(BOOL manual) {
    for (HANDLE& e : h) e = CreateEventW(nullptr, manual, FALSE, nullptr);
  }
  ~Events() {
    for (HANDLE e : h) CloseHandle(e);
  }
};

TEST(Wait, TimeoutIs258AndTakesAtLeastTheTime) {
  EXPECT_EQ(258, WAIT_TIMEOUT);
  Events ev(TRUE);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(258u, WaitForMultipleObjects(3, ev.h, FALSE, 100));
  EXPECT_EQ(258u, WaitForMultipleObjects(3, ev.h, TRUE, 100));
  EXPECT_EQ(258u, WaitForSingleObject(ev.h[0], 100));
  auto elapsed = std::chrono::steady_clock::now() - start;
  // The three 100 ms waits run one after another, hence at least 300 ms; the upper bound is loose
  // to tolerate a busy machine.
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(Wait, AnyReportsTheLowestSignalledIndex) {
  Events ev(TRUE);
  SetEvent(ev.h[2]);
  EXPECT_EQ(WAIT_OBJECT_0 + 2, WaitForMultipleObjects(3, ev.h, FALSE, 0));
  // Event 2 is manual-reset and still set, so 1 and 2 now compete and the lower index must win.
  SetEvent(ev.h[1]);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, ev.h, FALSE, 0));
}

TEST(Wait, AnyConsumesOnlyTheObjectItReports) {
  Events ev(FALSE);
  SetEvent(ev.h[0]);
  SetEvent(ev.h[1]);
  // With 0 and 1 set, the first wait resets only 0, the second then finds 1, and the third finds
  // nothing.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, ev.h, FALSE, 0));
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, ev.h, FALSE, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, ev.h, FALSE, 0));
}

TEST(Wait, AnyIsWokenBySignalFromAnotherThread) {
  Events ev(FALSE);
  BlockedWaiters blocked;
  HANDLE t = startThread([&]() -> DWORD {
    EXPECT_TRUE(blocked.waitFor(ev.h[1], 1)) << "the wait is under way";
    SetEvent(ev.h[1]);
    return 0;
  });
  // The 10 s limit turns a lost wake-up into a failure instead of a hang.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(3, ev.h, FALSE, 10000));
  joinAll({t});
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev.h[1], 0)) << "the auto-reset event was taken";
}

TEST(Wait, AllTimesOutWithoutConsumingThePartThatIsSignalled) {
  Events ev(FALSE);
  SetEvent(ev.h[0]);
  SetEvent(ev.h[1]);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, ev.h, TRUE, 50));
  // Each event can be taken once more, so the failed wait-all reset neither.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev.h[0], 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev.h[1], 0));
}

TEST(Wait, AllSucceedsOnceEveryObjectIsSignalledAndTakesThemAll) {
  Events ev(FALSE);
  SetEvent(ev.h[0]);
  BlockedWaiters blocked;
  HANDLE t = startThread([&]() -> DWORD {
    EXPECT_TRUE(blocked.waitFor(ev.h[2], 1)) << "the wait is under way";
    SetEvent(ev.h[2]);
    // Events 0 and 2 are set by now; the waiter must still be blocked before the last one is
    // signalled.
    EXPECT_TRUE(blocked.waitFor(ev.h[1], 1)) << "two of three do not end a wait for all";
    SetEvent(ev.h[1]);
    return 0;
  });
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(3, ev.h, TRUE, 10000));
  joinAll({t});
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(3, ev.h, FALSE, 0)) << "all three were taken";
}

TEST(Wait, AllOverMixedObjects) {
  HANDLE objects[2] = {CreateSemaphoreW(nullptr, 1, 5, nullptr), CreateMutexW(nullptr, FALSE, nullptr)};
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, objects, TRUE, 0));
  // The first wait took the semaphore from 1 to 0. This thread could take its own mutex again, but
  // a wait-all needs both.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, objects, TRUE, 0)) << "semaphore count used up";
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(objects[0], 1, &previous));
  EXPECT_EQ(0, previous);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, objects, TRUE, 0)) << "mutex taken again recursively";
  // Two successful waits left the mutex owned twice, so two releases succeed and the third fails.
  EXPECT_TRUE(ReleaseMutex(objects[1]));
  EXPECT_TRUE(ReleaseMutex(objects[1]));
  EXPECT_FALSE(ReleaseMutex(objects[1]));
  for (HANDLE h : objects) CloseHandle(h);
}

TEST(Wait, BadArgumentsFail) {
  Events ev(TRUE);
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE& h : many) h = ev.h[0];
  struct Case {
    DWORD count;
    const HANDLE* handles;
    DWORD error;
  } cases[] = {
      {0, ev.h, ERROR_INVALID_PARAMETER},
      {MAXIMUM_WAIT_OBJECTS + 1, many, ERROR_INVALID_PARAMETER},
      {1, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Clearing the error keeps a code left by the previous case from satisfying the check.
    SetLastError(0);
    EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(c.count, c.handles, FALSE, 0));
    EXPECT_EQ(c.error, GetLastError());
  }
  HANDLE withBad[2] = {ev.h[0], reinterpret_cast<HANDLE>(0x12345)};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, withBad, FALSE, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  HANDLE twice[2] = {ev.h[0], ev.h[0]};
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, twice, TRUE, 0)) << "the same object twice in wait-all";
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(Wait, SixtyFourHandlesAreAccepted) {
  HANDLE events[MAXIMUM_WAIT_OBJECTS];
  // Manual-reset and initially set, so the wait-all leaves them signalled; after event 0 is reset,
  // index 1 is the lowest.
  for (HANDLE& h : events) h = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events, TRUE, 0));
  ResetEvent(events[0]);
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, events, FALSE, 0));
  for (HANDLE h : events) CloseHandle(h);
}

}  // namespace
