// What the device's reads deliver when the kernel hands over large segments: the frames a
// TAP adapter would have given, one IPv4 packet of at most one segment each, with the headers
// and checksums the kernel's own segmentation gives them. A packet that needs no splitting
// comes out as it came, with its checksum completed where the kernel left that to us.
#pragma once

#include <cstddef>
#include <cstdint>

#include "virtio_header.h"

namespace tap_offload {

class SegmentSplitter {
 public:
  // Takes the packet the kernel handed over (it must stay valid while frames are taken) and
  // the header in front of it. False when the packet cannot be split (the kernel never sends
  // such a packet): it is then delivered as one frame, except a segment whose frames would
  // be larger than an IPv4 packet, which gives no frame at all (empty() is true).
  bool load(const virtio_header& header, uint8_t* packet, size_t length);
  bool empty() const { return next_ == count_; }
  size_t remaining() const { return count_ - next_; }
  // Builds the next frame into out; returns its length, or the bytes that fit when out is
  // shorter (the rest of that frame is lost, as a short read of a datagram loses it).
  size_t take(uint8_t* out, size_t capacity);
  void clear() { next_ = count_ = 0; }

 private:
  size_t build(size_t index, uint8_t* out, size_t capacity) const;
  // Frame `index` into out, which holds header_ + payload bytes (at most kMaxFrame).
  void writeSegment(size_t index, size_t offset, size_t payload, uint8_t* out) const;

  uint8_t* packet_ = nullptr;
  size_t length_ = 0;
  size_t header_ = 0;   // IPv4 + TCP header bytes of a segmented packet
  size_t ip_header_ = 0;
  size_t mss_ = 0;
  size_t count_ = 0;
  size_t next_ = 0;
  bool segmented_ = false;
};

// Completes a checksum the kernel left partial: the 16 bits at start + offset hold the
// pseudo-header's sum, and the sum over everything from start on is the checksum.
bool complete_checksum(uint8_t* packet, size_t length, size_t start, size_t offset);

}  // namespace tap_offload
