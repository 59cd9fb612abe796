// The TCP header's flag bits (byte 13 of the header) that the frame joiner and the segment
// splitter look at. Thread: constants only.
#pragma once

#include <cstdint>

namespace tap_offload {

constexpr uint8_t kTcpFin = 0x01;
constexpr uint8_t kTcpSyn = 0x02;
constexpr uint8_t kTcpRst = 0x04;
constexpr uint8_t kTcpPsh = 0x08;
constexpr uint8_t kTcpUrg = 0x20;
constexpr uint8_t kTcpCwr = 0x80;

// The largest IPv4 packet, and so the largest frame the adapter reads or writes.
constexpr size_t kMaxFrame = 65535;

}  // namespace tap_offload
