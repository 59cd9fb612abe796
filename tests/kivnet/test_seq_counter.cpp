#include "kivnet/seq_counter.h"

#include <gtest/gtest.h>

using kiv::udpcomm::SeqIdCounter;

TEST(SeqIdCounter, CountsUpFromItsStart) {
  SeqIdCounter c(42);
  EXPECT_EQ(c.next(), 42u);
  EXPECT_EQ(c.next(), 43u);
  EXPECT_EQ(c.peek(), 44u);
}

TEST(SeqIdCounter, WrapsToOneSkippingZeroAndAllOnes) {
  // 0xFFFFFFFF could never be acknowledged: acknowledgement handling treats it
  // as invalid.
  SeqIdCounter c(0xFFFFFFFDu);
  EXPECT_EQ(c.next(), 0xFFFFFFFDu);
  EXPECT_EQ(c.next(), 0xFFFFFFFEu);
  EXPECT_EQ(c.next(), 1u);
  EXPECT_EQ(c.next(), 2u);
}

TEST(SeqIdCounter, InvalidStartsBecomeOne) {
  EXPECT_EQ(SeqIdCounter(0).next(), 1u);
  EXPECT_EQ(SeqIdCounter(0xFFFFFFFFu).next(), 1u);
}
