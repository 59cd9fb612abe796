/*
 * Checks how a frame's MTU fields are settled and then lowered at run time, reading results both
 * from the struct and from the log text. A frame starts zeroed, tun_frame_finalize fills its
 * limits, and set_frame_dynamic_mtu may then move link_mtu_dynamic while link_mtu remains the
 * ceiling.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log_fixture.h"
#include "tunproxy/tun_frame.h"

namespace {

using ::testing::HasSubstr;

// The sizes go in before tun_frame_finalize, which derives the dynamic limit and extra_buffer from
// a zeroed frame.
tun_frame engine_frame() {
  tun_frame frame{};
  frame.link_mtu = 1350;
  frame.buffer_size = 64000;
  tun_frame_finalize(&frame, 1350);
  return frame;
}

class TunFrameTest : public LogFixture {};

TEST_F(TunFrameTest, EngineValues) {
  const tun_frame frame = engine_frame();
  EXPECT_EQ(frame.link_mtu, 1350);
  EXPECT_EQ(frame.link_mtu_dynamic, 1350);
  EXPECT_EQ(frame.extra_buffer, 4);
  EXPECT_EQ(frame.buffer_size, 64000);
  // 1350 less 20 bytes of IPv4 header and 20 of TCP header.
  EXPECT_EQ(frame_mss_limit(&frame), 1310);
  EXPECT_EQ(log_text(), "");
}

TEST_F(TunFrameTest, DynamicMtuOnlyLowersTheLimit) {
  struct Case {
    int mtu;
    int limit;
  };
  // The result is held between 100 and link_mtu: 1500 falls to 1350, 1300 passes unchanged, 50 and
  // 0 rise to 100.
  const Case cases[] = {{1500, 1350}, {1350, 1350}, {1300, 1300}, {100, 100}, {50, 100}, {0, 100}};
  set_debug_level(15);
  for (const Case& c : cases) {
    tun_frame frame = engine_frame();
    set_frame_dynamic_mtu(&frame, c.mtu);
    EXPECT_EQ(frame.link_mtu_dynamic, c.limit) << c.mtu;
  }
  EXPECT_THAT(log_text(), HasSubstr(" MTU DYNAMIC mtu=1300, flags=3, 1350 -> 1300 tid:"));
  EXPECT_THAT(log_text(), HasSubstr(" MTU DYNAMIC mtu=1500, flags=3, 1350 -> 1350 tid:"));
}

TEST_F(TunFrameTest, NegativeMtuIsAnAssertion) {
  tun_frame frame = engine_frame();
  // The failed assertion is only logged; the call goes on and clamps -1 to the floor.
  set_frame_dynamic_mtu(&frame, -1);
  EXPECT_EQ(frame.link_mtu_dynamic, 100);
  EXPECT_THAT(log_text(), HasSubstr("Assertion failed at tunproxy/tun_frame.cpp:"));
  EXPECT_THAT(log_text(), HasSubstr("(mtu >= 0)"));
}

TEST_F(TunFrameTest, TooSmallMtuWarnsAndIsKept) {
  tun_frame frame{};
  tun_frame_finalize(&frame, 50);
  EXPECT_EQ(frame.link_mtu, 50);
  EXPECT_EQ(frame.link_mtu_dynamic, 50);
  EXPECT_THAT(log_text(), HasSubstr(" TUN MTU value (50) must be at least 100 tid:"));
  EXPECT_THAT(log_text(), HasSubstr(" MTU is too small [ L:50 D:0 EF:0 EB:0 ET:0 EL:0 ] tid:"));
  EXPECT_THAT(log_text(), HasSubstr("Exiting due to fatal error"));
}

TEST_F(TunFrameTest, AlignmentShownOnlyWhenBothAreSet) {
  tun_frame frame{};
  frame.align_flags = 2;
  frame.align_adjust = 3;
  // 60 is below the minimum of 100, which is what makes finalize print the frame line checked
  // here.
  tun_frame_finalize(&frame, 60);
  EXPECT_THAT(log_text(), HasSubstr(" EL:0 AF:2/3 ] tid:"));
}

}  // namespace
