/*
 * Converts segment headers between RelSegment and their 18-byte little-endian form; the payload is
 * left to the caller.
 */
#include "kivnet/rel_segment.h"

#include "little_endian.h"

namespace kiv {

bool decodeSegmentHeader(const uint8_t* bytes, size_t size, RelSegment& segment) {
  if (!bytes || size < kRelSegmentHeaderSize) return false;
  uint16_t len = le::read16(bytes + 16);
  // Rejects a length beyond the bytes at hand, which lets callers copy the payload without another
  // check. The segment is still unmodified at this point.
  if (size - kRelSegmentHeaderSize < len) return false;
  segment.conv = le::read32(bytes);
  segment.cmd = bytes[4];
  segment.frg = bytes[5];
  segment.wnd = le::read16(bytes + 6);
  segment.sn = le::read32(bytes + 8);
  segment.una = le::read32(bytes + 12);
  segment.len = len;
  return true;
}

uint8_t* encodeSegmentHeader(const RelSegment& segment, uint8_t* destination) {
  uint8_t* p = le::write32(destination, segment.conv);
  *p++ = segment.cmd;
  *p++ = segment.frg;
  p = le::write16(p, segment.wnd);
  p = le::write32(p, segment.sn);
  p = le::write32(p, segment.una);
  return le::write16(p, segment.len);
}

}  // namespace kiv
