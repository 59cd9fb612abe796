/*
 * Tests clamp_tcp_mss on IPv4/TCP packets made in memory. A PacketShape describes a packet,
 * build() lays it out with valid checksums where it can, and clamp() runs the function on a copy
 * surrounded by guard bytes and hands the content back. The result is then judged either byte for
 * byte against the input, or by reading the MSS option again and summing the TCP segment anew. The
 * parsing and checksum helpers here are written separately from the function under test, so they
 * must stay independent of it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tunproxy/buffer.h"
#include "tunproxy/mss_clamp.h"

namespace {

using bytes = std::vector<uint8_t>;

// The defaults give a SYN of 44 bytes: 20 of IPv4 header, 20 of TCP header and 4 of options. A
// case changes just the fields it is about, so whatever differs in the outcome comes from them.
struct PacketShape {
  uint8_t version = 4;
  // Below 5 only the header field is too small; build() still lays out 20 bytes of IP header.
  int ihl_words = 5;
  uint8_t protocol = 6;
  uint16_t fragment = 0;  // flags and offset
  uint8_t tcp_flags = 0x02;
  bytes options = {2, 4, 0x05, 0xB4};  // MSS 1460
  int data_offset_words = -1;          // -1: from the options
  size_t payload = 0;
  // Goes into the IP length field alone; the packet keeps its real size, so any value but 0 makes
  // the two disagree.
  int total_length_delta = 0;
  uint32_t seed = 1;
};

// Adds big-endian 16-bit words without folding the carries. An odd last byte counts as the high
// half of a word: 01 02 03 gives 0x0102 + 0x0300 = 0x0402. When sums are chained through acc, each
// piece but the last must therefore have an even length.
uint32_t sum16(const uint8_t* p, size_t n, uint32_t acc = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) acc += (p[i] << 8) | p[i + 1];
  if (n & 1) acc += p[n - 1] << 8;
  return acc;
}

// Adds the carries back in until none is left. One pass is not enough: 0x1FFFF becomes 0x10000,
// and only the second pass gives 1.
uint16_t fold(uint32_t acc) {
  while (acc >> 16) acc = (acc & 0xFFFF) + (acc >> 16);
  return static_cast<uint16_t>(acc);
}

// Sum over the pseudo header and the whole segment, checksum included.
uint16_t tcp_sum(const bytes& packet) {
  const int ihl = (packet[0] & 0x0F) * 4;
  const size_t tcp_length = packet.size() - ihl;
  uint32_t acc = sum16(&packet[12], 8);
  // The pseudo header's protocol number (6, TCP) and segment length. The length comes from the
  // packet's real size, not from its IP length field.
  acc += 6 + static_cast<uint32_t>(tcp_length);
  return fold(sum16(&packet[ihl], tcp_length, acc));
}

// The stored checksum is the complement of the sum of everything else, so a sum that includes it
// must fold to 0xFFFF.
bool tcp_checksum_valid(const bytes& packet) { return tcp_sum(packet) == 0xFFFF; }

// The same shape gives the same bytes, as the random ones come from its seed. Both checksums are
// computed while their own fields are still zero from the vector's construction, so each must be
// filled in after all the bytes it covers.
bytes build(const PacketShape& shape) {
  std::mt19937 random(shape.seed);
  const int ihl = shape.ihl_words * 4;
  const int data_offset = shape.data_offset_words >= 0 ? shape.data_offset_words
                                                      : static_cast<int>(20 + shape.options.size()) / 4;
  // The TCP header needs a real place even when ihl_words claims less than 20 bytes, otherwise it
  // would overwrite the IP header.
  const size_t ip_header = ihl < 20 ? 20 : ihl;
  bytes packet(ip_header + 20 + shape.options.size() + shape.payload);
  const size_t total = packet.size() + shape.total_length_delta;
  packet[0] = static_cast<uint8_t>((shape.version << 4) | shape.ihl_words);
  packet[2] = static_cast<uint8_t>(total >> 8);
  packet[3] = static_cast<uint8_t>(total);
  packet[4] = static_cast<uint8_t>(random());
  packet[5] = static_cast<uint8_t>(random());
  packet[6] = static_cast<uint8_t>(shape.fragment >> 8);
  packet[7] = static_cast<uint8_t>(shape.fragment);
  packet[8] = 64;
  packet[9] = shape.protocol;
  const uint8_t addresses[8] = {10, 128, 225, 118, 203, 0, 113, 5};
  std::copy(addresses, addresses + 8, packet.begin() + 12);
  for (size_t i = 20; i < ip_header; ++i) packet[i] = 1;  // IP options: no-ops
  const uint16_t ip_sum = static_cast<uint16_t>(~fold(sum16(packet.data(), ip_header)));
  packet[10] = static_cast<uint8_t>(ip_sum >> 8);
  packet[11] = static_cast<uint8_t>(ip_sum);

  uint8_t* tcp = &packet[ip_header];
  for (int i = 0; i < 12; ++i) tcp[i] = static_cast<uint8_t>(random());
  tcp[12] = static_cast<uint8_t>(data_offset << 4);
  tcp[13] = shape.tcp_flags;
  tcp[14] = 0xFA;
  tcp[15] = 0xF0;
  std::copy(shape.options.begin(), shape.options.end(), tcp + 20);
  for (size_t i = 20 + shape.options.size(); i < packet.size() - ip_header; ++i) tcp[i] = static_cast<uint8_t>(random());
  // tcp_sum() finds the segment through the header length field and assumes TCP, so it fits only
  // these shapes; the others keep a checksum of zero and are expected back unchanged.
  if (shape.version == 4 && shape.protocol == 6 && ihl >= 20) {
    const uint16_t sum = static_cast<uint16_t>(~tcp_sum(packet));
    tcp[16] = static_cast<uint8_t>(sum >> 8);
    tcp[17] = static_cast<uint8_t>(sum);
  }
  return packet;
}

// Clamps the packet inside a larger block, at an offset, and checks that
// nothing outside the content was touched.
bytes clamp(const bytes& packet, int limit) {
  // Leaves 7 guard bytes before the content and 9 behind it. The odd offset also shows whether the
  // buffer's offset is respected.
  bytes block(packet.size() + 16, 0xEE);
  std::copy(packet.begin(), packet.end(), block.begin() + 7);
  buffer buf{static_cast<int>(block.size()), 7, static_cast<int>(packet.size()), block.data()};
  clamp_tcp_mss(&buf, limit);
  EXPECT_EQ(buf.offset, 7);
  EXPECT_EQ(buf.len, static_cast<int>(packet.size()));
  for (size_t i = 0; i < block.size(); ++i) {
    if (i < 7 || i >= 7 + packet.size()) {
      EXPECT_EQ(block[i], 0xEE) << "byte " << i << " outside the packet";
    }
  }
  return bytes(block.begin() + 7, block.begin() + 7 + packet.size());
}

// Returns the first MSS value within the header that the data offset describes, or -1. With
// options 1, 1, 3, 3, 7, 2, 4, 0x05, 0xB4 it steps over two single bytes and a 3-byte option, then
// reads 1460.
int mss_of(const bytes& packet) {
  const int ihl = (packet[0] & 0x0F) * 4;
  const uint8_t* tcp = &packet[ihl];
  const int options_end = (tcp[12] >> 4) * 4;
  for (int i = 20; i + 3 < options_end;) {
    if (tcp[i] == 0) break;
    if (tcp[i] == 1) {
      ++i;
      continue;
    }
    if (tcp[i] == 2 && tcp[i + 1] == 4) return (tcp[i + 2] << 8) | tcp[i + 3];
    // A length of 0 would leave i where it is and loop forever.
    if (tcp[i + 1] == 0) break;
    i += tcp[i + 1];
  }
  return -1;
}

// Takes a plain function pointer, so the lambdas in the table can't capture anything.
PacketShape with(void (*change)(PacketShape&)) {
  PacketShape shape;
  change(shape);
  return shape;
}

TEST(ClampTcpMss, RewritesOnlyCompleteIpv4TcpSyns) {
  struct Case {
    const char* what;
    PacketShape shape;
    int limit;
    int mss_after;  // -1: the packet must come back byte for byte
  };
  const Case cases[] = {
      {"SYN above the limit", PacketShape{}, 1310, 1310},
      {"SYN-ACK above the limit", with([](PacketShape& s) { s.tcp_flags = 0x12; }), 1310, 1310},
      {"SYN below the limit", with([](PacketShape& s) { s.options = {2, 4, 0x04, 0xB0}; }), 1310, -1},
      {"SYN at the limit", with([](PacketShape& s) { s.options = {2, 4, 0x05, 0x1E}; }), 1310, -1},
      {"MSS behind NOP, NOP, window scale",
       with([](PacketShape& s) { s.options = {1, 1, 3, 3, 7, 2, 4, 0x05, 0xB4, 0, 0, 0}; }), 1310, 1310},
      {"SYN with payload", with([](PacketShape& s) { s.payload = 101; }), 1310, 1310},
      {"IPv4 options before TCP", with([](PacketShape& s) { s.ihl_words = 6; }), 1310, 1310},
      {"first fragment with more to come", with([](PacketShape& s) { s.fragment = 0x2000; }), 1310, 1310},
      {"don't-fragment set", with([](PacketShape& s) { s.fragment = 0x4000; }), 1310, 1310},
      {"ACK without SYN", with([](PacketShape& s) { s.tcp_flags = 0x10; }), 1310, -1},
      {"length field differs from the buffer", with([](PacketShape& s) { s.total_length_delta = 1; }), 1310, -1},
      {"later fragment", with([](PacketShape& s) { s.fragment = 0x0001; }), 1310, -1},
      {"UDP", with([](PacketShape& s) { s.protocol = 17; }), 1310, -1},
      {"IPv6 header that looks like IPv4 TCP", with([](PacketShape& s) { s.version = 6; }), 1310, -1},
      {"header length below 20", with([](PacketShape& s) { s.ihl_words = 4; }), 1310, -1},
      {"header length 0", with([](PacketShape& s) { s.ihl_words = 0; }), 1310, -1},
      {"no TCP options", with([](PacketShape& s) { s.options.clear(); }), 1310, -1},
      {"data offset past the packet", with([](PacketShape& s) { s.data_offset_words = 15; }), 1310, -1},
      {"data offset below 20", with([](PacketShape& s) { s.data_offset_words = 3; }), 1310, -1},
      {"MSS option of length 3", with([](PacketShape& s) { s.options = {2, 3, 0x05, 0xB4}; }), 1310, -1},
      {"kind without length byte at the end", with([](PacketShape& s) { s.options = {1, 1, 1, 2}; }), 1310, -1},
      {"option of length 0 ends the walk", with([](PacketShape& s) { s.options = {3, 0, 1, 1, 2, 4, 0x05, 0xB4}; }),
       1310, -1},
      {"option longer than the rest ends the walk",
       with([](PacketShape& s) { s.options = {8, 10, 0, 0, 2, 4, 0x05, 0xB4}; }), 1310, -1},
      {"MSS after end of options", with([](PacketShape& s) { s.options = {0, 0, 0, 0, 2, 4, 0x05, 0xB4}; }), 1310, -1},
      {"MSS bytes behind the TCP header",
       with([](PacketShape& s) {
         // The MSS option starts 24 bytes into the segment, just where a data offset of 6 words
         // ends the header, so these bytes are payload.
         s.options = {1, 1, 1, 1, 2, 4, 0x05, 0xB4};
         s.data_offset_words = 6;
       }),
       1310, -1},
      {"limit outside 16 bits", PacketShape{}, 70000, -1},
      {"negative limit", PacketShape{}, -5, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bytes before = build(c.shape);
    const bytes after = clamp(before, c.limit);
    if (c.mss_after < 0) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(mss_of(after), c.mss_after);
    EXPECT_TRUE(tcp_checksum_valid(after));
    const int ihl = c.shape.ihl_words * 4;
    int changed = 0;
    // Only the TCP checksum and the options may differ. With a 20-byte IP header those are bytes
    // 36 and 37, and the options from byte 40 on.
    for (size_t i = 0; i < before.size(); ++i) {
      if (before[i] != after[i]) {
        ++changed;
        EXPECT_TRUE(i == static_cast<size_t>(ihl + 16) || i == static_cast<size_t>(ihl + 17) ||
                    (i >= static_cast<size_t>(ihl + 20) && i < static_cast<size_t>(ihl + 20) + c.shape.options.size()))
            << "byte " << i << " changed";
      }
    }
    EXPECT_GT(changed, 0);
  }
}

// Odd and even places of the MSS option: its bytes then fall into one or two
// of the words the checksum adds up.
TEST(ClampTcpMss, ChecksumStaysValidAcrossManyPackets) {
  const int limits[] = {536, 1310, 1400};
  const int msses[] = {1311, 1401, 1460, 8960, 65535};
  int clamped = 0;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    for (int limit : limits) {
      for (int mss : msses) {
        if (mss <= limit) continue;
        PacketShape shape;
        shape.seed = seed;
        // Lengths 0 to 6 give segments of odd and even size, so the padded last byte of the
        // checksum is covered too.
        shape.payload = seed % 7;
        const uint8_t hi = static_cast<uint8_t>(mss >> 8);
        const uint8_t lo = static_cast<uint8_t>(mss);
        // The value sits at segment bytes 22 and 23, a single word, for odd seeds. The leading
        // no-op of even seeds moves it to 23 and 24, the low half of one word and the high half of
        // the next.
        if (seed % 2) {
          shape.options = {2, 4, hi, lo};
        } else {
          shape.options = {1, 2, 4, hi, lo, 0, 0, 0};
        }
        const bytes after = clamp(build(shape), limit);
        ASSERT_EQ(mss_of(after), limit) << "seed " << seed;
        ASSERT_TRUE(tcp_checksum_valid(after)) << "seed " << seed << " mss " << mss << " limit " << limit;
        ++clamped;
      }
    }
  }
  // Guards against a loop that skips its cases: 5, 5 and 4 sizes lie above the three limits, so
  // 400 seeds give 5600 clamps.
  EXPECT_GT(clamped, 4000);
}

TEST(ClampTcpMss, ShortAndInvalidBuffersAreLeftAlone) {
  const bytes full = build(PacketShape{});
  // 19 is one byte short of an IPv4 header, 20 has no TCP header behind it, and 39 is one byte
  // short of both headers.
  for (size_t n : {0u, 1u, 19u, 20u, 39u}) {
    bytes part(full.begin(), full.begin() + n);
    // The length field claims the truncated length, so only the size checks stop it.
    if (n >= 4) {
      part[2] = 0;
      part[3] = static_cast<uint8_t>(n);
    }
    const bytes before = part;
    buffer buf{static_cast<int>(part.size()), 0, static_cast<int>(part.size()), part.empty() ? nullptr : part.data()};
    clamp_tcp_mss(&buf, 1310);
    EXPECT_EQ(part, before) << n << " bytes";
  }
  // A length without data: there are no bytes to compare, so the call only has to return.
  buffer none{0, 0, 60, nullptr};
  clamp_tcp_mss(&none, 1310);
  bytes packet = full;
  buffer invalid{static_cast<int>(packet.size()), 0, -1, packet.data()};
  clamp_tcp_mss(&invalid, 1310);
  EXPECT_EQ(packet, full);
}

}  // namespace
