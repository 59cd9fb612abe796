// The keep-alive's bookkeeping on a clock the test moves by hand: when pings
// are due.
#include <gtest/gtest.h>

#include "kivnet/access_keep_alive.h"

namespace {

constexpr uint64_t kLogin = 1700000000000ull;

TEST(AccessKeepAlive, PingsFollowTheIntervalAndKeepTheirGap) {
  AccessKeepAlive keepAlive;
  keepAlive.setPingIntervalSec(30);
  keepAlive.begin(kLogin);
  EXPECT_FALSE(keepAlive.pingDue(kLogin + 29999));
  EXPECT_TRUE(keepAlive.pingDue(kLogin + 30000));
  EXPECT_FALSE(keepAlive.pingDue(kLogin + 59999));
  EXPECT_TRUE(keepAlive.pingDue(kLogin + 60000));
  // An interval shorter than the gap: never closer than the gap allows (strictly more than 2 s).
  keepAlive.setPingIntervalSec(1);
  EXPECT_FALSE(keepAlive.pingDue(kLogin + 62000));
  EXPECT_TRUE(keepAlive.pingDue(kLogin + 63000));
  EXPECT_EQ(keepAlive.pingsSent(), 3u);
  EXPECT_EQ(keepAlive.looks(), 6u);
}

}  // namespace
