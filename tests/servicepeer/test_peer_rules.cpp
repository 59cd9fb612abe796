// The peer's own bookkeeping, driven with a fake clock: resend timing,
// reassembly, acknowledgement ranges and the per-source answer limit.
#include <gtest/gtest.h>

#include "ack_ranges.h"
#include "fragment_reassembly.h"
#include "out_packet_store.h"
#include "source_rate_limit.h"

namespace servicepeer_test {

using kiv::udpcomm::AckRange;
using servicepeer::FragmentReassembly;
using servicepeer::OutPacket;
using servicepeer::OutPacketStore;

TEST(ResendRules, GapsFollowTheClientsScheduleAndThePacketIsGivenUpAfterSixteenSends) {
  OutPacketStore store(524288);
  std::vector<std::string> sent;
  store.add({OutPacket{100, 0, "packet"}}, 0, sent);
  ASSERT_EQ(sent.size(), 1u);
  std::vector<uint64_t> sendTimes = {0};
  size_t givenUp = 0;
  // A pass every millisecond shows the schedule itself (the peer's 30 ms
  // passes take each send at the first pass at or after its time).
  for (uint64_t now = 1; now <= 10000 && !store.empty(); ++now) {
    auto r = store.resendPass(now);
    if (!r.toSend.empty()) sendTimes.push_back(now);
    givenUp += r.givenUp;
  }
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < sendTimes.size(); ++i) gaps.push_back(sendTimes[i] - sendTimes[i - 1]);
  const std::vector<uint64_t> expected = {300, 300, 300, 300, 400, 500, 200, 400, 500, 200, 400, 500, 200, 400, 500};
  EXPECT_EQ(gaps, expected);
  EXPECT_EQ(sendTimes.size(), 16u);
  EXPECT_EQ(givenUp, 1u);
  EXPECT_TRUE(store.empty());
}

TEST(ResendRules, PacketsOlderThanThirtySecondsAreGivenUp) {
  OutPacketStore store(524288);
  std::vector<std::string> sent;
  store.add({OutPacket{1, 0, "a"}}, 0, sent);
  // No pass ran for a long time (a stalled thread): the packet is too old.
  auto r = store.resendPass(30000);
  EXPECT_TRUE(r.toSend.empty());
  EXPECT_EQ(r.givenUp, 1u);
}

TEST(ResendRules, AcksRemoveAndFastResendWhatCameBefore) {
  OutPacketStore store(524288);
  std::vector<std::string> sent;
  for (uint32_t s = 7; s <= 10; ++s) store.add({OutPacket{s, 0, "p" + std::to_string(s)}}, 0, sent);
  sent.clear();
  EXPECT_EQ(store.acknowledge({AckRange{10, 10}}, 50, sent), 1u);
  // 7 to 9 are due at once, not after 300 ms.
  auto r = store.resendPass(60);
  EXPECT_EQ(r.toSend, (std::vector<std::string>{"p7", "p8", "p9"}));
  // Ranges that name 0xFFFFFFFF or run backwards are skipped; a huge valid
  // range visits only what is stored.
  EXPECT_EQ(store.acknowledge({AckRange{9, 8}, AckRange{7, 0xFFFFFFFFu}}, 70, sent), 0u);
  EXPECT_EQ(store.acknowledge({AckRange{1, 0xFFFFFFFEu}}, 70, sent), 3u);
  EXPECT_TRUE(store.empty());
}

TEST(ResendRules, HeldBackPacketsGoOutWhenAcksMakeRoom) {
  OutPacketStore store(1000);
  std::vector<std::string> sent;
  std::vector<OutPacket> message;
  for (uint32_t s = 1; s <= 5; ++s) message.push_back(OutPacket{s, 0, std::string(400, char('a' + s))});
  store.add(message, 0, sent);
  EXPECT_EQ(sent.size(), 3u);  // the one that crosses the cap still goes
  sent.clear();
  store.acknowledge({AckRange{1, 2}}, 5, sent);
  EXPECT_EQ(sent.size(), 2u);
}

TEST(ResendRules, PassBudgetBoundsABurst) {
  OutPacketStore store(1u << 30);
  std::vector<std::string> sent;
  for (uint32_t s = 1; s <= 200; ++s) store.add({OutPacket{s, 0, std::string(1400, 'x')}}, 0, sent);
  auto r = store.resendPass(300);
  EXPECT_EQ(r.toSend.size(), OutPacketStore::kPassBudget / 1400);
}

namespace {

using Result = FragmentReassembly::Result;

struct Fragment {
  uint32_t seq;
  uint32_t first;  // non-zero in the last fragment
  std::string slice;
};

Result feed(FragmentReassembly& r, const std::vector<Fragment>& fragments, std::string& whole, uint32_t reqId = 99,
            bool oneWay = false) {
  Result last = Result::Incomplete;
  for (const Fragment& f : fragments) last = r.add(oneWay, reqId, f.seq, f.first, f.slice, 0, whole);
  return last;
}

}  // namespace

