// The IVs of sealed control bodies (derived from the packet's seqId) and of
// data-channel payloads (a constant).
#pragma once

#include <cstdint>
#include <string>

#include "kivnet/aes_cbc.h"

namespace kiv {
namespace udpcomm {

extern const char kDataChannelIvText[];

// The seqId as signed 32-bit decimal text, doubled until it has 16 characters
// or more, cut to 16.
std::string channelIv(uint32_t seqId);
CbcIv channelCbcIv(uint32_t seqId);
const CbcIv& dataChannelCbcIv();

}  // namespace udpcomm
}  // namespace kiv
