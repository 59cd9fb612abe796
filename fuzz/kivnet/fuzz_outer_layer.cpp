// The outer layer's readers, DeShufPacket and deShufPacketInPlace, against a
// reading of the record made here from its layout.
//
// Input: byte 0 chooses the form of the rest.
//   bit 7 set:   the rest is a datagram as received.
//   bit 7 clear: the rest is a plaintext record; it is zero-padded to whole
//                blocks, enciphered under the outer key and IV and followed by
//                (byte 0 & 15) tail bytes, so that the fuzzer reaches the
//                magic, length and CRC checks behind the cipher.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "fuzz_check.h"
#include "kivnet/aes_cbc.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"

using namespace kiv::udpcomm;
using fuzzkiv::be32At;
using fuzzkiv::bytePtr;

namespace {

enum class Outcome { kInvalid, kValid, kLengthError };

// What the reader must make of `datagram`, worked out from the deciphered
// record with other code than the reader's (the string cipher function and
// zlib's CRC).
Outcome expectedOutcome(const std::string& datagram, std::string& data) {
  if (datagram.size() < 16) return Outcome::kInvalid;
  std::string plain = kiv::aesCbcDecrypt(kOuterLayerKey, datagram, kOuterLayerIv);
  uint32_t magic = be32At(plain, 4);
  if (magic != kOuterMagicCrc && magic != kOuterMagicNoCrc) return Outcome::kInvalid;
  size_t n = be32At(plain, 8);
  if (n > plain.size() - 12) return Outcome::kLengthError;
  data = plain.substr(12, n);
  if (magic == kOuterMagicNoCrc) return Outcome::kValid;
  if (plain.size() - 12 - n < 4) return Outcome::kLengthError;
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(n)));
  return be32At(plain, 12 + n) == crc ? Outcome::kValid : Outcome::kInvalid;
}

Outcome runDeShuf(const std::string& datagram, std::string& data) {
  try {
    data = DeShufPacket(datagram);
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR);
    return Outcome::kLengthError;
  }
  return Outcome::kValid;
}

Outcome runInPlace(const std::string& datagram, std::string& data) {
  std::string work(datagram);
  size_t offset = 0, length = 0;
  bool valid = false;
  try {
    valid = !work.empty() && deShufPacketInPlace(bytePtr(work), work.size(), offset, length);
  } catch (kiv::PACKRETCODE code) {
    FUZZ_CHECK(code == kiv::PACK_LENGTH_ERROR);
    return Outcome::kLengthError;
  }
  if (!valid) return Outcome::kInvalid;
  FUZZ_CHECK(offset == kOuterHeadroom);
  FUZZ_CHECK(length <= work.size() - offset);
  data = work.substr(offset, length);
  return Outcome::kValid;
}

// A valid record's data sealed again by both writers reads back unchanged.
void checkRewrite(const std::string& data) {
  std::string datagram = ShufPacket(data);
  size_t record = 16 + data.size() + (16 - data.size() % 16);
  FUZZ_CHECK(datagram.size() >= record && datagram.size() < record + 16);
  std::string back;
  FUZZ_CHECK(runDeShuf(datagram, back) == Outcome::kValid && back == data);

  std::string buffer(kOuterHeadroom, '\x5a');
  buffer += data;
  shufPacketInPlace(buffer);
  FUZZ_CHECK(runInPlace(buffer, back) == Outcome::kValid && back == data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size == 0) return 0;
  uint8_t form = input[0];
  std::string rest = fuzzkiv::bytesOf(input + 1, size - 1);
  std::string datagram;
  if (form & 0x80) {
    datagram = rest;
  } else {
    static kiv::AesCbcCipher outer(kOuterLayerKey);
    static const kiv::CbcIv iv = kiv::cbcIvFromText(kOuterLayerIv);
    datagram = fuzzkiv::encipherPadded(outer, rest, iv);
    datagram.append(form & 15, '\x07');
  }

  std::string expected;
  Outcome want = expectedOutcome(datagram, expected);

  std::string copied;
  Outcome gotCopied = runDeShuf(datagram, copied);
  std::string inPlace;
  Outcome gotInPlace = runInPlace(datagram, inPlace);

  if (want == Outcome::kLengthError) {
    FUZZ_CHECK(gotCopied == Outcome::kLengthError);
    FUZZ_CHECK(gotInPlace == Outcome::kLengthError);
    return 0;
  }
  // DeShufPacket reports an invalid record as an empty result.
  FUZZ_CHECK(gotCopied == Outcome::kValid);
  if (want == Outcome::kInvalid) {
    FUZZ_CHECK(copied.empty());
    FUZZ_CHECK(gotInPlace == Outcome::kInvalid);
    return 0;
  }
  FUZZ_CHECK(copied == expected);
  FUZZ_CHECK(gotInPlace == Outcome::kValid && inPlace == expected);
  checkRewrite(expected);
  return 0;
}
