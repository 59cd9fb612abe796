/*
 * Converts a packet between its fields and a little-endian header followed by the payload.
 * readHeader parses only the header and leaves the payload to its caller; encode builds the whole
 * packet through writeHeader.
 */
#include "kivnet/fec_packet.h"

#include <algorithm>
#include <cstring>

#include "little_endian.h"

namespace btp {

namespace le = kiv::le;

bool FecPacket::readHeader(const uint8_t* bytes, size_t size) {
  if (!bytes || size < kHeaderSize) return false;
  seq = le::read32(bytes);
  group = le::read16(bytes + 4);
  index = le::read16(bytes + 6);
  dataShards = bytes[8];
  parityShards = bytes[9];
  type = le::read16(bytes + 10);
  length = le::read16(bytes + 12);
  return true;
}

uint8_t* FecPacket::writeHeader(uint8_t* destination) const {
  uint8_t* p = le::write32(destination, seq);
  p = le::write16(p, group);
  p = le::write16(p, index);
  *p++ = dataShards;
  *p++ = parityShards;
  p = le::write16(p, type);
  return le::write16(p, length);
}

std::string FecPacket::encode() const {
  // The length field has 16 bits; a longer payload cannot be framed whole.
  size_t n = std::min(payload.size(), size_t(0xFFFF));
  std::string bytes(kHeaderSize + n, '\0');
  uint8_t* body = writeHeader(reinterpret_cast<uint8_t*>(&bytes[0]));
  // writeHeader has just written the `length` member, which need not match the payload, so the
  // last two header bytes are overwritten with the count copied here.
  le::write16(body - 2, uint16_t(n));
  std::memcpy(body, payload.data(), n);
  return bytes;
}

}  // namespace btp
