/*
 * Tests the microsecond wall clock against the system clock, and the conversion of Windows file
 * times to Unix microseconds.
 */
#include "kivnet/clock.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Clock, NowMicrosIsTheWallClock) {
  auto system = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  int64_t diff = int64_t(kiv::nowMicros()) - int64_t(system);
  EXPECT_LT(diff < 0 ? -diff : diff, 1000000);
}

TEST(Clock, FileTimeConversionHoldsPast2038) {
  struct Case {
    uint64_t unixSeconds;
  };
  // 1970, 2024, 2038-01-19 03:14:08 (one second past 32-bit seconds), 2100.
  for (uint64_t seconds : {0ULL, 1700000000ULL, 2147483648ULL, 4102444800ULL}) {
    // File times count 100 ns ticks from 1601, which is 11644473600 seconds before 1970. The extra
    // 1234567 ticks are 123456.7 microseconds, cut to 123456.
    uint64_t fileTime = (seconds + 11644473600ULL) * 10000000ULL + 1234567;
    EXPECT_EQ(kiv::fileTimeToUnixMicros(fileTime), seconds * 1000000ULL + 123456) << seconds;
  }
  // A time before 1970 gives 0 instead of wrapping around to a huge unsigned value.
  EXPECT_EQ(kiv::fileTimeToUnixMicros(0), 0u);
}
