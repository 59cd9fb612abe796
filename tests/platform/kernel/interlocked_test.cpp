/*
 * Checks the values the Interlocked calls return and leave behind on one thread, then that four
 * threads adding at once lose no step.
 */
#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "test_threads.h"

namespace {

TEST(Interlocked, ReturnValuesFollowWin32) {
  LONG v = 5;
  EXPECT_EQ(6, InterlockedIncrement(&v));
  EXPECT_EQ(5, InterlockedDecrement(&v));
  EXPECT_EQ(5, InterlockedExchange(&v, 9));
  EXPECT_EQ(9, v);
  // Returns the value before the addition: 9 comes back and 9 - 4 = 5 stays.
  EXPECT_EQ(9, InterlockedExchangeAdd(&v, -4));
  EXPECT_EQ(5, v);
  EXPECT_EQ(5, InterlockedCompareExchange(&v, 1, 4)) << "no swap when the comparand differs";
  EXPECT_EQ(5, v);
  EXPECT_EQ(5, InterlockedCompareExchange(&v, 1, 5));
  EXPECT_EQ(1, v);
  LONG m = 0x7fffffff;
  EXPECT_EQ(static_cast<LONG>(0x80000000u), InterlockedIncrement(&m)) << "32-bit wrap";

  LONG64 big = 0x100000000LL;
  EXPECT_EQ(0x100000000LL, InterlockedCompareExchange64(&big, 0x200000001LL, 0x1LL));
  EXPECT_EQ(0x100000000LL, big) << "the high half takes part in the compare";
  EXPECT_EQ(0x100000000LL, InterlockedCompareExchange64(&big, 0x200000001LL, 0x100000000LL));
  EXPECT_EQ(0x200000001LL, big);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost) {
  LONG counter = 0;
  LONG64 sequence = 0;
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(startThread([&]() -> DWORD {
      for (int k = 0; k < 50000; ++k) {
        InterlockedIncrement(&counter);
        LONG64 seen;
        do {
          // Swapping 0 for 0 changes nothing, which makes this an atomic 64-bit read. If another
          // thread moves sequence on before the second exchange, that one returns something other
          // than seen and the loop reads again, so each round adds exactly one.
          seen = InterlockedCompareExchange64(&sequence, 0, 0);
        } while (InterlockedCompareExchange64(&sequence, seen + 1, seen) != seen);
      }
      return 0;
    }));
  }
  joinAll(threads);
  EXPECT_EQ(200000, counter);
  EXPECT_EQ(200000, sequence);
}

}  // namespace
