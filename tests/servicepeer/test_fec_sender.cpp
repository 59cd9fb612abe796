// The peer's FEC sender against the client's FEC receiver: whatever shards
// of a group are lost, up to its parity count, every message arrives once.
#include "fec_sender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kivnet/fec_adaptive_connection.h"

using btp::FecAdaptiveConnection;
using servicepeer::FecSender;

namespace {

// Lengths vary from message to message, so the parity has to cover shards of unequal size, and the
// number at the end keeps the texts distinct. For example, message(1) is 57 times 'b' followed by
// "1", 58 bytes.
std::string message(int i) { return std::string(size_t(20 + (i * 37) % 1331), char('a' + i % 26)) + std::to_string(i); }

// Calls f with every subset of {0 .. n-1} of at most `most` members.
template <typename F>
void forEachSubset(int n, int most, std::vector<int>& chosen, int from, F&& f) {
  // Calling f before adding a member covers the empty set too, so the case without loss is tested
  // as well.
  f(chosen);
  if (int(chosen.size()) == most) return;
  // Members are added in rising order only, so no subset comes twice. With n = 3 and most = 2 the
  // order is {}, {0}, {0,1}, {0,2}, {1}, {1,2}, {2}.
  for (int i = from; i < n; ++i) {
    chosen.push_back(i);
    forEachSubset(n, most, chosen, i + 1, f);
    chosen.pop_back();
  }
}

// lost holds positions in sending order, parity shards included. Each call uses a new receiver, so
// no state passes from one loss pattern to the next.
std::vector<std::string> receive(const std::vector<std::string>& packets, const std::vector<int>& lost) {
  FecAdaptiveConnection receiver([] { return 1000u; });
  std::vector<std::string> delivered, out;
  for (size_t i = 0; i < packets.size(); ++i)
    if (std::find(lost.begin(), lost.end(), int(i)) == lost.end()) receiver.input(packets[i], delivered, out);
  return delivered;
}

}  // namespace

TEST(FecSender, AGroupIsItsDataShardsThenItsParity) {
  FecSender sender;
  std::vector<std::string> out;
  // Data shards go out as soon as they are sent, without waiting for the group to fill. Only the
  // seventh message closes the group and adds the 3 parity shards, which makes 10.
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(sender.send(message(i), out));
  EXPECT_EQ(out.size(), 6u);
  EXPECT_TRUE(sender.groupOpen());
  ASSERT_TRUE(sender.send(message(6), out));
  ASSERT_EQ(out.size(), 10u);
  EXPECT_FALSE(sender.groupOpen());
  size_t longest = 0;
  // A shard's length counts two bytes on top of the message. Parity shards are as long as the
  // longest data shard, here message(6) with 243 + 2 = 245.
  for (int i = 0; i < 7; ++i) longest = std::max(longest, message(i).size() + 2);
  for (size_t i = 0; i < out.size(); ++i) {
    FecAdaptiveConnection::FecPacket p;
    ASSERT_TRUE(p.readHeader(reinterpret_cast<const uint8_t*>(out[i].data()), out[i].size()));
    EXPECT_EQ(p.seq, i);
    EXPECT_EQ(p.group, 0);
    EXPECT_EQ(p.index, i);
    EXPECT_EQ(p.dataShards, 7);
    EXPECT_EQ(p.parityShards, 3);
    EXPECT_EQ(p.type, i < 7 ? FecAdaptiveConnection::kTypeData : FecSender::kTypeParity);
    EXPECT_EQ(p.length, i < 7 ? message(int(i)).size() + 2 : longest);
  }
  out.clear();
  sender.send(message(7), out);
  FecAdaptiveConnection::FecPacket next;
  next.readHeader(reinterpret_cast<const uint8_t*>(out[0].data()), out[0].size());
  // The group number moves on by one, while seq keeps counting over all shards, parity included:
  // the first group used 0 to 9.
  EXPECT_EQ(next.group, 1);
  EXPECT_EQ(next.seq, 10u);
}

TEST(FecSender, EveryLossPatternUpToTheParityCountIsRebuilt) {
  struct Case {
    uint8_t k, m;
  } cases[] = {{7, 3}, {10, 4}, {5, 5}, {9, 1}};
  for (const Case& c : cases) {
    FecSender sender;
    // No group is open yet, so the new size already holds for the first message.
    sender.setGroupSize(c.k, c.m);
    std::vector<std::string> packets, expected;
    for (int i = 0; i < c.k; ++i) {
      expected.push_back(message(i));
      sender.send(expected.back(), packets);
    }
    ASSERT_EQ(packets.size(), size_t(c.k + c.m));
    std::vector<int> chosen;
    forEachSubset(c.k + c.m, c.m, chosen, 0, [&](const std::vector<int>& lost) {
      std::vector<std::string> delivered = receive(packets, lost);
      // Rebuilt messages may arrive after later ones, so both sides are sorted. Comparing whole
      // lists also catches a message delivered twice.
      std::sort(delivered.begin(), delivered.end());
      std::vector<std::string> sorted = expected;
      std::sort(sorted.begin(), sorted.end());
      // A failing ASSERT inside the lambda leaves only the lambda, so the remaining patterns still
      // run.
      ASSERT_EQ(delivered, sorted) << int(c.k) << "," << int(c.m) << ": " << lost.size() << " lost";
    });
  }
}

TEST(FecSender, AFlushedGroupIsFilledWithShardsThatDeliverNothing) {
  FecSender sender;
  std::vector<std::string> packets;
  // With no group open there is nothing to fill, so a flush sends nothing.
  sender.flush(packets);
  EXPECT_TRUE(packets.empty());
  for (int i = 0; i < 3; ++i) sender.send(message(i), packets);
  sender.flush(packets);
  EXPECT_FALSE(sender.groupOpen());
  // Three messages, four fillers up to the 7 data shards, and 3 parity shards.
  ASSERT_EQ(packets.size(), 10u);
  // Two of the three real data shards lost: the parity brings them back,
  // and the fillers add nothing.
  std::vector<std::string> delivered = receive(packets, {0, 2});
  std::sort(delivered.begin(), delivered.end());
  std::vector<std::string> expected{message(0), message(1), message(2)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(delivered, expected);
}

TEST(FecSender, GroupSizeChangesApplyToTheNextGroup) {
  FecSender sender;
  std::vector<std::string> out;
  sender.send(message(0), out);
  // The group opened by message(0) keeps the size it started with, so its parity still matches its
  // shards.
  sender.setGroupSize(10, 0);
  for (int i = 1; i < 7; ++i) sender.send(message(i), out);
  EXPECT_EQ(out.size(), 10u);  // the open group kept (7, 3)
  out.clear();
  for (int i = 0; i < 10; ++i) sender.send(message(i), out);
  EXPECT_EQ(out.size(), 10u);  // no parity with m = 0
  EXPECT_EQ(receive(out, {}).size(), 10u);
  // Sizes no codec can serve are ignored.
  sender.setGroupSize(0, 3);
  // 200 + 56 makes 256 shards, and this size is refused like the one with no data shards. The
  // checks below find (10, 0) still set.
  sender.setGroupSize(200, 56);
  EXPECT_EQ(sender.dataShards(), 10);
  EXPECT_EQ(sender.parityShards(), 0);
  // The limit is inclusive: one byte more is refused, exactly kMaxMessage is accepted.
  EXPECT_FALSE(sender.send(std::string(FecSender::kMaxMessage + 1, 'x'), out));
  EXPECT_TRUE(sender.send(std::string(FecSender::kMaxMessage, 'x'), out));
}
