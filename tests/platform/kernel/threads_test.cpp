/*
 * Checks thread handles, exit codes, ids, last errors and sleeping through the Windows thread
 * calls. Most tests start a thread from a lambda, wait on its handle and then read the exit code,
 * which also carries values out of the thread. Events hold threads at known points where the order
 * matters.
 */
#include <windows.h>
#include <process.h>

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "test_threads.h"

namespace {

TEST(Threads, HandleIsSignalledWhenTheThreadEndsAndKeepsTheExitCode) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = startThread([go]() -> DWORD {
    WaitForSingleObject(go, INFINITE);
    return 42;
  });
  ASSERT_NE(nullptr, t);
  // The thread is held at the event, so its handle cannot be signalled yet and the exit code reads
  // STILL_ACTIVE.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 30));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(STILL_ACTIVE, code);
  SetEvent(go);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 0)) << "stays signalled";
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(42u, code);
  CloseHandle(t);
  CloseHandle(go);
}

// Its destructor writes through the pointer, so the flag turns true only if the thread's stack is
// unwound.
struct Flag {
  bool* set;
  ~Flag() { *set = true; }
};

TEST(Threads, ExitThreadEndsTheThreadWithItsCodeAndUnwinds) {
  bool unwound = false;
  HANDLE t = startThread([&]() -> DWORD {
    Flag f{&unwound};
    // Codes 7 and 1 differ, so the exit code tells whether the thread ended here or went on to the
    // return.
    ExitThread(7);
    return 1;
  });
  // The thread writes to a local of this test, so it must have ended before the flag is read.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(7u, code);
  EXPECT_TRUE(unwound);
  CloseHandle(t);
}

unsigned __stdcall reportId(void* p) {
  *static_cast<DWORD*>(p) = GetCurrentThreadId();
  return 5;
}

TEST(Threads, BeginThreadExGivesAWaitableHandleAndTheThreadId) {
  DWORD seenInside = 0;
  unsigned id = 0;
  uintptr_t h = _beginthreadex(nullptr, 0, reportId, &seenInside, 0, &id);
  ASSERT_NE(0u, h);
  HANDLE t = reinterpret_cast<HANDLE>(h);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
  EXPECT_EQ(id, seenInside);
  EXPECT_NE(GetCurrentThreadId(), seenInside);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(5u, code);
  CloseHandle(t);
}

TEST(Threads, ThreadIdsAreDistinctAndStable) {
  DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(mine, GetCurrentThreadId());
  std::set<DWORD> ids{mine};
  std::vector<HANDLE> threads;
  // Sized up front, since each thread writes to its own element and growing the vector would move
  // them.
  std::vector<DWORD> seen(8);
  for (int i = 0; i < 8; ++i) {
    DWORD reported = 0;
    threads.push_back(CreateThread(nullptr, 64 * 1024, [](LPVOID p) -> DWORD {
      *static_cast<DWORD*>(p) = GetCurrentThreadId();
      return 0;
    }, &seen[i], 0, &reported));
    ids.insert(reported);
  }
  joinAll(threads);
  // Eight new ids plus the main thread's. Nothing keeps the threads running, so an id must not be
  // reused even if its thread has ended while its handle is open.
  EXPECT_EQ(9u, ids.size());
  for (DWORD s : seen) EXPECT_EQ(1u, ids.count(s));
}

TEST(Threads, LastErrorIsPerThread) {
  // Each thread sets its error while the other holds one it set before.
  HANDLE otherSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE mainSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD other = 0;
  HANDLE t = startThread([&]() -> DWORD {
    // Read before anything else sets it, and returned as the exit code for the main thread to
    // check.
    DWORD initial = GetLastError();
    SetLastError(6);
    SetEvent(otherSet);
    WaitForSingleObject(mainSet, 10000);
    other = GetLastError();
    return initial;
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(otherSet, 10000));
  SetLastError(5);
  SetEvent(mainSet);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  CloseHandle(otherSet);
  CloseHandle(mainSet);
  // Starts at 99 so that a failed read of the exit code cannot pass for the expected 0.
  DWORD initial = 99;
  GetExitCodeThread(t, &initial);
  CloseHandle(t);
  EXPECT_EQ(0u, initial) << "a new thread starts with no error";
  EXPECT_EQ(6u, other);
  // Still 5 after the waits and closes above, so those successful calls must leave the error
  // alone.
  EXPECT_EQ(5u, GetLastError());
}

TEST(Threads, BadStartsAndSuspendedStartsAreRefused) {
  EXPECT_EQ(nullptr, CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(nullptr, CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, CREATE_SUSPENDED, nullptr));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST(Threads, SleepLastsAtLeastItsTime) {
  ULONGLONG start = GetTickCount64();
  Sleep(60);
  ULONGLONG elapsed = GetTickCount64() - start;
  // Leaves one millisecond of slack below the 60 asked for; the upper bound only catches a gross
  // oversleep.
  EXPECT_GE(elapsed, 59u);
  EXPECT_LT(elapsed, 10000u);
}

}  // namespace
