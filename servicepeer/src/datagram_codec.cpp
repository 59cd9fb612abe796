#include "datagram_codec.h"

#include "kivnet/aes_cbc.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"

namespace servicepeer {

using namespace kiv;
using namespace kiv::udpcomm;

namespace {

// Data shorter than a channel byte and a u32 is refused by the client too.
constexpr size_t kMinData = 4;

}  // namespace

OuterResult openDatagramInPlace(std::string& datagram, size_t& offset, size_t& length) {
  if (datagram.size() < kAesBlockSize) return OuterResult::NotOurs;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&datagram[0]);
  try {
    if (!deShufPacketInPlace(bytes, datagram.size(), offset, length)) {
      // Refused after deciphering: the first block tells whether the record was ours.
      const uint32_t magic = loadBe32(bytes + 4);
      return magic == kOuterMagicCrc || magic == kOuterMagicNoCrc ? OuterResult::BadCrc : OuterResult::NotOurs;
    }
  } catch (PACKRETCODE) {
    return OuterResult::Truncated;
  }
  return length < kMinData ? OuterResult::Truncated : OuterResult::Ok;
}

std::string controlDatagram(const std::string& packet) {
  std::string buffer(kOuterHeadroom + 1, '\0');
  buffer += packet;
  shufPacketInPlace(buffer);
  return buffer;
}

}  // namespace servicepeer
