/*
 * Turns one packet and its virtio-net header into the IPv4 frames it stands for. load checks the
 * header and either completes a checksum in place or works out the split; take then builds one
 * frame per call from the loaded packet. Only the pointer is kept, so the packet must stay valid
 * and unchanged until the last take.
 */
#include "segment_splitter.h"

#include <algorithm>
#include <cstring>

#include "inet_checksum.h"
#include "tcp_flags.h"

namespace tap_offload {

// The field at `offset` is summed with the rest, so the pseudo-header sum already stored there
// counts in the result.
bool complete_checksum(uint8_t* packet, size_t length, size_t start, size_t offset) {
  // start is tested first, so length - start cannot wrap.
  if (start > length || offset + 2 > length - start) return false;
  uint16_t sum = checksum_finish(checksum_add(0, packet + start, length - start));
  // A sum of zero is sent as all ones, as the kernel does when it completes one itself.
  if (sum == 0) sum = 0xFFFF;
  store16(packet + start + offset, sum);
  return true;
}

bool SegmentSplitter::load(const virtio_header& header, uint8_t* packet, size_t length) {
  packet_ = packet;
  length_ = length;
  next_ = 0;
  count_ = 1;
  segmented_ = false;
  const uint8_t type = header.gso_type & static_cast<uint8_t>(~kGsoEcn);
  if (type == kGsoNone) {
    if ((header.flags & kNeedsChecksum) == 0) return true;
    return complete_checksum(packet, length, header.checksum_start, header.checksum_offset);
  }
  if (type != kGsoTcpV4 || length < 40 || (packet[0] >> 4) != 4 || packet[9] != 6) return false;
  ip_header_ = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (ip_header_ < 20 || ip_header_ + 20 > length) return false;
  const size_t tcp_header = static_cast<size_t>(packet[ip_header_ + 12] >> 4) * 4;
  header_ = ip_header_ + tcp_header;
  mss_ = header.gso_size;
  if (tcp_header < 20 || header_ > length || mss_ == 0) return false;
  const size_t payload = length - header_;
  // Every frame must fit an IPv4 packet, or no frame buffer could take it.
  if (header_ + std::min(mss_, payload) > kMaxFrame) {
    count_ = 0;
    return false;
  }
  // Rounded up: 3000 bytes at an mss_ of 1400 give 3 frames, of 1400, 1400 and 200. A segment with
  // no payload still gives one, its headers alone.
  count_ = std::max<size_t>(1, (payload + mss_ - 1) / mss_);
  segmented_ = true;
  return true;
}

size_t SegmentSplitter::take(uint8_t* out, size_t capacity) {
  if (empty()) return 0;
  // The index moves on even when the buffer cut the frame short, so the rest of that frame is not
  // given again.
  return build(next_++, out, capacity);
}

size_t SegmentSplitter::build(size_t index, uint8_t* out, size_t capacity) const {
  if (!segmented_) {
    const size_t n = std::min(length_, capacity);
    memcpy(out, packet_, n);
    return n;
  }
  const size_t offset = index * mss_;
  const size_t payload = std::min(mss_, length_ - header_ - offset);
  const size_t total = header_ + payload;
  if (capacity < total) {
    // Too short a buffer takes what fits of the frame, as a short read of a packet does.
    uint8_t frame[kMaxFrame];
    writeSegment(index, offset, payload, frame);
    memcpy(out, frame, capacity);
    return capacity;
  }
  writeSegment(index, offset, payload, out);
  return total;
}

void SegmentSplitter::writeSegment(size_t index, size_t offset, size_t payload, uint8_t* out) const {
  const size_t total = header_ + payload;
  memcpy(out, packet_, header_);
  memcpy(out + header_, packet_ + header_ + offset, payload);

  uint8_t* ip = out;
  store16(ip + 2, static_cast<uint16_t>(total));
  // Ids count up from the packet's own and wrap at 16 bits: 65535 is followed by 0.
  store16(ip + 4, static_cast<uint16_t>(load16(packet_ + 4) + index));
  store16(ip + 10, 0);
  store16(ip + 10, checksum_finish(checksum_add(0, ip, ip_header_)));

  uint8_t* tcp = out + ip_header_;
  store32(tcp + 4, load32(packet_ + ip_header_ + 4) + static_cast<uint32_t>(offset));
  // FIN and PSH belong after the last byte of data, so only the last frame keeps them; CWR stays
  // on the first alone.
  if (index + 1 < count_) tcp[13] &= static_cast<uint8_t>(~(kTcpFin | kTcpPsh));
  if (index > 0) tcp[13] &= static_cast<uint8_t>(~kTcpCwr);
  store16(tcp + 16, 0);
  const uint32_t segment = static_cast<uint32_t>(total - ip_header_);
  store16(tcp + 16, checksum_finish(checksum_add(pseudo_header_sum(ip, 6, segment), tcp, segment)));
}

}  // namespace tap_offload
