/*
 * Builds and opens the bodies of control packets. A sealed body is a four-byte big-endian sequence
 * number followed by the fields, zero-filled to the padded length and encrypted with AES-CBC under
 * an IV derived from that same number. Opening repeats the derivation from the header's number and
 * accepts the body only if the number inside agrees. The packet builders put the header, which is
 * not encrypted, in front of a sealed or a plain body.
 */
#include "kivnet/control_seal.h"

#include <sodium.h>

#include <cstring>

#include "kivnet/channel_iv.h"
#include "kivnet/pack.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/wipe_string.h"

namespace kiv {
namespace udpcomm {

namespace {

void sealInto(AesCbcCipher& cipher, uint32_t seqId, const std::string& fields, std::string& out) {
  size_t start = out.size();
  size_t length = paddedToBlock(4 + fields.size());
  // The zero fill doubles as the padding, and `p` may be taken only after this resize, which can
  // move the buffer.
  out.resize(start + length, '\0');
  auto* p = reinterpret_cast<uint8_t*>(&out[start]);
  storeBe32(p, seqId);
  if (!fields.empty()) std::memcpy(p + 4, fields.data(), fields.size());
  cipher.encrypt(p, p, length, channelCbcIv(seqId));
}

}  // namespace

std::string sealBody(AesCbcCipher& sessionCipher, uint32_t seqId, const std::string& fields) {
  std::string out;
  sealInto(sessionCipher, seqId, fields, out);
  return out;
}

std::string sealBody(const std::string& sessionKey, uint32_t seqId, const std::string& fields) {
  return sealBody(threadCipherFor(sessionKey), seqId, fields);
}

bool unsealBody(AesCbcCipher& sessionCipher, uint32_t headerSeqId, const void* body, size_t length,
                std::string& fields, uint32_t& decodedSeqId) {
  // A trailing partial block is ignored: with 16-byte blocks, 37 bytes decrypt as 32 and give 28
  // bytes of fields, sender's padding included. Less than one block throws instead of returning
  // false.
  size_t whole = length - length % kAesBlockSize;
  if (whole == 0) throw PACK_LENGTH_ERROR;
  std::string plain(whole, '\0');
  auto* p = reinterpret_cast<uint8_t*>(&plain[0]);
  sessionCipher.decrypt(static_cast<const uint8_t*>(body), p, whole, channelCbcIv(headerSeqId));
  decodedSeqId = loadBe32(p);
  // On a mismatch `fields` keeps its old content, but `decodedSeqId` already holds the number
  // found.
  if (decodedSeqId != headerSeqId) {
    wipeString(plain);
    return false;
  }
  // The fields move to the front of the one buffer; the bytes left behind
  // past their end, and whatever `fields` held before, are wiped.
  std::memmove(p, p + 4, whole - 4);
  sodium_memzero(p + whole - 4, 4);
  plain.resize(whole - 4);
  wipeString(fields);
  fields.swap(plain);
  return true;
}

bool unsealBody(const std::string& sessionKey, uint32_t headerSeqId, const void* body, size_t length,
                std::string& fields, uint32_t& decodedSeqId) {
  return unsealBody(threadCipherFor(sessionKey), headerSeqId, body, length, fields, decodedSeqId);
}

std::string sealedControlPacket(AesCbcCipher& sessionCipher, const UdpPacketHeader& header, const std::string& fields) {
  std::string packet;
  // Made at its full size at once: growing it past the header would copy it.
  packet.reserve(UdpPacketHeader::kSize + paddedToBlock(4 + fields.size()));
  PackWriter writer(packet);
  UdpPacketHeader::write(writer, header);
  sealInto(sessionCipher, header.seqId, fields, packet);
  return packet;
}

std::string plainControlPacket(const UdpPacketHeader& header, const std::string& body) {
  std::string packet;
  packet.reserve(UdpPacketHeader::kSize + body.size());
  PackWriter writer(packet);
  UdpPacketHeader::write(writer, header);
  packet += body;
  return packet;
}

}  // namespace udpcomm
}  // namespace kiv
