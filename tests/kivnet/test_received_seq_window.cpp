#include "kivnet/received_seq_window.h"

#include <gtest/gtest.h>

using kiv::udpcomm::ReceivedSeqWindow;

TEST(ReceivedSeqWindow, RemembersWhatItSawWithinItsSpan) {
  ReceivedSeqWindow w(64);
  EXPECT_FALSE(w.contains(100));
  w.insert(100);
  w.insert(98);
  EXPECT_TRUE(w.contains(100));
  EXPECT_TRUE(w.contains(98));
  EXPECT_FALSE(w.contains(99));
  EXPECT_FALSE(w.contains(101));
  // Sliding forward forgets nothing still inside the span and keeps the gap open.
  w.insert(130);
  EXPECT_TRUE(w.contains(98));
  EXPECT_FALSE(w.contains(99));
  EXPECT_FALSE(w.contains(120));
  // A slot reused by a newer number no longer reports the old one.
  w.insert(150);
  w.insert(163);
  EXPECT_FALSE(w.contains(162));
}

TEST(ReceivedSeqWindow, PacketsOlderThanTheSpanCountAsSeen) {
  // A replay from long ago is refused instead of being handled again.
  ReceivedSeqWindow w(64);
  w.insert(10);
  for (uint32_t s = 11; s <= 101; s += 30) ASSERT_TRUE(w.insert(s));
  EXPECT_TRUE(w.contains(10));
  EXPECT_TRUE(w.contains(30));
  EXPECT_FALSE(w.contains(99));
}

TEST(ReceivedSeqWindow, ForwardJumpsBeyondHalfTheWidthAreRefused) {
  using Verdict = ReceivedSeqWindow::Verdict;
  constexpr uint32_t kHalf = ReceivedSeqWindow::kDefaultSpan / 2;
  struct Case {
    const char* name;
    uint32_t base;
    uint32_t jump;
    bool taken;
  };
  const Case cases[] = {
      {"one ahead", 5009, 1, true},
      {"half the width", 5009, kHalf, true},
      {"half the width plus one", 5009, kHalf + 1, false},
      {"2^30 ahead", 5009, 1u << 30, false},
      {"across the wrap", 0xFFFFFFF0u, 0x20, true},
      {"far across the wrap", 0xFFFFFFF0u, kHalf + 0x20, false},
  };
  for (const Case& c : cases) {
    ReceivedSeqWindow w;
    for (uint32_t s = c.base - 9; s != c.base + 1; ++s) ASSERT_TRUE(w.insert(s)) << c.name;
    const uint32_t target = c.base + c.jump;
    EXPECT_EQ(w.check(target), c.taken ? Verdict::kNew : Verdict::kTooFarAhead) << c.name;
    EXPECT_EQ(w.insert(target), c.taken) << c.name;
    EXPECT_EQ(w.contains(target), c.taken) << c.name;
    if (c.taken) continue;
    // Refused, it moved nothing: the packets that follow in order are taken,
    // and the ones already handled still count as handled.
    for (uint32_t s = c.base + 1; s != c.base + 4; ++s) {
      EXPECT_EQ(w.check(s), Verdict::kNew) << c.name << " " << s;
      EXPECT_TRUE(w.insert(s)) << c.name;
      EXPECT_TRUE(w.contains(s)) << c.name;
    }
    EXPECT_FALSE(w.contains(c.base + 1000)) << c.name;
    EXPECT_TRUE(w.contains(c.base)) << c.name;
  }
}

TEST(ReceivedSeqWindow, FollowsTheNumberingAcrossItsWrap) {
  ReceivedSeqWindow w(64);
  w.insert(0xFFFFFFF0u);
  w.insert(3);
  EXPECT_TRUE(w.contains(0xFFFFFFF0u));
  EXPECT_TRUE(w.contains(3));
  EXPECT_FALSE(w.contains(0xFFFFFFFEu));
  EXPECT_FALSE(w.contains(4));
  w.clear();
  EXPECT_FALSE(w.contains(3));
  EXPECT_TRUE(w.empty());
}
