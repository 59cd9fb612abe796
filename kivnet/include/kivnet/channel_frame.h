// The framing of data-channel payloads (what follows the channel byte inside
// the outer layer). Both directions are sealed with the session key and the
// constant data-channel IV:
//   client to server: u64 sessionId, then the seal of
//                     u32 L, L bytes (byte 0, u64 sessionId, compressed packet)
//   server to client: the seal of u32 L, L bytes (compressed packet)
// All work is done in the caller's buffers: compression writes straight into
// the datagram, and both ciphers run in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivnet/aes_cbc.h"
#include "kivnet/outer_layer.h"

namespace kiv {
namespace udpcomm {

class CompressionGate;

// With a gate, the packet is compressed only when the gate allows it and the
// block is smaller than the packet (else it travels raw); without one, as
// every payload of the protocol is.
void appendClientChannelPayload(AesCbcCipher& sessionCipher, uint64_t sessionId, const void* packet, size_t length,
                                std::string& out, CompressionGate* gate = nullptr);
void appendServerChannelPayload(AesCbcCipher& sessionCipher, const void* packet, size_t length, std::string& out,
                                CompressionGate* gate = nullptr);

// The whole datagram of one packet on `channel`, outer layer included.
std::string sealClientChannelDatagram(AesCbcCipher& sessionCipher, uint8_t channel, uint64_t sessionId,
                                      const void* packet, size_t length, CompressionGate* gate = nullptr);
std::string sealServerChannelDatagram(AesCbcCipher& sessionCipher, uint8_t channel, const void* packet,
                                      size_t length, CompressionGate* gate = nullptr);
// The same into `datagram` (replaced), reusing its capacity; `tail` as for shufPacketInPlace.
void sealClientChannelDatagramInto(AesCbcCipher& sessionCipher, uint8_t channel, uint64_t sessionId,
                                   const void* packet, size_t length, std::string& datagram,
                                   CompressionGate* gate = nullptr, int tail = kRandomTail);
void sealServerChannelDatagramInto(AesCbcCipher& sessionCipher, uint8_t channel, const void* packet, size_t length,
                                   std::string& datagram, CompressionGate* gate = nullptr, int tail = kRandomTail);

// The same for each of `count` packets into `datagrams`, their ciphers run
// side by side (AesCbcCipher::encryptEach); one `tail` for all.
void sealClientChannelDatagramsInto(AesCbcCipher& sessionCipher, uint8_t channel, uint64_t sessionId,
                                    const std::string* packets, size_t count, std::string* datagrams,
                                    CompressionGate* gate, int tail);
void sealServerChannelDatagramsInto(AesCbcCipher& sessionCipher, uint8_t channel, const std::string* packets,
                                    size_t count, std::string* datagrams, CompressionGate* gate, int tail);

// Open a payload (the bytes after the channel byte), deciphering it in place.
// Throw PACK_LENGTH_ERROR when a length runs past the data and KivException
// when the compressed packet is corrupt or decompresses to more than
// kMaxChannelPayload bytes.
void openServerChannelPayload(AesCbcCipher& sessionCipher, uint8_t* payload, size_t length, std::string& packet);
void openClientChannelPayload(AesCbcCipher& sessionCipher, uint8_t* payload, size_t length, uint64_t& outerSessionId,
                              uint64_t& innerSessionId, std::string& packet);

}  // namespace udpcomm
}  // namespace kiv
