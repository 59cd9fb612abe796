// Builders and parsers of control-packet bodies, shared by the session and by
// service-side code. Sealed bodies are described by their fields: what
// follows the u32 seqId inside the seal (control_seal.h adds and checks the
// seqId). Readers throw PACK_LENGTH_ERROR for a field that runs past the end
// and ignore bytes after the last field (the zero padding of a seal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/aes_cbc.h"
#include "kivnet/pack.h"
#include "kivnet/wipe_string.h"

namespace kiv {
namespace udpcomm {

// --- cmdtype 0, session init (not sealed) ---

// The init block, sealed under the X25519 shared secret.
struct InitBlock {
  std::string serverKey;
  std::string sessionKey;
  std::string deviceKey;
  std::string appName;
};
std::string writeInitBlock(const InitBlock& block);
InitBlock readInitBlock(PackReader& reader);

// u32 length and the block, under AES-256 keyed by the shared secret with the
// IV of the init packet's seqId. An empty result when the secret is not a
// valid key.
std::string sealInitBlock(const std::string& sharedSecret, uint32_t seqId, const std::string& block);
// Throws PACK_LENGTH_ERROR for a damaged seal, std::exception for a bad key.
std::string openInitBlock(const std::string& sharedSecret, uint32_t seqId, const std::string& sealed);

struct InitPacketBody {
  std::string serverKey;
  std::string clientPublicKey;
  std::string sealedInitBlock;
};
std::string writeInitPacketBody(const InitPacketBody& body);
InitPacketBody readInitPacketBody(PackReader& reader);

// --- cmdtype 1, init answer (sealed) ---

struct InitAnswerFields {
  std::string clientKeyEcho;
  uint64_t sessionId = 0;
  std::string opaque;       // not read by the client
  uint32_t initSeqId = 0;   // seqId of the init packet answered
  uint64_t serverValue = 0; // kept by the client, no further use
};
std::string writeInitAnswerFields(const InitAnswerFields& fields);
InitAnswerFields readInitAnswerFields(PackReader& reader);

// --- cmdtype 2, session failed (not sealed) ---

std::string writeSessionFailedBody(const std::string& serverKey);
std::string readSessionFailedBody(PackReader& reader);

// --- cmdtype 3, server key changed (not sealed, carries a sealed proof) ---

struct KeyChangedBody {
  std::string newServerKey;
  std::string sealedProof;
};
std::string writeKeyChangedBody(const KeyChangedBody& body);
KeyChangedBody readKeyChangedBody(PackReader& reader);

// The proof is the client's 32-byte public key under the session key with the
// IV of the packet's seqId, without padding.
std::string sealKeyChangeProof(AesCbcCipher& sessionCipher, uint32_t seqId, const std::string& clientPublicKey);
std::string openKeyChangeProof(AesCbcCipher& sessionCipher, uint32_t seqId, const std::string& sealedProof);

// --- calls, answers, notifications and fragments (sealed) ---

// One layout serves them all: u32 reqId, u32 first fragment's seqId (only in
// a last fragment), then str payload. The payload is
//   4/5 from the client: the call body (a slice of it in 7 to 10);
//   5 from the server: the compressed notification (reqId is unused);
//   6, 23: the compressed response; 16: the compressed reason;
//   fragments from the server: a slice of the unfragmented payload.
// The payload may carry a secret (a call's envelope, a reply's token): it is
// wiped when the fields are let go.
struct PayloadFields {
  uint32_t reqId = 0;
  uint32_t firstSeqId = 0;
  std::string payload;
  ~PayloadFields() { wipeString(payload); }
};
std::string writePayloadFields(const PayloadFields& fields, bool withFirstSeqId);
PayloadFields readPayloadFields(PackReader& reader, bool withFirstSeqId);
// A failure answer (16) whose reason runs past the end is ignored rather than
// refused: false, with nothing thrown. Fewer than 8 bytes still throw.
bool readFailureFields(PackReader& reader, PayloadFields& fields);

// str method, str bytes: a call body (the bytes are compressPayload of the
// parameter) and a decompressed notification (the bytes are the parameter).
struct MethodBody {
  std::string method;
  std::string bytes;
};
std::string writeMethodBody(const MethodBody& body);
MethodBody readMethodBody(PackReader& reader);
// The call body of a request: the method and the compressed parameter.
std::string buildCallBody(const std::string& method, const std::string& param);

// --- cmdtype 13, acknowledgement ranges (sealed) ---

struct AckRange {
  uint32_t begin = 0;  // inclusive
  uint32_t end = 0;    // inclusive
};
// The count travels in one byte: a sender with more ranges sends more packets.
constexpr size_t kMaxAckRangesPerPacket = 255;
// Throws std::length_error for more than kMaxAckRangesPerPacket ranges.
std::string writeAckFields(const std::vector<AckRange>& ranges);
std::vector<AckRange> readAckFields(PackReader& reader);

// --- cmdtypes 14 and 19 from the client (sealed) ---

struct SessionRefFields {
  uint64_t sessionId = 0;
  std::string serverKey;
};
std::string writeSessionRefFields(const SessionRefFields& fields);
SessionRefFields readSessionRefFields(PackReader& reader);

}  // namespace udpcomm
}  // namespace kiv
