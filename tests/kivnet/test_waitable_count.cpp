#include "kivnet/waitable_count.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using kiv::WaitableCount;

namespace {

TEST(WaitableCount, AWaitEndsAtOnceWhenTheBoundIsReachedAndFailsWhenItIsNot) {
  WaitableCount count;
  count.add(2);
  EXPECT_EQ(count.value(), 2);
  EXPECT_TRUE(count.waitAtLeast(2, 0));
  EXPECT_FALSE(count.waitAtLeast(3, 0));
  EXPECT_TRUE(count.waitAtMost(2, 0));
  EXPECT_FALSE(count.waitAtMost(1, 0));
}

// Each wait blocks until the other thread's changes bring the count to its bound; a change
// that passes the bound by wakes it as well.
TEST(WaitableCount, ChangesOnAnotherThreadEndTheWaits) {
  WaitableCount count;
  std::promise<void> upReached;
  std::future<void> goDown = upReached.get_future();
  std::thread changer([&] {
    for (int i = 0; i < 3; ++i) count.add(1);
    goDown.wait();
    count.add(-3);
  });
  EXPECT_TRUE(count.waitAtLeast(3, 10000));
  upReached.set_value();
  EXPECT_TRUE(count.waitAtMost(0, 10000));
  changer.join();
  EXPECT_EQ(count.value(), 0);
}

}  // namespace
