// A control packet as the receive path meets it: the header, the seal of the
// body and the body parser of the header's command type.
//
// Input: byte 0 chooses the form, then the 16 header bytes, then the body.
//   bit 0 set:   the body is taken as received (ciphertext for sealed types).
//   bit 0 clear: the body of a sealed type is its plaintext fields; the target
//                seals them under the session key and the header's seqId
//                first, so that the fuzzer reaches the field parsers.
// Readers may throw PACK_LENGTH_ERROR only, decompressing a payload
// KivException only. Every value parsed is written again and must give back
// exactly the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_bodies.h"
#include "kivnet/control_seal.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/pack.h"
#include "kivnet/packet_header.h"

using namespace kiv::udpcomm;
using fuzzkiv::bytePtr;

namespace {

kiv::AesCbcCipher& sessionCipher() {
  static kiv::AesCbcCipher cipher(fuzzkiv::sessionKey());
  return cipher;
}

// The bytes a reader consumed so far.
std::string consumed(const std::string& fields, const kiv::PackReader& reader) {
  return fields.substr(0, reader.position());
}

bool sameInitBlock(const InitBlock& a, const InitBlock& b) {
  return a.serverKey == b.serverKey && a.sessionKey == b.sessionKey && a.deviceKey == b.deviceKey &&
         a.appName == b.appName;
}

void checkMethodBody(const std::string& bytes) {
  kiv::PackReader reader(bytes);
  MethodBody body = readMethodBody(reader);
  FUZZ_CHECK(writeMethodBody(body) == consumed(bytes, reader));
}

// Runs `f` and lets only a PACK_LENGTH_ERROR through as "does not parse".
template <typename F>
bool parses(F&& f) {
  try {
    f();
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR);
    return false;
  }
  return true;
}

// A compressed payload of a call, response, reason or notification.
void checkCompressed(const std::string& payload, bool isNotification) {
  std::string plain;
  bool ok = tryDecompressPayload(payload.data(), payload.size(), plain);
  std::string thrown;
  try {
    thrown = decompressPayload(payload);
    FUZZ_CHECK(ok && thrown == plain);
  } catch (const KivException&) {
    FUZZ_CHECK(!ok);
  }
  if (ok && isNotification) parses([&] { checkMethodBody(plain); });
}

void checkPayloadFields(uint8_t cmd, const std::string& fields) {
  bool last = cmdtype::isLastFragment(cmd);
  kiv::PackReader reader(fields);
  PayloadFields parsed;
  if (!parses([&] { parsed = readPayloadFields(reader, last); })) return;
  FUZZ_CHECK(writePayloadFields(parsed, last) == consumed(fields, reader));
  switch (cmd) {
    case cmdtype::kRequest:
    case cmdtype::kOneWay:
      // A call body from a client, or a compressed notification from a server.
      parses([&] { checkMethodBody(parsed.payload); });
      checkCompressed(parsed.payload, cmd == cmdtype::kOneWay);
      break;
    case cmdtype::kResponse:
    case cmdtype::kFinalResponse:
      checkCompressed(parsed.payload, false);
      break;
    default:
      break;
  }
}

