// The header the kernel puts before every packet of a TUN device with offloads (the Linux
// virtio-net header, without the buffer count), in the byte order of this machine.
#pragma once

#include <cstdint>

namespace tap_offload {

struct virtio_header {
  uint8_t flags;
  uint8_t gso_type;
  uint16_t header_length;  // bytes of the IP and TCP headers in front of the payload
  uint16_t gso_size;       // payload bytes of every segment but the last
  uint16_t checksum_start;
  uint16_t checksum_offset;
};
static_assert(sizeof(virtio_header) == 10, "the kernel's layout");

// flags
constexpr uint8_t kNeedsChecksum = 1;  // the checksum at start + offset is the pseudo-header's only
// gso_type
constexpr uint8_t kGsoNone = 0;
constexpr uint8_t kGsoTcpV4 = 1;
constexpr uint8_t kGsoUdp = 3;
constexpr uint8_t kGsoTcpV6 = 4;
constexpr uint8_t kGsoUdpL4 = 5;
constexpr uint8_t kGsoEcn = 0x80;

}  // namespace tap_offload
