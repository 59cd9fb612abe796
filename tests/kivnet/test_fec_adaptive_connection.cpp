/*
 * Drives the forward error correction connection with hand-built packets and a clock the tests
 * move themselves. Data shards are delivered as they arrive, and once any k distinct shards of a
 * group are in, the missing data shards are rebuilt from parity. Arrivals also feed a loss count
 * that is sent to the peer as a report, while the peer's own reports set the group size. Time is
 * looked at only when a packet comes in, so a test must feed one after moving the clock to see a
 * timer act.
 */
#include "kivnet/fec_adaptive_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kivnet/reed_solomon.h"

using btp::FecAdaptiveConnection;
using FecPacket = btp::FecAdaptiveConnection::FecPacket;

namespace {

constexpr uint16_t kParityType = 242;

// Cuts messages into one group of data shards and adds its parity, as the
// server does.
struct GroupMaker {
  // The counter runs on across groups and parity shards, so packets from one maker have no gaps
  // unless a test leaves some out.
  uint32_t seq = 100;

  std::vector<std::string> make(uint16_t group, const std::vector<std::string>& data, int m) {
    const int k = int(data.size());
    std::vector<std::string> payloads;
    size_t longest = 0;
    for (const std::string& d : data) {
      // Each message gets its length in front, low byte first: 300 bytes give 0x2C 0x01. A rebuilt
      // row is padded to the longest shard, and this prefix tells where its data ends.
      std::string p{char(d.size() & 0xFF), char(d.size() >> 8)};
      payloads.push_back(p + d);
      longest = std::max(longest, payloads.back().size());
    }
    return make(group, payloads, k, m, longest);
  }

  // Payloads as given (the data-length prefix included), for crafted groups.
  std::vector<std::string> make(uint16_t group, const std::vector<std::string>& payloads, int k, int m,
                                size_t longest) {
    // Reed-Solomon coding needs rows of equal length, so short payloads are filled with zeros up
    // to the longest.
    std::vector<std::string> rows(size_t(k + m), std::string(longest, '\0'));
    for (int i = 0; i < k; ++i) rows[size_t(i)].replace(0, payloads[size_t(i)].size(), payloads[size_t(i)]);
    // A group without parity needs no codec. Its shards are just numbered and sent.
    if (m > 0) {
      auto codec = kiv::rsNewCodec(k, m);
      std::vector<const uint8_t*> in;
      std::vector<uint8_t*> out;
      for (int i = 0; i < k; ++i) in.push_back(reinterpret_cast<const uint8_t*>(rows[size_t(i)].data()));
      for (int i = 0; i < m; ++i) out.push_back(reinterpret_cast<uint8_t*>(&rows[size_t(k + i)][0]));
      // Parity is written straight into the last m rows through the pointers in out, so rows must
      // not be resized after they are taken.
      kiv::rsCodeShards(codec->parityMatrix.data(), in.data(), out.data(), k, m, longest);
    }
    std::vector<std::string> packets;
    for (int i = 0; i < k + m; ++i) {
      FecPacket p;
      p.seq = seq++;
      p.group = group;
      // Indexes 0 to k - 1 are data and k to k + m - 1 are parity. With k = 7 and m = 3, the first
      // parity shard is 7.
      p.index = uint16_t(i);
      p.dataShards = uint8_t(k);
      p.parityShards = uint8_t(m);
      p.type = i < k ? FecAdaptiveConnection::kTypeData : kParityType;
      // Data travels without its padding, which the receiver has to put back before rebuilding.
      // Parity is sent at full row length.
      p.payload = i < k ? payloads[size_t(i)] : rows[size_t(i)];
      packets.push_back(p.encode());
    }
    return packets;
  }
};

// Builds one packet from raw header values without checking them, so tests can make impossible
// ones. The length field is filled by encode from the payload.
std::string shard(uint32_t seq, uint16_t group, uint16_t index, uint8_t k, uint8_t m, uint16_t type,
                  const std::string& payload) {
  FecPacket p;
  p.seq = seq;
  p.group = group;
  p.index = index;
  p.dataShards = k;
  p.parityShards = m;
  p.type = type;
  p.payload = payload;
  return p.encode();
}

// A loss report belongs to no group: its group, index and shard counts are zero, and its payload
// is the loss as a single byte of percent.
std::string report(uint32_t seq, uint8_t loss) {
  return shard(seq, 0, 0, 0, 0, FecAdaptiveConnection::kTypeLossReport, std::string(1, char(loss)));
}

struct Fixture {
  uint32_t now;
  // The callback captures this, so changing now moves the connection's clock. A copied fixture
  // would go on reading the first one's time.
  FecAdaptiveConnection fec;
  std::vector<std::string> delivered;
  std::vector<std::string> out;
  std::vector<std::string> logs;

