/*
 * Turns a sequence number into a 16-character text IV by repeating its signed decimal digits, and
 * keeps one fixed IV for the data channels.
 */
#include "kivnet/channel_iv.h"

#include <cstdio>

namespace kiv {
namespace udpcomm {

const char kDataChannelIvText[] = "7531864209753186";

std::string channelIv(uint32_t seqId) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", int32_t(seqId));
  std::string text(digits, size_t(n));
  // 123 doubles to 6, 12, then 24 characters and is cut to 1231231231231231.
  do {
    text += text;
  } while (text.size() < 16);
  text.resize(16);
  return text;
}

CbcIv channelCbcIv(uint32_t seqId) { return cbcIvFromText(channelIv(seqId)); }

const CbcIv& dataChannelCbcIv() {
  static const CbcIv iv = cbcIvFromText(kDataChannelIvText, 16);
  return iv;
}

}  // namespace udpcomm
}  // namespace kiv
