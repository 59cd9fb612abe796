/*
 * Tells whether a buffer holds an IPv4 packet, at its start for TUN or behind the Ethernet header
 * for TAP.
 */
#include "tunproxy/ipv4_filter.h"

#include <cstdint>

namespace {

constexpr int IPV4_HEADER_MIN = 20;
constexpr int ETHERNET_HEADER = 14;
constexpr uint16_t ETHERTYPE_IPV4 = 0x0800;

}  // namespace

bool is_ipv4_packet(int dev_type, buffer* buf) {
  const uint8_t* data = buf_data(buf);
  const int len = BLEN(buf);
  int ip_offset;
  if (dev_type == DEV_TYPE_TUN) {
    if (data == nullptr || len < IPV4_HEADER_MIN) {
      return false;
    }
    ip_offset = 0;
  } else if (dev_type == DEV_TYPE_TAP) {
    if (data == nullptr || len < ETHERNET_HEADER + IPV4_HEADER_MIN) {
      return false;
    }
    if (((data[12] << 8) | data[13]) != ETHERTYPE_IPV4) {
      return false;
    }
    ip_offset = ETHERNET_HEADER;
  } else {
    return false;
  }
  if ((data[ip_offset] >> 4) != 4) {
    return false;
  }
  // Skipped only after the tests pass, so a rejected TAP frame stays whole; on success the data
  // begins at the IP header.
  if (dev_type == DEV_TYPE_TAP) {
    buf_skip(buf, ETHERNET_HEADER);
  }
  return true;
}
