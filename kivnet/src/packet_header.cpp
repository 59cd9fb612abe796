/*
 * Converts the fixed-size packet header to and from its big-endian wire form, and chooses the net
 * type that goes with a command.
 */
#include "kivnet/packet_header.h"

#include "kivnet/command_types.h"

namespace kiv {
namespace udpcomm {

void UdpPacketHeader::write(PackWriter& writer, const UdpPacketHeader& header) {
  uint8_t bytes[kSize];
  storeBe32(bytes, header.seqId);
  bytes[4] = header.netType;
  bytes[5] = header.reserved1;
  bytes[6] = header.cmdType;
  bytes[7] = header.reserved2;
  storeBe64(bytes + 8, header.sessionId);
  writer.writeBytes(bytes, kSize);
}

UdpPacketHeader UdpPacketHeader::read(PackReader& reader) {
  // The fields are taken through a raw pointer, so the whole header must be present first; the
  // cursor moves only at the skip.
  if (reader.remaining() < kSize) throw PACK_LENGTH_ERROR;
  const uint8_t* p = reader.current();
  UdpPacketHeader header;
  header.seqId = loadBe32(p);
  header.netType = p[4];
  header.reserved1 = p[5];
  header.cmdType = p[6];
  header.reserved2 = p[7];
  header.sessionId = loadBe64(p + 8);
  reader.skip(kSize);
  return header;
}

uint8_t headerNetTypeFor(uint8_t cmdType, uint8_t sessionNetType) {
  // For these three only the low four bits survive: a session net type of 0x21 gives 1.
  if (cmdType == cmdtype::kSessionInit || cmdType == cmdtype::kAddressChange || cmdType == cmdtype::kSessionClose)
    return sessionNetType & 0x0F;
  return 6;
}

}  // namespace udpcomm
}  // namespace kiv
