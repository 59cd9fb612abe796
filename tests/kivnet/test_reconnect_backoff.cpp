// The waits before the sessions that replace lost ones, on clocks the test moves.
#include <gtest/gtest.h>

#include <vector>

#include "kivnet/reconnect_backoff.h"

namespace {

using kiv::ReconnectBackoff;

constexpr uint64_t kStart = 1700000000000ull;

TEST(ReconnectBackoff, LossesInARowWaitLongerUntilASessionLastsOrDidItsWork) {
  ReconnectBackoff backoff;
  std::vector<uint64_t> delays;
  uint64_t now = kStart;
  // Every session comes up and is ended a moment later.
  for (int i = 0; i < 7; ++i) {
    backoff.sessionUp(now);
    now += 300;
    delays.push_back(backoff.delayAfterLoss(now));
    now += delays.back();
  }
  EXPECT_EQ(delays, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

  struct Case {
    const char* what;
    bool up;
    uint64_t livedMs;
    uint64_t delay;
  } cases[] = {
      {"a session that never came up", false, 60000, 30000},
      {"one just short of lasting", true, ReconnectBackoff::kLastedMs - 1, 30000},
      {"one that lasted", true, ReconnectBackoff::kLastedMs, 1000},
      {"the next one ended at once", true, 0, 2000},
  };
  for (const Case& c : cases) {
    if (c.up) backoff.sessionUp(now);
    now += c.livedMs;
    EXPECT_EQ(backoff.delayAfterLoss(now), c.delay) << c.what;
  }
  backoff.reset();
  EXPECT_EQ(backoff.delayAfterLoss(now), 1000u) << "after a session did its work";
}

// The wait follows the clock it is given, from the time it was decided, and a clock set back
// does not make it longer than the time that really passed.
TEST(ReconnectBackoff, TheWaitFollowsTheClockForward) {
  struct Case {
    const char* what;
    std::vector<uint64_t> reads;  // what the clock says at each look
    size_t looks;                 // looks until the wait is over
  } cases[] = {
      {"already past when it begins", {kStart + 1000}, 1},
      {"in steps", {kStart + 400, kStart + 800, kStart + 1000}, 3},
      {"set back an hour midway", {kStart + 400, kStart - 3600000, kStart - 3600000 + 600}, 3},
      {"standing still", {kStart + 999, kStart + 999, kStart + 999, kStart + 1000}, 4},
  };
  for (const Case& c : cases) {
    size_t looks = 0;
    auto clock = [&] { return c.reads[looks < c.reads.size() ? looks++ : c.reads.size() - 1]; };
    std::vector<DWORD> waits;
    bool stopped = kiv::waitOutDelay(kStart, 1000, clock, 100, [&](DWORD ms) {
      waits.push_back(ms);
      return false;
    });
    EXPECT_FALSE(stopped) << c.what;
    EXPECT_EQ(looks, c.looks) << c.what;
    for (DWORD ms : waits) EXPECT_LE(ms, 100u) << c.what;
  }
  // A stop ends it at once.
  int waited = 0;
  EXPECT_TRUE(kiv::waitOutDelay(kStart, 1000, [] { return kStart; }, 100, [&](DWORD) { return ++waited == 2; }));
  EXPECT_EQ(waited, 2);
}

}  // namespace
