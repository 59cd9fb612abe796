// The data-channel payload openers against a reading of the frame made here,
// and every packet they open sealed again into a whole datagram and opened
// through the outer layer.
//
// Input: byte 0 chooses the direction and the form of the rest; byte 1 is
// the channel used for the rewrite.
//   bit 0 set:   a client's payload (u64 sessionId before the seal);
//   bit 0 clear: a server's payload.
//   bit 1 set:   the rest is the payload as received;
//   bit 1 clear: the sealed part of the rest is plaintext (u32 L, L framed
//                bytes, padding), which the target enciphers under the session
//                key and the data-channel IV, so that the fuzzer reaches the
//                framing and the decompression.
// Openers may throw PACK_LENGTH_ERROR and KivException, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "kivnet/aes_cbc.h"
#include "kivnet/channel_frame.h"
#include "kivnet/channel_iv.h"
#include "kivnet/compression.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"

using namespace kiv::udpcomm;
using fuzzkiv::be32At;
using fuzzkiv::be64At;
using fuzzkiv::bytePtr;

namespace {

enum class Outcome { kOpened, kLengthError, kCorrupt };

struct Opened {
  uint64_t outerSessionId = 0;
  uint64_t innerSessionId = 0;
  std::string packet;
};

kiv::AesCbcCipher& sessionCipher() {
  static kiv::AesCbcCipher cipher(fuzzkiv::sessionKey());
  return cipher;
}

// What opening `payload` must give, read with the string cipher function and
// tryDecompressPayload from the layout.
Outcome expectedOpen(bool fromClient, const std::string& payload, Opened& out) {
  size_t sealStart = 0;
  if (fromClient) {
    if (payload.size() < 8) return Outcome::kLengthError;
    out.outerSessionId = be64At(payload, 0);
    sealStart = 8;
  }
  std::string plain = kiv::aesCbcDecrypt(fuzzkiv::sessionKey(), payload.substr(sealStart), kDataChannelIvText);
  if (plain.size() < 4) return Outcome::kLengthError;
  size_t framed = be32At(plain, 0);
  if (framed > plain.size() - 4) return Outcome::kLengthError;
  size_t skip = 0;
  if (fromClient) {
    if (framed < 9) return Outcome::kLengthError;
    out.innerSessionId = be64At(plain, 5);
    skip = 9;
  }
  const char* compressed = plain.data() + 4 + skip;
  // Nothing larger than the largest packet a channel carries is opened.
  return tryDecompressPayload(compressed, framed - skip, out.packet) && out.packet.size() <= kMaxChannelPayload
             ? Outcome::kOpened
             : Outcome::kCorrupt;
}

Outcome open(bool fromClient, std::string payload, Opened& out) {
  try {
    if (fromClient)
      openClientChannelPayload(sessionCipher(), bytePtr(payload), payload.size(), out.outerSessionId,
                               out.innerSessionId, out.packet);
    else
      openServerChannelPayload(sessionCipher(), bytePtr(payload), payload.size(), out.packet);
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR);
    return Outcome::kLengthError;
  } catch (const KivException&) {
    return Outcome::kCorrupt;
  }
  return Outcome::kOpened;
}

// The packet sealed by the sender's path and opened by the receiver's, outer
// layer included.
void checkResealed(bool fromClient, uint8_t channel, const Opened& opened) {
  const std::string& packet = opened.packet;
  std::string datagram =
      fromClient ? sealClientChannelDatagram(sessionCipher(), channel, opened.innerSessionId, packet.data(),
                                             packet.size())
                 : sealServerChannelDatagram(sessionCipher(), channel, packet.data(), packet.size());
  std::string data = DeShufPacket(datagram);
  FUZZ_CHECK(!data.empty() && uint8_t(data[0]) == channel);
  Opened back;
  FUZZ_CHECK(open(fromClient, data.substr(1), back) == Outcome::kOpened);
  FUZZ_CHECK(back.packet == packet);
  if (fromClient)
    FUZZ_CHECK(back.outerSessionId == opened.innerSessionId && back.innerSessionId == opened.innerSessionId);

  // Appending after bytes already in the buffer leaves them alone.
  std::string appended("head");
  if (fromClient)
    appendClientChannelPayload(sessionCipher(), opened.innerSessionId, packet.data(), packet.size(), appended);
  else
    appendServerChannelPayload(sessionCipher(), packet.data(), packet.size(), appended);
  FUZZ_CHECK(appended.compare(0, 4, "head") == 0);
  FUZZ_CHECK(appended.substr(4) == data.substr(1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) return 0;
  bool fromClient = input[0] & 1;
  bool asReceived = input[0] & 2;
  uint8_t channel = input[1];
  std::string rest = fuzzkiv::bytesOf(input + 2, size - 2);

  std::string payload = rest;
  if (!asReceived) {
    size_t sealStart = fromClient ? (rest.size() < 8 ? rest.size() : 8) : 0;
    payload = rest.substr(0, sealStart) +
              fuzzkiv::encipherPadded(sessionCipher(), rest.substr(sealStart), dataChannelCbcIv());
  }

  Opened expected;
  Outcome want = expectedOpen(fromClient, payload, expected);
  Opened got;
  FUZZ_CHECK(open(fromClient, payload, got) == want);
  if (want != Outcome::kOpened) return 0;
  FUZZ_CHECK(got.packet == expected.packet);
  if (fromClient) {
    FUZZ_CHECK(got.outerSessionId == expected.outerSessionId);
    FUZZ_CHECK(got.innerSessionId == expected.innerSessionId);
  }
  checkResealed(fromClient, channel, got);
  return 0;
}
