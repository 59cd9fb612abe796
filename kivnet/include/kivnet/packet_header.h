// The 16-byte big-endian header of every control packet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kivnet/pack.h"

namespace kiv {
namespace udpcomm {

struct UdpPacketHeader {
  static constexpr size_t kSize = 16;

  uint32_t seqId = 0;
  uint8_t netType = 0;
  uint8_t reserved1 = 0;
  uint8_t cmdType = 0;
  uint8_t reserved2 = 0;
  uint64_t sessionId = 0;

  static void write(PackWriter& writer, const UdpPacketHeader& header);
  // Throws PACK_LENGTH_ERROR when fewer than 16 bytes remain.
  static UdpPacketHeader read(PackReader& reader);
};

// Byte 4 of a header the client sends: the session's network type (low four
// bits) for init, address change and close, 6 for everything else.
uint8_t headerNetTypeFor(uint8_t cmdType, uint8_t sessionNetType);

}  // namespace udpcomm
}  // namespace kiv
