// decryptUnpack (and the init block opened with it) against a reading of the
// frame made here.
//
// Input: byte 0 chooses the key, the IV and the form of the rest.
//   bits 0-1: key of 16, 24 or 32 bytes, or (3) one of 20 bytes, refused;
//   bits 2-3: IV text: empty (the default), "abc", the channel IV of a seqId
//             (the init block's), or the 16-character data-channel text;
//   bit 4 set:   the rest is cipher bytes as stored or received;
//   bit 4 clear: the rest is the plaintext frame (u32 length, bytes,
//                padding), zero-padded and enciphered by the target, so that
//                the fuzzer controls the length prefix.
// decryptUnpack may throw PACK_LENGTH_ERROR, and a plain std::exception for
// the refused key, nothing else.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "kivnet/aes_cbc.h"
#include "kivnet/channel_iv.h"
#include "kivnet/control_bodies.h"
#include "kivnet/pack.h"
#include "kivnet/pack_cipher.h"

using fuzzkiv::be32At;

namespace {

constexpr uint32_t kInitSeqId = 40961;

std::string keyFor(uint8_t choice) {
  static const std::string material = fuzzkiv::sessionKey();
  static const size_t lengths[] = {16, 24, 32, 20};
  return material.substr(0, lengths[choice & 3]);
}

std::string ivTextFor(uint8_t choice) {
  switch ((choice >> 2) & 3) {
    case 0: return std::string();
    case 1: return "abc";
    case 2: return kiv::udpcomm::channelIv(kInitSeqId);
    default: return kiv::udpcomm::kDataChannelIvText;
  }
}

// 0 and the framed bytes, or the PACKRETCODE the reader must throw.
int expectedUnpack(const std::string& key, const std::string& cipherBytes, const std::string& ivText,
                   std::string& framed) {
  std::string plain = kiv::aesCbcDecrypt(key, cipherBytes, ivText);
  if (plain.size() < 4) return kiv::PACK_LENGTH_ERROR;
  size_t n = be32At(plain, 0);
  if (n > plain.size() - 4) return kiv::PACK_LENGTH_ERROR;
  framed = plain.substr(4, n);
  return 0;
}

template <typename F>
int unpackErrorOf(F&& f) {
  try {
    f();
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR);
    return code;
  }
  return 0;
}

// Fields of an opened init block survive being written and read again.
void checkInitBlock(const std::string& opened) {
  kiv::PackReader reader(opened);
  kiv::udpcomm::InitBlock block;
  if (unpackErrorOf([&] { block = kiv::udpcomm::readInitBlock(reader); }) != 0) return;
  std::string rewritten = kiv::udpcomm::writeInitBlock(block);
  kiv::PackReader again(rewritten);
  kiv::udpcomm::InitBlock back = kiv::udpcomm::readInitBlock(again);
  FUZZ_CHECK(back.serverKey == block.serverKey && back.sessionKey == block.sessionKey &&
             back.deviceKey == block.deviceKey && back.appName == block.appName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  uint8_t choice = input[0];
  std::string key = keyFor(choice);
  std::string ivText = ivTextFor(choice);
  std::string rest = fuzzkiv::bytesOf(input + 1, size - 1);

  if (!kiv::isAesKeyLength(key.size())) {
    FUZZ_CHECK(kiv::packEncrypt(key, rest, ivText).empty());
    try {
      kiv::decryptUnpack(key, rest, ivText);
    } catch (kiv::PACKRETCODE) {
      FUZZ_FAIL("a refused key must throw std::exception, not a pack error");
    } catch (const std::exception&) {
      return 0;
    }
    FUZZ_FAIL("a refused key was accepted");
  }

  kiv::AesCbcCipher cipher(key);
  kiv::CbcIv iv = kiv::cbcIvFromText(ivText);
  std::string cipherBytes = choice & 0x10 ? rest : fuzzkiv::encipherPadded(cipher, rest, iv);

  std::string expected;
  int want = expectedUnpack(key, cipherBytes, ivText, expected);
  std::string byKey, byCipher;
  FUZZ_CHECK(unpackErrorOf([&] { byKey = kiv::decryptUnpack(key, cipherBytes, ivText); }) == want);
  FUZZ_CHECK(unpackErrorOf([&] {
               byCipher = kiv::decryptUnpack(cipher, cipherBytes.data(), cipherBytes.size(), iv);
             }) == want);
  if (want != 0) return 0;
  FUZZ_CHECK(byKey == expected && byCipher == expected);

  std::string again = kiv::packEncrypt(key, expected, ivText);
  FUZZ_CHECK(again.size() == kiv::paddedToBlock(4 + expected.size()));
  FUZZ_CHECK(kiv::decryptUnpack(key, again, ivText) == expected);

  if (key.size() == 32 && ivText == kiv::udpcomm::channelIv(kInitSeqId)) {
    FUZZ_CHECK(kiv::udpcomm::openInitBlock(key, kInitSeqId, cipherBytes) == expected);
    checkInitBlock(expected);
  }
  return 0;
}
