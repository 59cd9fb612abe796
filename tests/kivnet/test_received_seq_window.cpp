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
  w.insert(150);
  EXPECT_TRUE(w.contains(98));
  EXPECT_FALSE(w.contains(99));
  EXPECT_FALSE(w.contains(120));
  // A slot reused by a newer number no longer reports the old one.
  w.insert(163);
  EXPECT_FALSE(w.contains(162));
}

TEST(ReceivedSeqWindow, PacketsOlderThanTheSpanCountAsSeen) {
  // A replay from long ago is refused instead of being handled again.
  ReceivedSeqWindow w(64);
  w.insert(10);
  w.insert(1000);
  EXPECT_TRUE(w.contains(10));
  EXPECT_TRUE(w.contains(900));
  EXPECT_FALSE(w.contains(999));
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
