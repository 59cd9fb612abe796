/*
 * Checks the test that lets IPv4 packets through, for TUN packets that start at the IP header and
 * TAP frames that start with an Ethernet header. An accepted TAP frame has its buffer moved past
 * that header; the tests also look at offset and length, because the call changes them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tunproxy/ipv4_filter.h"

namespace {

// The type goes in big-endian at bytes 12 and 13, and the IP header starts at 14. Parts that a
// short frame has no room for are left out.
std::vector<uint8_t> frame_bytes(size_t n, uint16_t ethertype, uint8_t first_ip_byte) {
  std::vector<uint8_t> bytes(n, 0);
  if (n >= 14) {
    bytes[12] = static_cast<uint8_t>(ethertype >> 8);
    bytes[13] = static_cast<uint8_t>(ethertype);
  }
  if (n > 14) bytes[14] = first_ip_byte;
  return bytes;
}

TEST(IsIpv4Packet, TunPackets) {
  struct Case {
    size_t n;
    uint8_t first;
    bool ipv4;
  };
  // 20 bytes is the shortest IPv4 header, and the high four bits of the first byte must be 4: 0x46
  // passes, 0x05 does not.
  const Case cases[] = {{20, 0x45, true}, {1500, 0x46, true}, {19, 0x45, false}, {40, 0x60, false}, {20, 0x05, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.n, 0);
    bytes[0] = c.first;
    buffer buf{static_cast<int>(c.n), 0, static_cast<int>(c.n), bytes.data()};
    EXPECT_EQ(is_ipv4_packet(DEV_TYPE_TUN, &buf), c.ipv4) << c.n << " bytes, first " << int(c.first);
    EXPECT_EQ(buf.offset, 0);
  }
}

TEST(IsIpv4Packet, TapFramesLoseTheirEthernetHeader) {
  struct Case {
    size_t n;
    uint16_t ethertype;
    uint8_t first;
    bool ipv4;
  };
  // 34 bytes are 14 of Ethernet and 20 of IPv4, so 33 is one short. Type and version must both say
  // IPv4: the IPv6 and ARP types fail despite 0x45, and the last row fails on its version.
  const Case cases[] = {
      {34, 0x0800, 0x45, true}, {33, 0x0800, 0x45, false}, {60, 0x86DD, 0x45, false},
      {60, 0x0806, 0x45, false}, {60, 0x0800, 0x60, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = frame_bytes(c.n, c.ethertype, c.first);
    buffer buf{static_cast<int>(c.n), 0, static_cast<int>(c.n), bytes.data()};
    EXPECT_EQ(is_ipv4_packet(DEV_TYPE_TAP, &buf), c.ipv4);
    // The frame of 34 ends at offset 14 with length 20; a refused one keeps its header.
    EXPECT_EQ(buf.offset, c.ipv4 ? 14 : 0);
    EXPECT_EQ(buf.len, static_cast<int>(c.ipv4 ? c.n - 14 : c.n));
  }
}

TEST(IsIpv4Packet, OtherDevicesAndInvalidBuffers) {
  // The bytes would pass as a TUN packet, so the device type or the buffer itself must cause the
  // refusals.
  std::vector<uint8_t> bytes(40, 0x45);
  buffer buf{40, 0, 40, bytes.data()};
  EXPECT_FALSE(is_ipv4_packet(DEV_TYPE_NULL, &buf));
  EXPECT_FALSE(is_ipv4_packet(DEV_TYPE_UNDEF, &buf));
  buffer none{40, 0, 40, nullptr};
  EXPECT_FALSE(is_ipv4_packet(DEV_TYPE_TUN, &none));
  buffer negative{40, 0, -1, bytes.data()};
  EXPECT_FALSE(is_ipv4_packet(DEV_TYPE_TAP, &negative));
}

}  // namespace
