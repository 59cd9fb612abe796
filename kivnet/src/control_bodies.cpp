/*
 * Lays out the fields of control packets as bytes and reads them back. Strings carry a length
 * prefix but fields carry no tags, so a reader must take them in exactly the order the writer put
 * them, and a change to one side needs the same change on the other. The init block and the key
 * change proof are also encrypted, with an IV made from a sequence number, so they open only with
 * the number they were sealed with.
 */
#include "kivnet/control_bodies.h"

#include <stdexcept>

#include "kivnet/channel_iv.h"
#include "kivnet/compression.h"
#include "kivnet/pack_cipher.h"

namespace kiv {
namespace udpcomm {

std::string writeInitBlock(const InitBlock& block) {
  // It carries the session key: made in one allocation, so that no partial
  // copy is left in memory freed on the way.
  std::string out;
  // Two leading integers take 8 bytes and six length prefixes take 24; the two empty strings at
  // the end cost only their prefixes. Four strings of 32 bytes give 8 + 24 + 128 = 160.
  out.reserve(8 + 6 * 4 + block.serverKey.size() + block.sessionKey.size() + block.deviceKey.size() +
              block.appName.size());
  PackWriter w(out);
  w.writeUint32(0);
  w.writeUint32(0);
  w.writeString(block.serverKey);
  w.writeString(block.sessionKey);
  w.writeString(block.deviceKey);
  w.writeString(block.appName);
  w.writeString(std::string());
  w.writeString(std::string());
  return out;
}

InitBlock readInitBlock(PackReader& reader) {
  InitBlock block;
  reader.readUint32();
  reader.readUint32();
  reader.readString(block.serverKey);
  reader.readString(block.sessionKey);
  reader.readString(block.deviceKey);
  reader.readString(block.appName);
  // The last two strings are read only to move the reader past them.
  std::string unused;
  reader.readString(unused);
  reader.readString(unused);
  return block;
}

std::string sealInitBlock(const std::string& sharedSecret, uint32_t seqId, const std::string& block) {
  return packEncrypt(sharedSecret, block, channelIv(seqId));
}

std::string openInitBlock(const std::string& sharedSecret, uint32_t seqId, const std::string& sealed) {
  return decryptUnpack(sharedSecret, sealed, channelIv(seqId));
}

std::string writeInitPacketBody(const InitPacketBody& body) {
  std::string out;
  PackWriter w(out);
  w.writeString(body.serverKey);
  w.writeString(body.clientPublicKey);
  w.writeString(body.sealedInitBlock);
  return out;
}

InitPacketBody readInitPacketBody(PackReader& reader) {
  InitPacketBody body;
  reader.readString(body.serverKey);
  reader.readString(body.clientPublicKey);
  reader.readString(body.sealedInitBlock);
  return body;
}

std::string writeInitAnswerFields(const InitAnswerFields& fields) {
  std::string out;
  PackWriter w(out);
  w.writeString(fields.clientKeyEcho);
  w.writeUint64(fields.sessionId);
  w.writeString(fields.opaque);
  w.writeUint32(fields.initSeqId);
  w.writeUint64(fields.serverValue);
  return out;
}

InitAnswerFields readInitAnswerFields(PackReader& reader) {
  InitAnswerFields fields;
  reader.readString(fields.clientKeyEcho);
  fields.sessionId = reader.readUint64();
  reader.readString(fields.opaque);
  fields.initSeqId = reader.readUint32();
  fields.serverValue = reader.readUint64();
  return fields;
}

std::string writeSessionFailedBody(const std::string& serverKey) {
  std::string out;
  PackWriter(out).writeString(serverKey);
  return out;
}

std::string readSessionFailedBody(PackReader& reader) {
  std::string key;
  reader.readString(key);
  return key;
}

std::string writeKeyChangedBody(const KeyChangedBody& body) {
  std::string out;
  PackWriter w(out);
  w.writeString(body.newServerKey);
  w.writeString(body.sealedProof);
  return out;
}

KeyChangedBody readKeyChangedBody(PackReader& reader) {
  KeyChangedBody body;
  reader.readString(body.newServerKey);
  reader.readString(body.sealedProof);
  return body;
}

// The key is padded with zeros to whole cipher blocks and encrypted in place. Its length is not
// stored, so openKeyChangeProof returns the padding too, and a comparison with the key has to
// allow for it.
std::string sealKeyChangeProof(AesCbcCipher& sessionCipher, uint32_t seqId, const std::string& clientPublicKey) {
  std::string proof(paddedToBlock(clientPublicKey.size()), '\0');
  if (proof.empty()) return proof;
  proof.replace(0, clientPublicKey.size(), clientPublicKey);
  auto* p = reinterpret_cast<uint8_t*>(&proof[0]);
  sessionCipher.encrypt(p, p, proof.size(), channelCbcIv(seqId));
  return proof;
}

std::string openKeyChangeProof(AesCbcCipher& sessionCipher, uint32_t seqId, const std::string& sealedProof) {
  // Only whole blocks are decrypted: of 50 sealed bytes the last 2 are ignored, and fewer than 16
  // give an empty result.
  std::string plain(sealedProof.size() - sealedProof.size() % kAesBlockSize, '\0');
  if (plain.empty()) return plain;
  sessionCipher.decrypt(reinterpret_cast<const uint8_t*>(sealedProof.data()), reinterpret_cast<uint8_t*>(&plain[0]),
                        plain.size(), channelCbcIv(seqId));
  return plain;
}

std::string writePayloadFields(const PayloadFields& fields, bool withFirstSeqId) {
  std::string out;
  // Room for reqId, firstSeqId and the payload's length prefix; without firstSeqId, 4 bytes stay
  // spare.
  out.reserve(12 + fields.payload.size());
  PackWriter w(out);
  w.writeUint32(fields.reqId);
  if (withFirstSeqId) w.writeUint32(fields.firstSeqId);
  w.writeString(fields.payload);
  return out;
}

PayloadFields readPayloadFields(PackReader& reader, bool withFirstSeqId) {
  PayloadFields fields;
  fields.reqId = reader.readUint32();
  // Nothing in the bytes tells whether this field is there, so the caller must know it from
  // elsewhere. With the wrong flag, the sequence number would be taken for the payload's length,
  // or the reverse.
  if (withFirstSeqId) fields.firstSeqId = reader.readUint32();
  reader.readString(fields.payload);
  return fields;
}

bool readFailureFields(PackReader& reader, PayloadFields& fields) {
  fields.reqId = reader.readUint32();
  uint32_t n = reader.readUint32();
  // A length beyond the bytes left is reported by the return value, before anything is copied: 10
  // claimed with 6 left gives false. By then reqId is already set, while the payload is unchanged.
  if (n > reader.remaining()) return false;
  fields.payload.assign(reinterpret_cast<const char*>(reader.current()), n);
  reader.skip(n);
  return true;
}

std::string writeMethodBody(const MethodBody& body) {
  std::string out;
  out.reserve(8 + body.method.size() + body.bytes.size());
  PackWriter w(out);
  w.writeString(body.method);
  w.writeString(body.bytes);
  return out;
}

MethodBody readMethodBody(PackReader& reader) {
  MethodBody body;
  reader.readString(body.method);
  reader.readString(body.bytes);
  return body;
}

std::string buildCallBody(const std::string& method, const std::string& param) {
  // Compressed straight into its place: a large parameter is not copied again.
  std::string out;
  // Two length prefixes, the method, the flag byte and LZ4's worst case for the parameter: 2550
  // bytes may grow by 10 + 16.
  out.reserve(4 + method.size() + 4 + 1 + param.size() + param.size() / 255 + 16);
  PackWriter w(out);
  w.writeString(method);
  size_t lengthAt = out.size();
  // A placeholder, since the compressed size is not known yet. Its place is kept as an offset,
  // which stays valid if the string reallocates.
  w.writeUint32(0);
  appendCompressedPayload(param.data(), param.size(), out);
  // The length counts the flag byte and the data but not itself: with a 3-letter method the
  // placeholder is at 7, so a total of 31 bytes gives 31 - 7 - 4 = 20.
  storeBe32(reinterpret_cast<uint8_t*>(&out[lengthAt]), uint32_t(out.size() - lengthAt - 4));
  return out;
}

std::string writeAckFields(const std::vector<AckRange>& ranges) {
  // The count goes out as a single byte, so the limit must not exceed 255: 256 ranges would be
  // written as 0.
  if (ranges.size() > kMaxAckRangesPerPacket) throw std::length_error("more acknowledgement ranges than one packet holds");
  std::string out;
  PackWriter w(out);
  w.writeByte(uint8_t(ranges.size()));
  for (const AckRange& r : ranges) {
    w.writeUint32(r.begin);
    w.writeUint32(r.end);
  }
  return out;
}

std::vector<AckRange> readAckFields(PackReader& reader) {
  uint8_t count = reader.readByte();
  // The count is one byte, so a packet can make this allocate at most 255 ranges, before their
  // bytes are read.
  std::vector<AckRange> ranges(count);
  for (AckRange& r : ranges) {
    r.begin = reader.readUint32();
    r.end = reader.readUint32();
  }
  return ranges;
}

std::string writeSessionRefFields(const SessionRefFields& fields) {
  std::string out;
  PackWriter w(out);
  w.writeUint64(fields.sessionId);
  w.writeString(fields.serverKey);
  return out;
}

SessionRefFields readSessionRefFields(PackReader& reader) {
  SessionRefFields fields;
  fields.sessionId = reader.readUint64();
  reader.readString(fields.serverKey);
  return fields;
}

}  // namespace udpcomm
}  // namespace kiv
