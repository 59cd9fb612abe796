// The keep-alive's bookkeeping on a clock the test moves by hand: when pings
// are due and when a session counts as healthy.
#include <gtest/gtest.h>

#include "kivnet/access_keep_alive.h"

namespace {

constexpr uint64_t kLogin = 1700000000000ull;

TEST(AccessKeepAlive, PingsFollowTheIntervalAndKeepTheirGap) {
  AccessKeepAlive keepAlive;
  keepAlive.setPingIntervalSec(30);
  keepAlive.begin(kLogin);
  EXPECT_FALSE(keepAlive.observe(kLogin + 29999, 0).pingDue);
  EXPECT_TRUE(keepAlive.observe(kLogin + 30000, 0).pingDue);
  EXPECT_FALSE(keepAlive.observe(kLogin + 59999, 0).pingDue);
  EXPECT_TRUE(keepAlive.observe(kLogin + 60000, 0).pingDue);
  // An interval shorter than the gap: never closer than the gap allows (strictly more than 2 s).
  keepAlive.setPingIntervalSec(1);
  EXPECT_FALSE(keepAlive.observe(kLogin + 62000, 0).pingDue);
  EXPECT_TRUE(keepAlive.observe(kLogin + 63000, 0).pingDue);
  EXPECT_EQ(keepAlive.pingsSent(), 3u);
  EXPECT_EQ(keepAlive.looks(), 6u);
}

TEST(AccessKeepAlive, ASessionIsHealthyOnceItCarriedTrafficForAMinute) {
  AccessKeepAlive idle;
  idle.begin(kLogin);
  idle.observe(kLogin + 100, 7);
  EXPECT_FALSE(idle.observe(kLogin + 60000, 7).healthy) << "no traffic since the login";

  AccessKeepAlive keepAlive;
  keepAlive.begin(kLogin);
  EXPECT_FALSE(keepAlive.observe(kLogin + 100, 7).healthy);
  EXPECT_FALSE(keepAlive.observe(kLogin + 59999, 9).healthy) << "not a minute yet";
  EXPECT_TRUE(keepAlive.observe(kLogin + 60000, 9).healthy);
  EXPECT_FALSE(keepAlive.observe(kLogin + 70000, 12).healthy) << "said once per login";
  keepAlive.begin(kLogin + 80000);
  keepAlive.observe(kLogin + 80100, 12);
  EXPECT_TRUE(keepAlive.observe(kLogin + 140100, 13).healthy);
}

}  // namespace
