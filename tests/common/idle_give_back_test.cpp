#include "common/idle_give_back.h"

#include <gtest/gtest.h>

namespace {

// The program's compaction, counted from a settled start; none once the test ends.
class IdleGiveBackTest : public ::testing::Test {
 protected:
  IdleGiveBackTest() {
    IdleGiveBack::lookNow();
    IdleGiveBack::compactWith([this] { ++compactions; });
  }
  ~IdleGiveBackTest() override { IdleGiveBack::compactWith(nullptr); }
  int compactions = 0;
};

// Every part looks at every look, so that each quiet one gives its room back whatever the others
// do; the program compacts once, at the first look at which every part is quiet after one was
// busy.
TEST_F(IdleGiveBackTest, EveryPartLooksAndTheProgramCompactsOnceItWentQuiet) {
  bool busy[2] = {false, false};
  int looks[2] = {0, 0};
  IdleGiveBack::Member first([&] {
    ++looks[0];
    return busy[0];
  });
  IdleGiveBack::Member second([&] {
    ++looks[1];
    return busy[1];
  });
  struct Step {
    const char* what;
    bool firstBusy, secondBusy;
    bool compacted;
  };
  const Step steps[] = {
      {"nothing was busy yet", false, false, false},
      {"the first part is busy", true, false, false},
      {"the second part is busy", false, true, false},
      {"all quiet after a busy look", false, false, true},
      {"still quiet", false, false, false},
      {"both busy", true, true, false},
      {"quiet again", false, false, true},
  };
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    busy[0] = s.firstBusy;
    busy[1] = s.secondBusy;
    const int before = compactions;
    EXPECT_EQ(IdleGiveBack::lookNow(), s.compacted);
    EXPECT_EQ(compactions - before, s.compacted ? 1 : 0);
    ++step;
    EXPECT_EQ(looks[0], step);
    EXPECT_EQ(looks[1], step);
  }
}

// A part that has left is looked at no more.
TEST_F(IdleGiveBackTest, APartThatLeftIsNotLookedAt) {
  int looks = 0;
  {
    IdleGiveBack::Member part([&] {
      ++looks;
      return false;
    });
    IdleGiveBack::lookNow();
  }
  IdleGiveBack::lookNow();
  EXPECT_EQ(looks, 1);
}

}  // namespace
