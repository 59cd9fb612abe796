// The waits before the logins that replace lost sessions.
#include <gtest/gtest.h>

#include <vector>

#include "kivnet/access_login_backoff.h"

namespace {

TEST(AccessLoginBackoff, LoginsAfterLossesWaitLongerEachTimeUntilReset) {
  AccessLoginBackoff backoff;
  std::vector<uint64_t> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(backoff.takeLoginDelayMs());
  EXPECT_EQ(delays, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  backoff.reset();
  EXPECT_EQ(backoff.takeLoginDelayMs(), 1000u);
}

}  // namespace