void checkFields(uint8_t cmd, uint32_t seqId, const std::string& fields) {
  kiv::PackReader reader(fields);
  switch (cmd) {
    case cmdtype::kSessionInit: {
      InitPacketBody body;
      if (parses([&] { body = readInitPacketBody(reader); }))
        FUZZ_CHECK(writeInitPacketBody(body) == consumed(fields, reader));
      // The same bytes read as an opened init block; its two leading words
      // and two trailing strings are not kept, so only the kept fields must
      // survive a rewrite.
      kiv::PackReader blockReader(fields);
      InitBlock block;
      if (parses([&] { block = readInitBlock(blockReader); })) {
        std::string rewritten = writeInitBlock(block);
        kiv::PackReader again(rewritten);
        FUZZ_CHECK(sameInitBlock(readInitBlock(again), block));
        FUZZ_CHECK(again.remaining() == 0);
      }
      break;
    }
    case cmdtype::kInitAnswer: {
      InitAnswerFields answer;
      if (parses([&] { answer = readInitAnswerFields(reader); }))
        FUZZ_CHECK(writeInitAnswerFields(answer) == consumed(fields, reader));
      break;
    }
    case cmdtype::kSessionFailed: {
      std::string key;
      if (parses([&] { key = readSessionFailedBody(reader); }))
        FUZZ_CHECK(writeSessionFailedBody(key) == consumed(fields, reader));
      break;
    }
    case cmdtype::kServerKeyChanged: {
      KeyChangedBody body;
      if (!parses([&] { body = readKeyChangedBody(reader); })) break;
      FUZZ_CHECK(writeKeyChangedBody(body) == consumed(fields, reader));
      std::string proof = openKeyChangeProof(sessionCipher(), seqId, body.sealedProof);
      FUZZ_CHECK(proof.size() == body.sealedProof.size() / 16 * 16);
      if (!proof.empty() && body.sealedProof.size() % 16 == 0)
        FUZZ_CHECK(sealKeyChangeProof(sessionCipher(), seqId, proof) == body.sealedProof);
      break;
    }
    case cmdtype::kAck: {
      std::vector<AckRange> ranges;
      if (parses([&] { ranges = readAckFields(reader); }))
        FUZZ_CHECK(writeAckFields(ranges) == consumed(fields, reader));
      break;
    }
    case cmdtype::kAddressChange:
    case cmdtype::kSessionClose: {
      SessionRefFields ref;
      if (parses([&] { ref = readSessionRefFields(reader); }))
        FUZZ_CHECK(writeSessionRefFields(ref) == consumed(fields, reader));
      break;
    }
    case cmdtype::kFailure: {
      PayloadFields failure;
      bool complete = false;
      if (!parses([&] { complete = readFailureFields(reader, failure); })) {
        FUZZ_CHECK(fields.size() < 8);
        break;
      }
      // Refused without an exception exactly when the reason runs past the end.
      FUZZ_CHECK(complete == (fuzzkiv::be32At(fields, 4) <= fields.size() - 8));
      if (!complete) break;
      FUZZ_CHECK(writePayloadFields(failure, false) == consumed(fields, reader));
      checkCompressed(failure.payload, false);
      break;
    }
    case cmdtype::kRequest:
    case cmdtype::kOneWay:
    case cmdtype::kResponse:
    case cmdtype::kFinalResponse:
    case cmdtype::kRequestFragment:
    case cmdtype::kRequestLastFragment:
    case cmdtype::kOneWayFragment:
    case cmdtype::kOneWayLastFragment:
    case cmdtype::kResponseFragment:
    case cmdtype::kResponseLastFragment:
    case cmdtype::kFailureFragment:
    case cmdtype::kFailureLastFragment:
    case cmdtype::kFinalResponseFragment:
    case cmdtype::kFinalResponseLastFragment:
      checkPayloadFields(cmd, fields);
      break;
    default:
      break;
  }
}

// The fields of a sealed body taken as received, or nothing when the seal is
// refused.
bool unsealReceived(const UdpPacketHeader& header, const std::string& body, std::string& fields) {
  uint32_t decoded = 0;
  bool matched = false;
  try {
    matched = unsealBody(fuzzkiv::sessionKey(), header.seqId, body.data(), body.size(), fields, decoded);
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR && body.size() < 16);
    return false;
  }
  FUZZ_CHECK(body.size() >= 16);
  FUZZ_CHECK(matched == (decoded == header.seqId));
  if (matched) FUZZ_CHECK(fields.size() == body.size() / 16 * 16 - 4);
  return matched;
}

// Seals the fuzzer's fields the way a sender does and opens them again: they
// come back followed by zero padding only.
std::string sealAndUnseal(const UdpPacketHeader& header, const std::string& packetHead, const std::string& plain) {
  std::string sealed = sealBody(fuzzkiv::sessionKey(), header.seqId, plain);
  FUZZ_CHECK(sealed.size() == kiv::paddedToBlock(4 + plain.size()));
  FUZZ_CHECK(sealedControlPacket(sessionCipher(), header, plain) == packetHead + sealed);
  std::string fields;
  uint32_t decoded = 0;
  FUZZ_CHECK(unsealBody(sessionCipher(), header.seqId, sealed.data(), sealed.size(), fields, decoded));
  FUZZ_CHECK(decoded == header.seqId);
  FUZZ_CHECK(fields.compare(0, plain.size(), plain) == 0);
  FUZZ_CHECK(fields.find_first_not_of('\0', plain.size()) == std::string::npos);
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  bool asReceived = input[0] & 1;
  std::string packet = fuzzkiv::bytesOf(input + 1, size - 1);

  kiv::PackReader reader(packet);
  UdpPacketHeader header;
  try {
    header = UdpPacketHeader::read(reader);
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR && packet.size() < UdpPacketHeader::kSize);
    return 0;
  }
  FUZZ_CHECK(reader.position() == UdpPacketHeader::kSize);
  std::string head;
  kiv::PackWriter writer(head);
  UdpPacketHeader::write(writer, header);
  FUZZ_CHECK(head == packet.substr(0, UdpPacketHeader::kSize));

  std::string body = packet.substr(UdpPacketHeader::kSize);
  FUZZ_CHECK(plainControlPacket(header, body) == packet);
  if (!cmdtype::isSealedOnReceipt(header.cmdType)) {
    checkFields(header.cmdType, header.seqId, body);
    return 0;
  }
  std::string fields;
  if (asReceived) {
    if (!unsealReceived(header, body, fields)) return 0;
  } else {
    fields = sealAndUnseal(header, head, body);
  }
  checkFields(header.cmdType, header.seqId, fields);
  return 0;
}
