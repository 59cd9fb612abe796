#include "frame_coalescer.h"

#include <cstring>

#include "inet_checksum.h"
#include "tcp_flags.h"

namespace tap_offload {
namespace {

constexpr size_t kMaxSegment = kMaxFrame;
// Flows the coalescer keeps open at once; a batch rarely carries more.
constexpr size_t kOpenFlows = 8;

device_write single(const frame_view& frame) {
  device_write write;
  write.head = frame;
  write.frames = 1;
  return write;
}

}  // namespace

// A TCP segment over IPv4 without IP options or fragmenting, with data, no flag that ends
// the joining early except PSH and FIN, and valid checksums.
bool FrameCoalescer::joinable(const frame_view& frame, size_t* ip_header, size_t* tcp_header) {
  const uint8_t* p = frame.data;
  if (frame.length < 40 || p[0] != 0x45 || p[9] != 6 || load16(p + 2) != frame.length) return false;
  if ((load16(p + 6) & 0x3FFF) != 0) return false;  // MF or an offset: a fragment
  const size_t tcp = static_cast<size_t>(p[32] >> 4) * 4;
  if (tcp < 20 || 20 + tcp >= frame.length) return false;
  if ((p[33] & (kTcpSyn | kTcpRst | kTcpUrg | kTcpCwr)) != 0) return false;
  if (checksum_fold(checksum_add(0, p, 20)) != 0xFFFF) return false;
  const uint32_t segment = static_cast<uint32_t>(frame.length - 20);
  uint8_t copy[60];
  memcpy(copy, p + 20, tcp);
  const uint16_t stored = load16(copy + 16);
  store16(copy + 16, 0);
  const uint64_t sum = checksum_add(checksum_add(pseudo_header_sum(p, 6, segment), copy, tcp), p + 20 + tcp,
                                    frame.length - 20 - tcp);
  // The stored form itself must be what the sum gives, or splitting would not give it back.
  if (checksum_finish(sum) != stored) return false;
  *ip_header = 20;
  *tcp_header = tcp;
  return true;
}

bool FrameCoalescer::follows(const open_unit& unit, const frame_view& frame, size_t tcp_header) {
  const uint8_t* a = unit.first;
  const uint8_t* l = unit.last;
  const uint8_t* b = frame.data;
  const size_t payload = frame.length - 20 - tcp_header;
  if (unit.closed || tcp_header != unit.tcp_header || unit.last_payload != unit.mss || payload > unit.mss) return false;
  if (unit.bytes + payload > kMaxSegment) return false;
  // Same flow: addresses and ports.
  if (memcmp(a + 12, b + 12, 8) != 0 || memcmp(a + 20, b + 20, 4) != 0) return false;
  // The IP headers alike but for length, id and checksum; ids counting up by one.
  if (a[1] != b[1] || a[8] != b[8] || load16(a + 6) != load16(b + 6)) return false;
  if (load16(b + 4) != static_cast<uint16_t>(load16(l + 4) + 1)) return false;
  // In sequence, the same acknowledgement, window, options and flags (PSH and FIN aside).
  if (load32(b + 24) != load32(l + 24) + static_cast<uint32_t>(unit.last_payload)) return false;
  if (memcmp(a + 28, b + 28, 4) != 0 || memcmp(a + 34, b + 34, 2) != 0) return false;
  // Byte 32 whole (header length, reserved bits, AE): the joined head carries the first's.
  if (a[32] != b[32] || ((a[33] ^ b[33]) & static_cast<uint8_t>(~(kTcpPsh | kTcpFin))) != 0) return false;
  if (memcmp(a + 40, b + 40, tcp_header - 20) != 0) return false;
  return true;
}

void FrameCoalescer::finish(const open_unit& unit, device_write* write) {
  if (write->frames == 1) return;  // stays the frame as it came
  write->joined_head.assign(write->head.data, write->head.data + unit.ip_header + unit.tcp_header + unit.mss);
  write->head = {write->joined_head.data(), write->joined_head.size()};
  uint8_t* ip = write->joined_head.data();
  uint8_t* tcp = ip + unit.ip_header;
  store16(ip + 2, static_cast<uint16_t>(unit.bytes));
  store16(ip + 10, 0);
  store16(ip + 10, checksum_finish(checksum_add(0, ip, unit.ip_header)));
  tcp[13] = static_cast<uint8_t>(tcp[13] | (unit.last[33] & (kTcpPsh | kTcpFin)));
  // The kernel completes the checksum of each segment from the pseudo-header's sum.
  store16(tcp + 16, checksum_fold(pseudo_header_sum(ip, 6, static_cast<uint32_t>(unit.bytes - unit.ip_header))));
  write->header.flags = kNeedsChecksum;
  write->header.gso_type = kGsoTcpV4;
  write->header.header_length = static_cast<uint16_t>(unit.ip_header + unit.tcp_header);
  write->header.gso_size = static_cast<uint16_t>(unit.mss);
  write->header.checksum_start = static_cast<uint16_t>(unit.ip_header);
  write->header.checksum_offset = 16;
}

void FrameCoalescer::closeFlowsOf(const frame_view& frame, std::vector<device_write>* out) {
  if (frame.length < 20 || (frame.data[0] >> 4) != 4) return;
  for (size_t i = 0; i < open_.size();) {
    if (memcmp(open_[i].first + 12, frame.data + 12, 8) == 0) {
      finish(open_[i], &(*out)[open_[i].write]);
      open_.erase(open_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

void FrameCoalescer::coalesce(const std::vector<frame_view>& frames, std::vector<device_write>* out) {
  out->clear();
  open_.clear();
  for (const frame_view& frame : frames) {
    size_t ip_header = 0;
    size_t tcp_header = 0;
    if (!joinable(frame, &ip_header, &tcp_header)) {
      // A write of the frame's flow still open would otherwise take later frames of that flow
      // ahead of this one: it is closed first (by addresses alone, which may close more).
      closeFlowsOf(frame, out);
      out->push_back(single(frame));
      continue;
    }
    open_unit* flow = nullptr;
    for (open_unit& unit : open_) {
      if (memcmp(unit.first + 12, frame.data + 12, 12) == 0) flow = &unit;
    }
    const size_t payload = frame.length - ip_header - tcp_header;
    if (flow != nullptr && follows(*flow, frame, tcp_header)) {
      device_write& write = (*out)[flow->write];
      write.payloads.push_back({frame.data + ip_header + tcp_header, payload});
      ++write.frames;
      flow->last = frame.data;
      flow->last_payload = payload;
      flow->bytes += payload;
      flow->closed = (frame.data[33] & (kTcpPsh | kTcpFin)) != 0;
      continue;
    }
    // This frame starts the flow's next write; the one before it is complete.
    if (flow == nullptr) {
      if (open_.size() == kOpenFlows) {
        finish(open_.front(), &(*out)[open_.front().write]);
        open_.erase(open_.begin());
      }
      open_.push_back({});
      flow = &open_.back();
    } else {
      finish(*flow, &(*out)[flow->write]);
    }
    out->push_back(single(frame));
    *flow = {out->size() - 1, frame.data, frame.data, ip_header, tcp_header, payload, payload, frame.length,
             (frame.data[33] & (kTcpPsh | kTcpFin)) != 0};
  }
  for (const open_unit& unit : open_) finish(unit, &(*out)[unit.write]);
}

}  // namespace tap_offload