TEST(Reassembly, CompletesInAnyOrderAndOnlyWithEveryFragment) {
  struct Case {
    const char* name;
    std::vector<Fragment> fragments;
    Result result;
    std::string whole;
  };
  const Case cases[] = {
      {"in order", {{100, 0, "a"}, {101, 0, "b"}, {102, 100, "c"}}, Result::Complete, "abc"},
      {"last first", {{102, 100, "c"}, {100, 0, "a"}, {101, 0, "b"}}, Result::Complete, "abc"},
      {"trailing empty fragment", {{100, 0, "a"}, {101, 100, ""}}, Result::Complete, "a"},
      {"missing middle", {{100, 0, "a"}, {102, 100, "c"}}, Result::Incomplete, ""},
      // A stray slice outside the span must not stand in for a missing one.
      {"stray instead of missing", {{90, 0, "x"}, {100, 0, "a"}, {102, 100, "c"}}, Result::Incomplete, ""},
      {"stray after the span is known", {{102, 100, "c"}, {103, 0, "x"}}, Result::Refused, ""},
      // Numbering wraps from 0xFFFFFFFE to 1 (0xFFFFFFFF may be skipped or not).
      {"across the wrap, skipping 0xFFFFFFFF", {{0xFFFFFFFEu, 0, "a"}, {1, 0, "b"}, {2, 0xFFFFFFFEu, "c"}},
       Result::Complete, "abc"},
      {"across the wrap, through 0xFFFFFFFF",
       {{0xFFFFFFFEu, 0, "a"}, {0xFFFFFFFFu, 0, "b"}, {1, 0, "c"}, {2, 0xFFFFFFFEu, "d"}}, Result::Complete, "abcd"},
      {"absurd span", {{5, 0, "a"}, {200000, 5, "b"}}, Result::Refused, ""},
  };
  for (const Case& c : cases) {
    FragmentReassembly r;
    std::string whole;
    EXPECT_EQ(feed(r, c.fragments, whole), c.result) << c.name;
    if (c.result == Result::Complete) {
      EXPECT_EQ(whole, c.whole) << c.name;
    }
  }
}

TEST(Reassembly, RequestAndOneWayMessagesWithTheSameReqIdStayApart) {
  FragmentReassembly r;
  std::string whole;
  EXPECT_EQ(r.add(false, 7, 8, 0, "req-", 0, whole), Result::Incomplete);
  EXPECT_EQ(r.add(true, 7, 9, 0, "ntf-", 0, whole), Result::Incomplete);
  EXPECT_EQ(r.add(false, 7, 10, 8, "end", 0, whole), Result::Incomplete);  // 9 belongs to the other message
  EXPECT_EQ(r.add(false, 7, 9, 0, "mid-", 0, whole), Result::Complete);
  EXPECT_EQ(whole, "req-mid-end");
}

TEST(Reassembly, IncompleteMessagesExpire) {
  FragmentReassembly r;
  std::string whole;
  r.add(false, 1, 2, 0, "a", 1000, whole);
  EXPECT_EQ(r.expire(1000 + FragmentReassembly::kMaxAgeMs - 1), 0u);
  EXPECT_EQ(r.expire(1000 + FragmentReassembly::kMaxAgeMs), 1u);
}

TEST(AckRanges, MergedSortedSplitAndNeverNamingTheInvalidSeqIds) {
  auto packets = servicepeer::ackRangePackets({5, 3, 4, 4, 9, 0xFFFFFFFEu, 0xFFFFFFFFu, 0, 1});
  ASSERT_EQ(packets.size(), 1u);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 1}, {3, 5}, {9, 9}, {0xFFFFFFFEu, 0xFFFFFFFEu}};
  ASSERT_EQ(packets[0].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(packets[0][i].begin, expected[i].first);
    EXPECT_EQ(packets[0][i].end, expected[i].second);
  }
  std::vector<uint32_t> scattered;
  for (uint32_t s = 0; s < 600; ++s) scattered.push_back(2 + 2 * s);
  auto split = servicepeer::ackRangePackets(scattered);
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0].size(), 255u);
  EXPECT_EQ(split[2].size(), 90u);
}

TEST(SourceRateLimit, OneAnswerPerAddressAndPortEachIntervalAndAFullTableAdmitsNoStranger) {
  auto source = [](uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_addr.s_addr = address;
    a.sin_port = port;
    return a;
  };
  servicepeer::SourceRateLimit limit(1000, 2);
  EXPECT_TRUE(limit.allow(source(1, 10), 5000));
  EXPECT_FALSE(limit.allow(source(1, 10), 5999));
  EXPECT_TRUE(limit.allow(source(1, 11), 5999)) << "another port of the same address";
  EXPECT_TRUE(limit.allow(source(1, 10), 6000));
  // Both places taken by sources that spoke within the interval: a third waits.
  EXPECT_FALSE(limit.allow(source(2, 10), 6500));
  // Once one of them is quiet for an interval, its place is free.
  EXPECT_TRUE(limit.allow(source(2, 10), 6999));
  EXPECT_EQ(limit.sources(), 2u);
}

}  // namespace servicepeer_test
