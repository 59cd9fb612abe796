// The outer layer around every datagram of a session: a framed record (random
// word, magic, length, data, CRC-32, random padding) under AES-128-CBC with a
// constant key and IV, then up to 15 random bytes outside the cipher.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {
namespace udpcomm {

extern const std::string kOuterLayerKey;
extern const std::string kOuterLayerIv;

constexpr uint32_t kOuterMagicCrc = 0x31C7F07B;
constexpr uint32_t kOuterMagicNoCrc = 0xE4A79F2D;
// Bytes in front of the data in the record (random word, magic, length).
constexpr size_t kOuterHeadroom = 12;

// The datagram of `data`. Never fails.
std::string ShufPacket(const std::string& data);

// The data of a datagram, or an empty string when it is not a valid record
// (too short, unknown magic, CRC mismatch). Throws PACK_LENGTH_ERROR when the
// record's length field runs past the deciphered bytes.
std::string DeShufPacket(const std::string& datagram);

// A datagram ends in a random tail of 0 to 15 bytes. kRandomTail draws its
// length per datagram; a sender of a batch draws one length for the batch
// (randomOuterTail) so that its equal packets make equal datagrams, which the
// system can send as one segmented send.
constexpr int kRandomTail = -1;
int randomOuterTail();

// ShufPacket without copying the data: `buffer` holds kOuterHeadroom bytes of
// any value followed by the data and becomes the datagram, with a tail of
// `tail` bytes (below 16), or of a random length.
void shufPacketInPlace(std::string& buffer, int tail = kRandomTail);
// shufPacketInPlace of each buffer, their records enciphered side by side.
void shufPacketsInPlace(std::string* buffers, size_t count, int tail = kRandomTail);

// DeShufPacket without copying: deciphers the datagram in place and, for a
// valid record, points `dataOffset`/`dataLength` at the data inside it.
// Returns false for an invalid record; throws as DeShufPacket does.
bool deShufPacketInPlace(uint8_t* datagram, size_t length, size_t& dataOffset, size_t& dataLength);

}  // namespace udpcomm
}  // namespace kiv
