// The segment of the reliable channels: an 18-byte little-endian header and
// its data. Several segments may follow one another in one datagram.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv {

constexpr size_t kRelSegmentHeaderSize = 18;

enum RelCommand : uint8_t {
  kRelCmdData = 1,
  kRelCmdAck = 2,
  kRelCmdWindowProbe = 3,  // asks for the peer's window
  kRelCmdWindowSize = 4,   // tells our window
  kRelCmdClose = 5,
};

struct RelSegment {
  uint32_t conv = 0;  // channel id of the connection
  uint8_t cmd = 0;
  uint8_t frg = 0;    // fragments of the message still to follow
  uint16_t wnd = 0;   // the sender's free receive window, in segments
  uint32_t sn = 0;
  uint32_t una = 0;   // every sn below it has arrived at the sender
  uint16_t len = 0;
  std::string data;
  // Sender side only, never on the wire.
  uint64_t ts = 0;  // ms of the last transmission (first: when queued)
  uint32_t fastack = 0;
  uint32_t xmit = 0;
};

// Segment numbers wrap at 2^32: they are ordered by their signed distance,
// which holds while the numbers compared lie within 2^31 of each other (the
// windows keep them far closer).
inline int32_t snDiff(uint32_t a, uint32_t b) { return int32_t(a - b); }

struct SnLess {
  bool operator()(uint32_t a, uint32_t b) const { return snDiff(a, b) < 0; }
};

// Reads the header fields (not the data). False when `bytes` is null or holds
// fewer than 18 + len bytes.
bool decodeSegmentHeader(const uint8_t* bytes, size_t size, RelSegment& segment);
// Writes the header with segment.len as it stands; returns the position after it.
uint8_t* encodeSegmentHeader(const RelSegment& segment, uint8_t* destination);

}  // namespace kiv
