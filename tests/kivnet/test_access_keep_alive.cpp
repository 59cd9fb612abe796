// The keep-alive's bookkeeping on a clock the test moves by hand: when pings
// are due, when the server counts as stopped, when a session counts as healthy.
#include <gtest/gtest.h>

#include "kivnet/access_keep_alive.h"

namespace {

constexpr uint64_t kLogin = 1700000000000ull;

TEST(AccessKeepAlive, PingsFollowTheIntervalAndKeepTheirGap) {
  AccessKeepAlive keepAlive;
  keepAlive.setPingIntervalSec(30);
  keepAlive.begin(kLogin);
  EXPECT_FALSE(keepAlive.observe(kLogin + 29999, 0, 0, 0).pingDue);
  EXPECT_TRUE(keepAlive.observe(kLogin + 30000, 0, 0, 0).pingDue);
  EXPECT_FALSE(keepAlive.observe(kLogin + 59999, 0, 0, 0).pingDue);
  EXPECT_TRUE(keepAlive.observe(kLogin + 60000, 0, 0, 0).pingDue);
  // An interval shorter than the gap: never closer than the gap allows (strictly more than 2 s).
  keepAlive.setPingIntervalSec(1);
  EXPECT_FALSE(keepAlive.observe(kLogin + 62000, 0, 0, 0).pingDue);
  EXPECT_TRUE(keepAlive.observe(kLogin + 63000, 0, 0, 0).pingDue);
  EXPECT_EQ(keepAlive.pingsSent(), 3u);
  EXPECT_EQ(keepAlive.looks(), 6u);
}

TEST(AccessKeepAlive, TheServerHasStoppedWhenAPacketWaitedTwoSecondsWithNothingSealedBack) {
  AccessKeepAlive keepAlive;
  keepAlive.begin(kLogin);
  keepAlive.observe(kLogin + 100, 4, 10, 0);
  EXPECT_FALSE(keepAlive.serverStopped(kLogin + 60000)) << "idle is not stopped";
  keepAlive.observe(kLogin + 1000, 4, 10, 1);
  EXPECT_FALSE(keepAlive.serverStopped(kLogin + 2999));
  EXPECT_TRUE(keepAlive.serverStopped(kLogin + 3000));
  // A sealed packet restarts the wait; an emptied store ends it.
  keepAlive.observe(kLogin + 3100, 5, 11, 1);
  EXPECT_FALSE(keepAlive.serverStopped(kLogin + 5099));
  EXPECT_TRUE(keepAlive.serverStopped(kLogin + 5100));
  keepAlive.observe(kLogin + 5200, 5, 11, 0);
  EXPECT_FALSE(keepAlive.serverStopped(kLogin + 9000));
}

TEST(AccessKeepAlive, ASessionIsHealthyOnceItCarriedTrafficForAMinute) {
  AccessKeepAlive idle;
  idle.begin(kLogin);
  idle.observe(kLogin + 100, 1, 7, 0);
  EXPECT_FALSE(idle.observe(kLogin + 60000, 1, 7, 0).healthy) << "no traffic since the login";

  AccessKeepAlive keepAlive;
  keepAlive.begin(kLogin);
  EXPECT_FALSE(keepAlive.observe(kLogin + 100, 1, 7, 0).healthy);
  EXPECT_FALSE(keepAlive.observe(kLogin + 59999, 1, 9, 0).healthy) << "not a minute yet";
  EXPECT_TRUE(keepAlive.observe(kLogin + 60000, 1, 9, 0).healthy);
  EXPECT_FALSE(keepAlive.observe(kLogin + 70000, 1, 12, 0).healthy) << "said once per login";
  keepAlive.begin(kLogin + 80000);
  keepAlive.observe(kLogin + 80100, 1, 12, 0);
  EXPECT_TRUE(keepAlive.observe(kLogin + 140100, 1, 13, 0).healthy);
}

}  // namespace