  explicit Fixture(uint32_t start = 1000000) : now(start), fec([this] { return now; }) {
    fec.setLogCallback([this](const std::string& line) { logs.push_back(line); });
  }
  // The return value is 0 even for packets that are dropped, so tests tell the outcome from the
  // two vectors, which grow from call to call.
  void feed(const std::string& packet) { EXPECT_EQ(fec.input(packet, delivered, out), 0); }
};

// Each message repeats its own letter, so a mix-up between two shards shows even when their
// lengths agree.
std::vector<std::string> messagesOf(const std::vector<size_t>& lengths) {
  std::vector<std::string> messages;
  for (size_t i = 0; i < lengths.size(); ++i) messages.push_back(std::string(lengths[i], char('a' + i)));
  return messages;
}

}  // namespace

TEST(FecPacket, HeaderIsLittleEndian) {
  std::string bytes = shard(0x01020304, 0x0506, 0x0708, 9, 10, 0x0B0C, "xy");
  EXPECT_EQ(bytes, std::string("\x04\x03\x02\x01\x06\x05\x08\x07\x09\x0A\x0C\x0B\x02\x00xy", 16));
  FecPacket p;
  ASSERT_TRUE(p.readHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(p.seq, 0x01020304u);
  EXPECT_EQ(p.group, 0x0506);
  EXPECT_EQ(p.index, 0x0708);
  EXPECT_EQ(p.type, 0x0B0C);
  EXPECT_EQ(p.length, 2);
  // The header is 4 + 2 + 2 + 1 + 1 + 2 + 2 = 14 bytes, so 13 must be refused.
  EXPECT_FALSE(p.readHeader(reinterpret_cast<const uint8_t*>(bytes.data()), 13));
}

TEST(FecAdaptiveConnection, CompleteGroupIsDeliveredOnArrivalAndLateParityDropped) {
  Fixture f;
  GroupMaker maker;
  auto messages = messagesOf({10, 200, 3, 1, 77, 1300, 5});
  auto packets = maker.make(4, messages, 3);
  for (int i = 0; i < 7; ++i) {
    f.feed(packets[size_t(i)]);
    ASSERT_EQ(f.delivered.size(), size_t(i + 1));
    EXPECT_EQ(f.delivered.back(), messages[size_t(i)]);
  }
  // All seven data shards are in, so the three parity shards bring nothing new and must not be
  // held in memory.
  for (int i = 7; i < 10; ++i) f.feed(packets[size_t(i)]);
  EXPECT_EQ(f.delivered.size(), 7u);
  EXPECT_EQ(f.fec.rebuiltCount(), 0u);
  EXPECT_EQ(f.fec.heldBytes(), 0u);
}

TEST(FecAdaptiveConnection, MissingDataShardsAreRebuiltOnce) {
  // Seven distinct shards are needed. In the fourth case the repeats of 0 and 1 do not count, so
  // shard 4 is the seventh. It is delivered, 5 is rebuilt at once, and the real 5 arriving later
  // is not delivered again.
  struct Case {
    std::vector<int> arrivals;
    std::vector<int> deliveredShards;  // in delivery order
    uint64_t rebuilt;
  } cases[] = {
      {{0, 1, 2, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6, 3}, 1},
      {{0, 1, 2, 3, 4, 5, 8, 9}, {0, 1, 2, 3, 4, 5, 6}, 1},
      {{9, 8, 7, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5, 6}, 3},
      {{0, 0, 1, 1, 2, 3, 6, 9, 4, 5}, {0, 1, 2, 3, 6, 4, 5}, 1},
      {{0, 2, 4, 6, 7, 8}, {0, 2, 4, 6}, 0},  // six shards: not enough yet
  };
  auto messages = messagesOf({10, 200, 3, 1, 77, 1300, 5});
  for (const Case& c : cases) {
    Fixture f;
    GroupMaker maker;
    auto packets = maker.make(9, messages, 3);
    for (int i : c.arrivals) f.feed(packets[size_t(i)]);
    ASSERT_EQ(f.delivered.size(), c.deliveredShards.size());
    for (size_t i = 0; i < c.deliveredShards.size(); ++i)
      EXPECT_EQ(f.delivered[i], messages[size_t(c.deliveredShards[i])]) << "delivery " << i;
    EXPECT_EQ(f.fec.rebuiltCount(), c.rebuilt);
  }
}

TEST(FecAdaptiveConnection, GroupsExpireAfterFiveQuietSeconds) {
  Fixture f;
  GroupMaker maker;
  auto messages = messagesOf({5, 6, 7});
  // Without parity the missing shard 1 can never be rebuilt, so the group stays incomplete until
  // it expires.
  auto unprotected = maker.make(1, messages, 0);
  f.feed(unprotected[0]);
  f.feed(unprotected[2]);
  EXPECT_EQ(f.delivered.size(), 2u);
  EXPECT_EQ(f.fec.incomingGroupCount(), 1u);

  // The expiry pass runs at most every 5000 ms and takes groups quiet for more.
  auto other = maker.make(2, messages, 1);
  f.now += 5000;
  f.feed(other[0]);
  // Group 1 has been quiet for exactly 5000 ms, which is not yet more than the limit.
  EXPECT_EQ(f.fec.incomingGroupCount(), 2u);
  f.now += 5000;
  f.feed(other[1]);
  // Group 1 has now been quiet for 10000 ms and goes. Group 2 had a shard 5000 ms ago and stays.
  EXPECT_EQ(f.fec.incomingGroupCount(), 1u);
  // Only payload bytes count as held, so the header of each of the two shards is taken off.
  EXPECT_EQ(f.fec.heldBytes(), other[0].size() + other[1].size() - 2 * FecAdaptiveConnection::kHeaderSize);

  // After removal a shard of the old id starts a new group.
  f.feed(unprotected[1]);
  EXPECT_EQ(f.delivered.back(), messages[1]);
}

TEST(FecAdaptiveConnection, LossReports) {
  // Loss is what is missing from the span of sequence numbers, and the packet that triggers the
  // report counts too: 10, 12 and 19 are 3 of 10, so 70. Two packets are too few for a report. The
  // last case spans about two billion numbers and gives 99.
  struct Case {
    std::vector<uint32_t> firstSeqs;  // in the window's first moment
    uint32_t lastSeq;                 // 3000 ms later, which sends the report
    int loss;                         // -1: no report
  } cases[] = {
      {{10, 11, 12, 13, 14, 15, 16, 17, 18}, 19, 0},
      {{10, 12}, 19, 70},
      {{10}, 11, -1},
      {{5, 5, 5}, 6, 0},                    // duplicates: more packets than the span
      {{0xFFFFFFFFu, 0}, 1, 0},             // the counter wraps inside the window
      {{0, 0xFFFFFFFFu, 0}, 0xFFFFFFFFu, 0},
      {{0x80000000u, 0}, 5, 99},
  };
  for (const Case& c : cases) {
    Fixture f;
    uint16_t group = 0;
    // A new group for every packet keeps repeated sequence numbers from being dropped as repeated
    // shards.
    for (uint32_t seq : c.firstSeqs) f.feed(shard(seq, group++, 0, 1, 1, kParityType, "pp"));
    f.now += 2999;
    EXPECT_TRUE(f.out.empty());
    f.now += 1;
    f.feed(shard(c.lastSeq, group++, 0, 1, 1, kParityType, "pp"));
    if (c.loss < 0) {
      EXPECT_TRUE(f.out.empty());
      continue;
    }
    ASSERT_EQ(f.out.size(), 1u) << c.lastSeq;
    // The reports have their own numbering, so the first one is 0 whatever numbers the peer used.
    EXPECT_EQ(f.out[0], report(0, uint8_t(c.loss)));
  }
}

TEST(FecAdaptiveConnection, ReportsAreNumberedAndFollowTheArrivals) {
  Fixture f;
  uint32_t seq = 0;
  for (int second = 0; second < 20; ++second) {
    // The first report leaves at second 3 and the sixth at second 18. No number is skipped, so
    // each of them says 0.
    for (int i = 0; i < 4; ++i, ++seq) f.feed(shard(seq, uint16_t(seq), 0, 1, 1, kParityType, "p"));
    f.now += 1000;
  }
  // One report per 3 s window, sent by the first packet after it: 20 s of
  // arrivals give 6, numbered from 0.
  ASSERT_EQ(f.out.size(), 6u);
  for (size_t i = 0; i < f.out.size(); ++i) EXPECT_EQ(f.out[i], report(uint32_t(i), 0));
}

TEST(FecAdaptiveConnection, GroupSizeFollowsThePeersReports) {
  // A higher report is taken over at once, while a lower one pulls the estimate down by 5 at most,
  // and never below 0. The sum of k and m stays 10. The rows sit on the edges between sizes: 36
  // gives 5 and 5, while 35 gives 6 and 4.
  struct Case {
    std::vector<uint8_t> reports;
    std::vector<std::tuple<int, int, int>> after;  // estimate, k, m after each
  } cases[] = {
      {{50, 0, 0, 0}, {{50, 5, 5}, {45, 5, 5}, {40, 5, 5}, {35, 6, 4}}},
      {{36, 0, 0, 0, 0, 0, 0, 0, 0},
       {{36, 5, 5}, {31, 6, 4}, {26, 6, 4}, {21, 7, 3}, {16, 7, 3}, {11, 8, 2}, {6, 8, 2}, {1, 9, 1}, {0, 10, 0}}},
      {{35, 0, 0, 0, 0, 0, 0, 0},
       {{35, 6, 4}, {30, 6, 4}, {25, 7, 3}, {20, 7, 3}, {15, 8, 2}, {10, 8, 2}, {5, 9, 1}, {0, 10, 0}}},
      {{10, 12}, {{25, 7, 3}, {20, 7, 3}}},  // the estimate falls 5 at a time
  };
  for (const Case& c : cases) {
    Fixture f;
    // These sizes apply before any report has come in.
    EXPECT_EQ(f.fec.adaptiveDataShards(), 7);
    EXPECT_EQ(f.fec.adaptiveParityShards(), 3);
    for (size_t i = 0; i < c.reports.size(); ++i) {
      f.feed(report(uint32_t(i), c.reports[i]));
      auto [estimate, k, m] = c.after[i];
      EXPECT_EQ(f.fec.lossEstimate(), estimate) << "report " << i;
      EXPECT_EQ(f.fec.adaptiveDataShards(), k) << "report " << i;
      EXPECT_EQ(f.fec.adaptiveParityShards(), m) << "report " << i;
    }
    EXPECT_TRUE(f.delivered.empty());
  }
  // An empty report counts as 0.
  Fixture f;
  // The first report can lower the estimate by one step only, so counting it as 0 gives 25.
  f.feed(shard(1, 0, 0, 0, 0, FecAdaptiveConnection::kTypeLossReport, ""));
  EXPECT_EQ(f.fec.lossEstimate(), 25);
}

TEST(FecAdaptiveConnection, HostileHeadersAreDropped) {
  // A valid first shard of group 3. The bad packets name the same group, so its delivery
  // afterwards shows that they left nothing behind.
  std::string header = shard(1, 3, 0, 2, 1, FecAdaptiveConnection::kTypeData, std::string("\x01\x00z", 3));
  struct Case {
    const char* what;
    std::string packet;
  } cases[] = {
      {"shorter than a header", header.substr(0, 13)},
      {"length beyond the datagram", header.substr(0, header.size() - 1)},
      {"k = 0", shard(1, 3, 0, 0, 1, FecAdaptiveConnection::kTypeData, std::string("\x01\x00z", 3))},
      {"k = 0, m = 0", shard(1, 3, 0, 0, 0, kParityType, "pp")},
      {"index = k + m", shard(1, 3, 3, 2, 1, FecAdaptiveConnection::kTypeData, std::string("\x01\x00z", 3))},
      {"index far out", shard(1, 3, 0xFFFF, 2, 1, kParityType, "pp")},
      {"k + m above 255", shard(1, 3, 0, 200, 100, FecAdaptiveConnection::kTypeData, std::string("\x01\x00z", 3))},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.feed(c.packet);
    EXPECT_TRUE(f.delivered.empty()) << c.what;
    EXPECT_EQ(f.fec.incomingGroupCount(), 0u) << c.what;
    EXPECT_FALSE(f.logs.empty()) << c.what;
    // The connection goes on working.
    f.feed(header);
    EXPECT_EQ(f.delivered, std::vector<std::string>{"z"}) << c.what;
  }
}

TEST(FecAdaptiveConnection, DataLengthsFromThePeerAreChecked) {
  Fixture f;
  // A data shard padded after its data delivers its data only; one whose
  // length runs past its payload delivers nothing.
  f.feed(shard(1, 1, 0, 3, 1, FecAdaptiveConnection::kTypeData, std::string("\x02\x00" "ab" "\0\0\0", 7)));
  f.feed(shard(2, 1, 1, 3, 1, FecAdaptiveConnection::kTypeData, std::string("\x09\x00" "ab", 4)));
  EXPECT_EQ(f.delivered, std::vector<std::string>{"ab"});

  // A shard rebuilt from parity whose length word exceeds the row.
  GroupMaker maker;
  std::vector<std::string> payloads = {std::string("\x03\x00" "abc", 5), std::string("\xFF\xFF" "xyz", 5)};
  auto packets = maker.make(7, payloads, 2, 1, 5);
  f.delivered.clear();
  f.feed(packets[0]);
  // Shards 0 and 2 are enough for k = 2, so shard 1 is rebuilt. Its length word says 65535 in a
  // row of 5 bytes, so it is neither delivered nor counted.
  f.feed(packets[2]);
  EXPECT_EQ(f.delivered, std::vector<std::string>{"abc"});
  EXPECT_EQ(f.fec.rebuiltCount(), 0u);

  // Shards of one group must agree on k and m.
  f.delivered.clear();
  f.feed(shard(3, 8, 0, 2, 1, FecAdaptiveConnection::kTypeData, std::string("\x01\x00q", 3)));
  // Index 1 would be valid under both sizes, so only the differing k can be the reason to drop
  // this shard.
  f.feed(shard(4, 8, 1, 3, 1, FecAdaptiveConnection::kTypeData, std::string("\x01\x00r", 3)));
  EXPECT_EQ(f.delivered, std::vector<std::string>{"q"});
}

TEST(FecAdaptiveConnection, ClockWrapKeepsTimersRight) {
  // The millisecond clock wraps past 0xFFFFFFFF in the middle of the run.
  Fixture f(0xFFFFFFFFu - 4000);
  GroupMaker maker;
  auto group = maker.make(1, messagesOf({4, 4, 4}), 1);
  f.feed(group[0]);
  uint32_t seq = 1000;
  for (int step = 0; step < 100; ++step) {  // 10 s of packets every 100 ms
    f.now += 100;
    f.feed(shard(seq++, uint16_t(100 + step), 0, 1, 1, kParityType, "p"));
  }
  // A report every 3000 ms across the wrap, not one per packet.
  EXPECT_EQ(f.out.size(), 3u);
  // Group 1 has been quiet for 10 s: gone, so its first shard starts a new
  // group and is delivered again instead of being taken for a duplicate.
  f.feed(group[0]);
  EXPECT_EQ(f.delivered.size(), 2u);
}

TEST(FecAdaptiveConnection, IncompleteGroupsHoldBoundedMemory) {
  Fixture f;
  std::string big(60000, 'x');
  // Index 10 is the first parity shard of a group that needs ten, so none of these groups can
  // finish. Together they offer 60 million bytes.
  for (int i = 0; i < 1000; ++i) f.feed(shard(uint32_t(i), uint16_t(i), 10, 10, 5, kParityType, big));
  EXPECT_LE(f.fec.heldBytes(), FecAdaptiveConnection::kHeldBytesLimit);
  // The total stays within one shard of the limit, so no more is given up than the new shard
  // needs.
  EXPECT_GT(f.fec.heldBytes(), FecAdaptiveConnection::kHeldBytesLimit - big.size());
  f.now += 10001;
  // The report opens no group and holds no bytes. It is fed only to make the expiry pass run.
  f.feed(report(0, 0));
  EXPECT_EQ(f.fec.heldBytes(), 0u);
  EXPECT_EQ(f.fec.incomingGroupCount(), 0u);
}
