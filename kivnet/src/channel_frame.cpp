#include "kivnet/channel_frame.h"

#include <lz4.h>

#include "common/prefetch.h"

#include "kivnet/channel_iv.h"
#include "kivnet/compression.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"

namespace kiv {
namespace udpcomm {

namespace {

// Room for everything a datagram adds around a packet, so that building it
// never reallocates: outer headroom, channel byte, session ids, length
// prefix, flag, compression expansion, both paddings, CRC and tail.
size_t datagramCapacity(size_t packetLength) {
  size_t compressed = packetLength < kCompressThreshold || packetLength > size_t(LZ4_MAX_INPUT_SIZE)
                          ? packetLength
                          : size_t(LZ4_COMPRESSBOUND(int(packetLength)));
  return kOuterHeadroom + 1 + 8 + 4 + 1 + 8 + 1 + compressed + 16 + 4 + 16 + 15;
}

// Frames what follows `sealStart` + 4 as u32 length and bytes, padded to
// whole blocks; returns the part to seal.
CbcMessage frameForSeal(std::string& out, size_t sealStart) {
  size_t framed = out.size() - sealStart - 4;
  out.resize(sealStart + paddedToBlock(4 + framed), '\0');
  auto* p = reinterpret_cast<uint8_t*>(&out[sealStart]);
  storeBe32(p, uint32_t(framed));
  return CbcMessage{p, out.size() - sealStart};
}

// Seals what follows `sealStart` + 4 as u32 length and bytes, in place.
void sealFramed(AesCbcCipher& cipher, std::string& out, size_t sealStart) {
  CbcMessage sealed = frameForSeal(out, sealStart);
  cipher.encrypt(sealed.data, sealed.data, sealed.length, dataChannelCbcIv());
}

// Deciphers a framed seal in place; returns its framed bytes.
const uint8_t* openFramed(AesCbcCipher& cipher, uint8_t* sealed, size_t length, size_t& framed) {
  size_t whole = length - length % kAesBlockSize;
  if (whole == 0) throw PACK_LENGTH_ERROR;
  cipher.decrypt(sealed, sealed, whole, dataChannelCbcIv());
  framed = loadBe32(sealed);
  if (framed > whole - 4) throw PACK_LENGTH_ERROR;
  return sealed + 4;
}

}  // namespace

namespace {

void appendPayload(const void* packet, size_t length, std::string& out, CompressionGate* gate) {
  if (gate)
    appendGatedPayload(packet, length, out, *gate);
  else
    appendCompressedPayload(packet, length, out);
}

// Empties `datagram` down to the outer headroom and the channel byte.
void startDatagram(std::string& datagram, uint8_t channel, size_t packetLength) {
  datagram.clear();
  datagram.reserve(datagramCapacity(packetLength));
  datagram.resize(kOuterHeadroom);
  datagram.push_back(char(channel));
}

}  // namespace

namespace {

// The unsealed payloads: where in `out` the part to seal starts.
size_t frameClientChannelPayload(uint64_t sessionId, const void* packet, size_t length, std::string& out,
                                 CompressionGate* gate) {
  size_t start = out.size();
  out.resize(start + 8 + 4 + 1 + 8);
  auto* p = reinterpret_cast<uint8_t*>(&out[start]);
  storeBe64(p, sessionId);
  p[12] = 0;
  storeBe64(p + 13, sessionId);
  appendPayload(packet, length, out, gate);
  return start + 8;
}

size_t frameServerChannelPayload(const void* packet, size_t length, std::string& out, CompressionGate* gate) {
  size_t start = out.size();
  out.resize(start + 4);
  appendPayload(packet, length, out, gate);
  return start;
}

// The datagrams of `count` packets on `channel`: `framePayload(i, datagram)`
// appends packet i's unsealed payload and returns where its seal starts. Both
// ciphers run over all of them side by side.
template <typename FramePayload>
void sealDatagramsInto(AesCbcCipher& sessionCipher, uint8_t channel, const std::string* packets, size_t count,
                       std::string* datagrams, int tail, FramePayload framePayload) {
  constexpr size_t kAtOnce = 64;
  CbcMessage sealed[kAtOnce];
  for (size_t first = 0; first < count; first += kAtOnce) {
    size_t n = count - first < kAtOnce ? count - first : kAtOnce;
    for (size_t i = 0; i < n; ++i) {
      std::string& datagram = datagrams[first + i];
      // The packets were read on another core, and the datagrams last sent from one: the next
      // pair's lines are asked for while this one is framed.
      if (first + i + 1 < count) {
        prefetchForRead(packets[first + i + 1].data(), packets[first + i + 1].size());
        prefetchForWrite(datagrams[first + i + 1].data(), datagrams[first + i + 1].capacity());
      }
      startDatagram(datagram, channel, packets[first + i].size());
      // Each datagram is complete but for its outer layer: it does not grow
      // again before that, so the pointer holds.
      sealed[i] = frameForSeal(datagram, framePayload(first + i, datagram));
    }
    sessionCipher.encryptEach(sealed, n, dataChannelCbcIv());
    shufPacketsInPlace(datagrams + first, n, tail);
  }
}

}  // namespace

void appendClientChannelPayload(AesCbcCipher& sessionCipher, uint64_t sessionId, const void* packet, size_t length,
                                std::string& out, CompressionGate* gate) {
  sealFramed(sessionCipher, out, frameClientChannelPayload(sessionId, packet, length, out, gate));
}

void appendServerChannelPayload(AesCbcCipher& sessionCipher, const void* packet, size_t length, std::string& out,
                                CompressionGate* gate) {
  sealFramed(sessionCipher, out, frameServerChannelPayload(packet, length, out, gate));
}

void sealClientChannelDatagramInto(AesCbcCipher& sessionCipher, uint8_t channel, uint64_t sessionId,
                                   const void* packet, size_t length, std::string& datagram, CompressionGate* gate,
                                   int tail) {
  startDatagram(datagram, channel, length);
  appendClientChannelPayload(sessionCipher, sessionId, packet, length, datagram, gate);
  shufPacketInPlace(datagram, tail);
}

void sealServerChannelDatagramInto(AesCbcCipher& sessionCipher, uint8_t channel, const void* packet, size_t length,
                                   std::string& datagram, CompressionGate* gate, int tail) {
  startDatagram(datagram, channel, length);
  appendServerChannelPayload(sessionCipher, packet, length, datagram, gate);
  shufPacketInPlace(datagram, tail);
}

void sealClientChannelDatagramsInto(AesCbcCipher& sessionCipher, uint8_t channel, uint64_t sessionId,
                                    const std::string* packets, size_t count, std::string* datagrams,
                                    CompressionGate* gate, int tail) {
  sealDatagramsInto(sessionCipher, channel, packets, count, datagrams, tail, [&](size_t i, std::string& datagram) {
    return frameClientChannelPayload(sessionId, packets[i].data(), packets[i].size(), datagram, gate);
  });
}

void sealServerChannelDatagramsInto(AesCbcCipher& sessionCipher, uint8_t channel, const std::string* packets,
                                    size_t count, std::string* datagrams, CompressionGate* gate, int tail) {
  sealDatagramsInto(sessionCipher, channel, packets, count, datagrams, tail, [&](size_t i, std::string& datagram) {
    return frameServerChannelPayload(packets[i].data(), packets[i].size(), datagram, gate);
  });
}

std::string sealClientChannelDatagram(AesCbcCipher& sessionCipher, uint8_t channel, uint64_t sessionId,
                                      const void* packet, size_t length, CompressionGate* gate) {
  std::string datagram;
  sealClientChannelDatagramInto(sessionCipher, channel, sessionId, packet, length, datagram, gate);
  return datagram;
}

std::string sealServerChannelDatagram(AesCbcCipher& sessionCipher, uint8_t channel, const void* packet,
                                      size_t length, CompressionGate* gate) {
  std::string datagram;
  sealServerChannelDatagramInto(sessionCipher, channel, packet, length, datagram, gate);
  return datagram;
}

void openServerChannelPayload(AesCbcCipher& sessionCipher, uint8_t* payload, size_t length, std::string& packet) {
  size_t framed = 0;
  const uint8_t* data = openFramed(sessionCipher, payload, length, framed);
  decompressPayloadInto(data, framed, packet, kMaxChannelPayload);
}

void openClientChannelPayload(AesCbcCipher& sessionCipher, uint8_t* payload, size_t length, uint64_t& outerSessionId,
                              uint64_t& innerSessionId, std::string& packet) {
  if (length < 8) throw PACK_LENGTH_ERROR;
  outerSessionId = loadBe64(payload);
  size_t framed = 0;
  const uint8_t* data = openFramed(sessionCipher, payload + 8, length - 8, framed);
  if (framed < 9) throw PACK_LENGTH_ERROR;
  innerSessionId = loadBe64(data + 1);
  decompressPayloadInto(data + 9, framed - 9, packet, kMaxChannelPayload);
}

}  // namespace udpcomm
}  // namespace kiv
