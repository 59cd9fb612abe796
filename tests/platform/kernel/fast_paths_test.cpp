// The mutex and event fast paths: no system call while nobody waits, and under contention
// every entry path (single and multiple waits, time-outs, recursion, abandonment) still
// excludes, hands over and wakes as the slow path does.
#include <windows.h>

#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_threads.h"

namespace {

// Runs body in a forked child that the kernel kills at its first system call other than
// read, write and exit; true when the child got through.
bool runsWithoutSystemCalls(void (*body)(HANDLE, HANDLE, HANDLE), HANDLE a, HANDLE b, HANDLE c) {
  pid_t child = fork();
  if (child == 0) {
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) syscall(SYS_exit, 2);
    body(a, b, c);
    syscall(SYS_exit, 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FastPaths, UncontendedMutexAndEventOperationsMakeNoSystemCall) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's runtime makes system calls of its own around every operation";
#endif
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The calling thread's record exists before the fork, as it would in a running program.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, INFINITE));
  ASSERT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(runsWithoutSystemCalls(
      [](HANDLE m, HANDLE manual, HANDLE automatic) {
        bool ok = true;
        for (int i = 0; i < 1000; ++i) {
          ok &= WaitForSingleObject(m, INFINITE) == WAIT_OBJECT_0;
          ok &= WaitForSingleObject(m, 0) == WAIT_OBJECT_0;  // recursion
          ok &= ReleaseMutex(m) && ReleaseMutex(m);
          ok &= SetEvent(manual) && SetEvent(manual);
          ok &= WaitForSingleObject(manual, INFINITE) == WAIT_OBJECT_0;
          ok &= ResetEvent(manual) != FALSE;
          ok &= WaitForSingleObject(manual, 0) == WAIT_TIMEOUT;
          ok &= SetEvent(automatic) != FALSE;
          ok &= WaitForSingleObject(automatic, INFINITE) == WAIT_OBJECT_0;
          ok &= WaitForSingleObject(automatic, 0) == WAIT_TIMEOUT;
        }
        if (!ok) syscall(SYS_exit, 1);
      },
      m, manual, automatic));
  CloseHandle(m);
  CloseHandle(manual);
  CloseHandle(automatic);
}

// Six threads take one mutex by every road at once; the protected count must come out
// exact and no two threads may ever be inside together.
TEST(FastPaths, MutexExcludesAcrossEveryWayOfTakingIt) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE neverSet = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE alwaysSet = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  constexpr int kThreads = 6;
  constexpr int kRounds = 20000;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> failures{0};
  std::vector<HANDLE> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(startThread([&, t]() -> DWORD {
      for (int k = 0; k < kRounds; ++k) {
        int holds = 1;
        switch ((k + t) % 4) {
          case 0:
            if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) ++failures;
            if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) ++failures;
            holds = 2;
            break;
          case 1:
            while (WaitForSingleObject(m, 1) == WAIT_TIMEOUT) {
            }
            break;
          case 2: {
            HANDLE any[] = {neverSet, m};
            if (WaitForMultipleObjects(2, any, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) ++failures;
            break;
          }
          default: {
            HANDLE all[] = {alwaysSet, m};
            if (WaitForMultipleObjects(2, all, TRUE, INFINITE) != WAIT_OBJECT_0) ++failures;
            break;
          }
        }
        if (inside.fetch_add(1) != 0) ++overlaps;
        counter = counter + 1;
        inside.fetch_sub(1);
        for (int h = 0; h < holds; ++h) {
          if (!ReleaseMutex(m)) ++failures;
        }
      }
      return 0;
    }));
  }
  joinAll(threads);
  EXPECT_EQ(long{kThreads} * kRounds, counter);
  EXPECT_EQ(0, overlaps.load());
  EXPECT_EQ(0, failures.load());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0)) << "free once everybody is done";
  EXPECT_FALSE(ReleaseMutex(m) && ReleaseMutex(m)) << "held exactly once";
  CloseHandle(m);
  CloseHandle(neverSet);
  CloseHandle(alwaysSet);
}

// Threads that end while holding the mutex, among threads that keep taking it: each
// abandonment is reported to exactly one later owner.
TEST(FastPaths, EveryAbandonmentIsReportedOnceUnderContention) {
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  constexpr int kAbandoners = 200;
  std::atomic<bool> stop{false};
  std::atomic<int> abandonedSeen{0};
  std::atomic<int> failures{0};
  auto note = [&](DWORD r) {
    if (r == WAIT_ABANDONED) ++abandonedSeen;
    else if (r != WAIT_OBJECT_0) ++failures;
  };
  std::vector<HANDLE> takers;
  for (int t = 0; t < 3; ++t) {
    takers.push_back(startThread([&]() -> DWORD {
      while (!stop) {
        note(WaitForSingleObject(m, INFINITE));
        ReleaseMutex(m);
      }
      return 0;
    }));
  }
  for (int i = 0; i < kAbandoners; ++i) {
    HANDLE a = startThread([&]() -> DWORD {
      note(WaitForSingleObject(m, INFINITE));
      return 0;  // ends holding it
    });
    joinAll({a});
  }
  stop = true;
  joinAll(takers);
  note(WaitForSingleObject(m, 0));
  EXPECT_EQ(kAbandoners, abandonedSeen.load());
  EXPECT_EQ(0, failures.load());
  CloseHandle(m);
}

// Two threads hand turns back and forth through two auto-reset events: a lost wake-up
// would stall a turn.
TEST(FastPaths, AutoResetPingPongLosesNoWakeUp) {
  HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  constexpr int kTurns = 50000;
  std::atomic<int> stalls{0};
  HANDLE other = startThread([&]() -> DWORD {
    for (int i = 0; i < kTurns; ++i) {
      if (WaitForSingleObject(ping, 10000) != WAIT_OBJECT_0) ++stalls;
      SetEvent(pong);
    }
    return 0;
  });
  for (int i = 0; i < kTurns; ++i) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) ++stalls;
  }
  joinAll({other});
  EXPECT_EQ(0, stalls.load());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ping, 0)) << "every set was consumed once";
  CloseHandle(ping);
  CloseHandle(pong);
}

// A manual-reset event releases every thread blocked on it; two of them take turns so that
// resets always find nobody waiting on the event being reset.
TEST(FastPaths, ManualResetSetReleasesEveryWaiterEachRound) {
  HANDLE go[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  constexpr int kWaiters = 4;
  constexpr int kRounds = 2000;
  std::atomic<int> arrived{0};
  std::atomic<int> stalls{0};
  std::vector<HANDLE> threads;
  for (int t = 0; t < kWaiters; ++t) {
    threads.push_back(startThread([&]() -> DWORD {
      for (int r = 0; r < kRounds; ++r) {
        if (WaitForSingleObject(go[r % 2], 10000) != WAIT_OBJECT_0) ++stalls;
        ++arrived;
      }
      return 0;
    }));
  }
  for (int r = 0; r < kRounds && stalls == 0; ++r) {
    ResetEvent(go[(r + 1) % 2]);
    SetEvent(go[r % 2]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (arrived < kWaiters * (r + 1) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_EQ(kWaiters * (r + 1), arrived.load()) << "round " << r;
  }
  joinAll(threads);
  EXPECT_EQ(0, stalls.load());
  CloseHandle(go[0]);
  CloseHandle(go[1]);
}

}  // namespace
