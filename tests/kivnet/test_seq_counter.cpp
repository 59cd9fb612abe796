/*
 * Checks the counter's order, its wrap past the two ids it never hands out, its memory of issued
 * ids across that wrap, and the random range a client starts from.
 */
#include "kivnet/seq_counter.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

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

TEST(SeqIdCounter, KnowsTheNumbersItHandedOut) {
  SeqIdCounter fresh(100);
  // The start id counts as issued only once next() has returned it.
  EXPECT_FALSE(fresh.issued(100)) << "nothing handed out yet";
  SeqIdCounter c(0xFFFFFFFDu);
  for (int i = 0; i < 4; ++i) c.next();  // FFFFFFFD, FFFFFFFE, 1, 2
  const struct {
    uint32_t id;
    bool issued;
  } cases[] = {{0xFFFFFFFCu, false}, {0xFFFFFFFDu, true}, {0xFFFFFFFEu, true}, {0xFFFFFFFFu, false},
               {0, false},           {1, true},           {2, true},           {3, false}};
  // After the wrap a plain "less than the next id" test would fail: the next id is 3, yet
  // 0xFFFFFFFD was issued and 0 was not.
  for (const auto& k : cases) EXPECT_EQ(c.issued(k.id), k.issued) << k.id;
  SeqIdCounter plain(5000);
  plain.next();
  plain.next();
  EXPECT_TRUE(plain.issued(5001));
  EXPECT_FALSE(plain.issued(5002));
  EXPECT_FALSE(plain.issued(4999));
}

TEST(SeqIdCounter, AClientStartsInTheUpperHalfFromTheSystemsRandomSource) {
  // A thread's rand() would give every fresh thread the same start.
  std::set<uint32_t> starts;
  for (int i = 0; i < 64; ++i) {
    // Joining each thread before the next starts lets them share the set without a lock.
    std::thread([&starts] { starts.insert(kiv::udpcomm::clientFirstSeqId()); }).join();
  }
  EXPECT_GT(starts.size(), 60u);
  for (uint32_t start : starts) {
    // Even the highest start, 0xBFFFFFFF, leaves over a billion ids before the wrap.
    EXPECT_GE(start, 0x80000000u);
    EXPECT_LT(start, 0xC0000000u);
  }
}
