// The fight for the tunnel's routes, counted on a clock the test sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/route_fight.h"

namespace {

const std::vector<std::string> kUpperHalf{"128.0.0.0/1"};

// The third making-again of one route ends the connection while the first is at most 5 s old,
// to the millisecond: a window of 500 ms (or of 4.9 s) would let every row of this table pass.
TEST(RouteFight, TheThirdMakingAgainOfOneRouteWithinFiveSecondsIsAFight) {
  struct Case {
    const char* what;
    std::vector<uint64_t> at;  // when the upper half was made again, ms
    bool fight;                // at the last of them
  };
  const Case cases[] = {
      {"three within a second", {1000, 1400, 1800}, true},
      {"three within 5 s", {1000, 3000, 5000}, true},
      {"the first exactly 5 s before the third", {1000, 3500, 6000}, true},
      {"the first 5.001 s before the third", {1000, 3500, 6001}, false},
      {"two only", {1000, 1001}, false},
      {"a fourth after a pause, with two others in its window", {0, 7000, 9000, 11000}, true},
  };
  for (const Case& c : cases) {
    RouteFight fight;
    bool last = false;
    for (size_t i = 0; i < c.at.size(); ++i) {
      last = fight.remade(kUpperHalf, c.at[i]);
      if (i + 1 < c.at.size()) {
        EXPECT_FALSE(last) << c.what << ": only the last may end it";
      }
    }
    EXPECT_EQ(last, c.fight) << c.what;
  }
}

// One removal of all the routes, made good route by route, is no fight: each is counted alone.
TEST(RouteFight, EachRouteIsCountedByItself) {
  RouteFight fight;
  EXPECT_FALSE(fight.remade({"0.0.0.0/1", "128.0.0.0/1", "8.8.8.8/32"}, 100));
  EXPECT_FALSE(fight.remade({"0.0.0.0/1"}, 200));
  EXPECT_FALSE(fight.remade({"128.0.0.0/1"}, 300));
  EXPECT_TRUE(fight.remade({"8.8.8.8/32", "0.0.0.0/1"}, 400)) << "the lower half's third";
  fight.clear();
  EXPECT_FALSE(fight.remade({"0.0.0.0/1"}, 500)) << "a new connection counts anew";
}

}  // namespace
