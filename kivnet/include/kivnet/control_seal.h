// Sealing of control bodies: u32 seqId followed by the fields, zero-padded
// and enciphered under the session key with the IV of the seqId.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivnet/aes_cbc.h"
#include "kivnet/packet_header.h"

namespace kiv {
namespace udpcomm {

// The sealed body of `fields` for the packet numbered `seqId`.
std::string sealBody(AesCbcCipher& sessionCipher, uint32_t seqId, const std::string& fields);
std::string sealBody(const std::string& sessionKey, uint32_t seqId, const std::string& fields);

// Deciphers a sealed body. When its first u32 equals `headerSeqId`, `fields`
// receives everything after it (trailing zero padding included) and the
// result is true; otherwise the result is false and `decodedSeqId` tells what
// the body carried. Throws PACK_LENGTH_ERROR when less than one u32 deciphers.
// No deciphered byte is left in memory it lets go; what `fields` receives is
// the caller's to wipe when its use ends.
bool unsealBody(AesCbcCipher& sessionCipher, uint32_t headerSeqId, const void* body, size_t length,
                std::string& fields, uint32_t& decodedSeqId);
bool unsealBody(const std::string& sessionKey, uint32_t headerSeqId, const void* body, size_t length,
                std::string& fields, uint32_t& decodedSeqId);

// A whole control packet: the header, then the sealed fields (numbered with
// the header's seqId) or the plain body of an unsealed command type.
std::string sealedControlPacket(AesCbcCipher& sessionCipher, const UdpPacketHeader& header, const std::string& fields);
std::string plainControlPacket(const UdpPacketHeader& header, const std::string& body);

}  // namespace udpcomm
}  // namespace kiv
