#include "datagram_codec.h"

#include <cstring>

#include "kivnet/aes_cbc.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"

namespace servicepeer {

using namespace kiv;
using namespace kiv::udpcomm;

namespace {

// Data shorter than a channel byte and a u32 is refused by the client too.
constexpr size_t kMinData = 4;

bool carriesOurMagic(const std::string& datagram) {
  static thread_local AesCbcCipher cipher(kOuterLayerKey);
  static const CbcIv iv = cbcIvFromText(kOuterLayerIv);
  uint8_t block[kAesBlockSize];
  cipher.decrypt(reinterpret_cast<const uint8_t*>(datagram.data()), block, kAesBlockSize, iv);
  uint32_t magic = loadBe32(block + 4);
  return magic == kOuterMagicCrc || magic == kOuterMagicNoCrc;
}

}  // namespace

OuterResult openDatagram(const std::string& datagram, std::string& data) {
  if (datagram.size() < kAesBlockSize) return OuterResult::NotOurs;
  // Deciphered in `data` itself, so that a caller that gave it room makes no
  // allocation here.
  data.assign(datagram);
  size_t offset = 0, length = 0;
  try {
    if (!deShufPacketInPlace(reinterpret_cast<uint8_t*>(&data[0]), data.size(), offset, length))
      return carriesOurMagic(datagram) ? OuterResult::BadCrc : OuterResult::NotOurs;
  } catch (PACKRETCODE) {
    return OuterResult::Truncated;
  }
  if (length < kMinData) return OuterResult::Truncated;
  data.resize(offset + length);
  data.erase(0, offset);
  return OuterResult::Ok;
}

std::string controlDatagram(const std::string& packet) {
  std::string buffer(kOuterHeadroom + 1, '\0');
  buffer += packet;
  shufPacketInPlace(buffer);
  return buffer;
}

}  // namespace servicepeer
