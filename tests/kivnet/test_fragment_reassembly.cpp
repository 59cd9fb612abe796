#include "kivnet/fragment_reassembly.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kiv::udpcomm::FragmentReassembly;

namespace {

struct Slice {
  uint32_t seqId;
  uint32_t first;  // non-zero in the last fragment
  std::string bytes;
};

// Feeds the slices in order; returns the message and after how many slices it completed (0: never).
std::pair<std::string, size_t> feed(FragmentReassembly& r, const std::vector<Slice>& slices, int kind = 1,
                                    uint32_t reqId = 500) {
  for (size_t i = 0; i < slices.size(); ++i) {
    if (r.add(kind, reqId, slices[i].seqId, slices[i].first, slices[i].bytes, 1000)) return {r.joined(), i + 1};
  }
  return {std::string(), 0};
}

TEST(FragmentReassembly, CompletesInAnyOrderOnlyWhenEveryFragmentIsThere) {
  struct Case {
    const char* name;
    std::vector<Slice> slices;
    std::string expected;
    size_t completesAfter;
  };
  const std::vector<Case> cases = {
      {"in order", {{10, 0, "ab"}, {11, 0, "cd"}, {12, 10, "ef"}}, "abcdef", 3},
      {"last first", {{12, 10, "ef"}, {10, 0, "ab"}, {11, 0, "cd"}}, "abcdef", 3},
      {"middle last", {{10, 0, "ab"}, {12, 10, "ef"}, {11, 0, "cd"}}, "abcdef", 3},
      // A lone fragment that names itself as first is a whole message.
      {"single slice", {{40, 40, "solo"}}, "solo", 1},
      // A stray slice outside the run must not stand in for a missing one.
      {"stray does not fill a gap", {{10, 0, "ab"}, {99, 0, "zz"}, {12, 10, "ef"}}, "", 0},
      {"stray ignored once complete", {{10, 0, "ab"}, {99, 0, "zz"}, {12, 10, "ef"}, {11, 0, "cd"}}, "abcdef", 4},
      // Runs across the wrap of the numbering, with and without 0xFFFFFFFF in use.
      {"wrap through 0xFFFFFFFF", {{0xFFFFFFFEu, 0, "a"}, {0xFFFFFFFFu, 0, "b"}, {1, 0xFFFFFFFEu, "c"}}, "abc", 3},
      {"wrap skipping 0xFFFFFFFF", {{0xFFFFFFFEu, 0, "a"}, {1, 0xFFFFFFFEu, "b"}}, "ab", 2},
      {"empty last slice", {{7, 0, "x"}, {8, 7, ""}}, "x", 2},
  };
  for (const Case& c : cases) {
    FragmentReassembly r;
    auto result = feed(r, c.slices);
    EXPECT_EQ(result.first, c.expected) << c.name;
    EXPECT_EQ(result.second, c.completesAfter) << c.name;
    if (c.completesAfter == c.slices.size()) {
      EXPECT_EQ(r.entries(), 0u) << c.name;
    }
  }
}

TEST(FragmentReassembly, MessagesOfDifferentKindsWithTheSameReqIdStayApart) {
  FragmentReassembly r;
  EXPECT_FALSE(r.add(0, 9, 100, 0, "note-", 0));
  EXPECT_FALSE(r.add(1, 9, 200, 0, "resp-", 0));
  ASSERT_TRUE(r.add(1, 9, 201, 200, "onse", 0));
  EXPECT_EQ(r.joined(), "resp-onse");
  ASSERT_TRUE(r.add(0, 9, 101, 100, "body", 0));
  EXPECT_EQ(r.joined(), "note-body");
  // The joined bytes are the taker's to read once; then they are gone.
  r.releaseJoined();
  EXPECT_TRUE(r.joined().empty());
}

TEST(FragmentReassembly, IncompleteMessagesAreBoundedInAgeCountAndSize) {
  FragmentReassembly::Limits limits;
  limits.maxAgeMs = 1000;
  limits.maxEntries = 2;
  limits.maxEntryBytes = 10;
  limits.maxTotalBytes = 100;
  FragmentReassembly r(limits);
  r.add(1, 1, 10, 0, "a", 0);
  r.add(1, 2, 20, 0, "b", 10);
  r.add(1, 3, 30, 0, "c", 20);
  EXPECT_EQ(r.entries(), 2u);  // the oldest went
  EXPECT_EQ(r.discarded(), 1u);
  EXPECT_EQ(r.expire(1015), 1u);  // reqId 2, 1005 ms old
  EXPECT_EQ(r.entries(), 1u);
  // One message larger than its limit is given up rather than kept.
  EXPECT_FALSE(r.add(1, 4, 40, 0, std::string(11, 'x'), 1015));
  EXPECT_EQ(r.entries(), 1u);
  EXPECT_EQ(r.bytes(), 1u);
  // A slice that was already there replaces the old one instead of adding to the size.
  r.add(1, 3, 30, 0, "cc", 1015);
  EXPECT_EQ(r.bytes(), 2u);
}

}  // namespace
