// What a socket learns from the kernel's refusals of segmented sends: a segment size refused
// as too large for the path is not tried again for a while (nor any larger one), smaller ones
// still are, a path that grew back is found by the periodic retry, and a socket whose kernel
// cannot segment stops trying altogether.
#include <gtest/gtest.h>

#include "segmented_sends.h"

namespace {

using platform::native::SegmentedSends;

// How many of the next `runs` runs of this size would try a segmented send.
unsigned tries(SegmentedSends& sends, unsigned size, unsigned runs) {
  unsigned n = 0;
  for (unsigned i = 0; i < runs; ++i) n += sends.worthTrying(size) ? 1 : 0;
  return n;
}

TEST(SegmentedSends, ARefusedSizeIsRetriedOnlyNowAndThen) {
  SegmentedSends sends;
  EXPECT_EQ(10u, tries(sends, 1418, 10)) << "nothing refused yet";
  sends.refused(1418);
  EXPECT_EQ(0u, tries(sends, 1418, SegmentedSends::kRetryAfter - 1));
  EXPECT_TRUE(sends.worthTrying(1418)) << "the retry";
  EXPECT_EQ(0u, tries(sends, 2000, SegmentedSends::kRetryAfter - 1)) << "a larger size does not fit either";
  EXPECT_EQ(5u, tries(sends, 1300, 5)) << "a smaller size may fit";
  // Each retry refused again: one try in every kRetryAfter runs.
  sends.refused(1418);
  EXPECT_EQ(3u, tries(sends, 1418, SegmentedSends::kRetryAfter * 3));
}

TEST(SegmentedSends, ASmallerRefusalLowersTheLimitAndASuccessAtItLiftsIt) {
  SegmentedSends sends;
  sends.refused(1418);
  sends.refused(1300);
  EXPECT_EQ(3u, tries(sends, 1200, 3));
  sends.sent(1200);
  EXPECT_EQ(0u, tries(sends, 1300, SegmentedSends::kRetryAfter - 1))
      << "a smaller size going out says nothing about the refused one";
  sends.sent(1418);
  EXPECT_EQ(10u, tries(sends, 1418, 10)) << "the path grew back";
  sends.refused(1500);
  sends.refused(1600);
  EXPECT_EQ(0u, tries(sends, 1500, 10)) << "a larger refusal keeps the smaller limit";
}

TEST(SegmentedSends, AKernelThatCannotSegmentIsNotAskedAgain) {
  SegmentedSends sends;
  sends.unavailable();
  EXPECT_EQ(0u, tries(sends, 100, SegmentedSends::kRetryAfter * 2));
}

}  // namespace
