/*
 * Serialises a packet: four address parts and the type, big-endian, then the data unchanged.
 */
#include "kivnet/signal_packet.h"

namespace kiv {

namespace {

// Emits the low `bytes` bytes, highest first: 0x0102 in 2 bytes gives 01 02.
void putBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(char(uint8_t(value >> shift)));
}

}  // namespace

std::string SignalPacket::encode() const {
  std::string bytes;
  bytes.reserve(kHeaderSize + data.size());
  putBigEndian(bytes, address.first, 4);
  putBigEndian(bytes, address.second, 4);
  putBigEndian(bytes, address.third, 2);
  putBigEndian(bytes, address.fourth, 2);
  putBigEndian(bytes, type, 2);
  bytes += data;
  return bytes;
}

}  // namespace kiv
