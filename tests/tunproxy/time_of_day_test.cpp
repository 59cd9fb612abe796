/*
 * Checks the time of day that is carried on a tick counter from a base read off the wall clock,
 * and the log text made from it. The tests set the ticks and wall time in test_clock by hand, then
 * read the time; wall_reads tells how often the base was taken anew. A tick value lower than the
 * last one counts as a wrap.
 */
#include <gtest/gtest.h>

#include "log_fixture.h"
#include "tunproxy/time_of_day.h"

namespace {

class TimeOfDayTest : public LogFixture {};

TEST_F(TimeOfDayTest, FollowsTheTickCounterFromItsBase) {
  test_clock::ticks = 5000;
  EXPECT_EQ(time_of_day().seconds, 1700000000);  // base = wall - 5
  test_clock::ticks = 7250;
  // 2250 ms after the first reading: two whole seconds and 250000 microseconds.
  const tod_time t = time_of_day();
  EXPECT_EQ(t.seconds, 1700000002);
  EXPECT_EQ(t.microseconds, 250000);
  EXPECT_EQ(test_clock::wall_reads, 1) << "calibrated once, then carried on the ticks";
}

TEST_F(TimeOfDayTest, ARecalibrationTakesEffectWithinTheSameTick) {
  test_clock::ticks = 5000;
  const int64_t before = time_of_day().seconds;
  EXPECT_EQ(time_of_day().seconds, before);
  test_clock::wall += 100;
  // The tick has not moved, so a result remembered for this tick has to be dropped here.
  calibrate_time_of_day();
  EXPECT_EQ(time_of_day().seconds, before + 100) << "a reading on the old base was repeated";
}

TEST_F(TimeOfDayTest, WrappedTickCounterRecalibrates) {
  test_clock::ticks = 0xFFFFF000u;
  time_of_day();
  test_clock::ticks = 100;
  test_clock::wall = 1700000000 + 5;
  EXPECT_EQ(time_of_day().seconds, 1700000005);
}

TEST_F(TimeOfDayTest, SmallStepBackHoldsThePreviousTime) {
  test_clock::ticks = 5500;
  const tod_time before = time_of_day();
  test_clock::ticks = 10;  // wrap, with the wall clock put back 5 seconds
  // A new base 5 seconds back is small enough to be hidden: the old time is repeated.
  test_clock::wall -= 5;
  const tod_time after = time_of_day();
  EXPECT_EQ(after.seconds, before.seconds);
  EXPECT_EQ(after.microseconds, before.microseconds);
}

TEST_F(TimeOfDayTest, LargeStepBackPassesThroughAndRecalibratesOnce) {
  test_clock::ticks = 5500;
  const tod_time before = time_of_day();
  test_clock::ticks = 10;
  test_clock::wall -= 20;
  const tod_time after = time_of_day();
  EXPECT_EQ(after.seconds, before.seconds - 20);
  EXPECT_EQ(test_clock::wall_reads, 3) << "first base, the wrap, and once for the step back";
  // Two seconds on, the new base still serves without another wall read.
  test_clock::ticks = 2010;
  time_of_day();
  EXPECT_EQ(test_clock::wall_reads, 3);
}

TEST_F(TimeOfDayTest, SameSecondNeverGoesBack) {
  test_clock::wall = 1700000001;
  test_clock::ticks = 1900;
  time_of_day();
  // The new base would give 0 microseconds in a second already reported at 900000, so the later
  // value is held.
  test_clock::ticks = 0;  // wrap to the same second, earlier millisecond
  test_clock::wall = 1700000001;
  const tod_time t = time_of_day();
  EXPECT_EQ(t.seconds, 1700000001);
  EXPECT_EQ(t.microseconds, 900000);
}

TEST_F(TimeOfDayTest, ClassicTimeText) {
  mem_arena arena{};
  test_clock::wall = 1583020800;  // a single-digit day is right-aligned
  set_time_of_day_source(&test_clock::source);
  EXPECT_STREQ(log_time_text(false, &arena), "Sun Mar  1 00:00:00 2020");
  // 1001 ms is one second and 1000 microseconds.
  test_clock::ticks = 1001;
  EXPECT_STREQ(log_time_text(true, &arena), "Sun Mar  1 00:00:01 2020 us=1000");
  EXPECT_STREQ(log_time_text(false, &arena), "Sun Mar  1 00:00:01 2020");
  arena_free(&arena);
}

}  // namespace
