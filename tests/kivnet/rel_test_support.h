// What the reliable-channel tests share: a clock they drive, a reader of the
// datagrams a connection sends, and access to a connection's numbering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kivnet/rel_connection.h"
#include "kivnet/rel_segment.h"

namespace kiv {

// Reaches straight into a connection's send_, receive_ and rtt_ members, so a renamed field there
// breaks the build here instead of silently changing what a test reads.
class RelConnectionInspector {
 public:
  // Both ends of a pair start their numbering at `sn` (to cross the wrap).
  static void startNumberingAt(RelConnection& sender, RelConnection& receiver, uint32_t sn) {
    // Setting sndNxt_ and sndUna_ to the same number leaves nothing in flight, so call this before
    // any data is sent. Starting at 0xFFFFFFFE, two steps bring the 32-bit number round to 0. Only
    // the sender-to-receiver direction changes; traffic the other way keeps its numbering.
    sender.send_.sndNxt_ = sender.send_.sndUna_ = sn;
    receiver.receive_.rcvNxt_ = sn;
  }
  static uint32_t rcvNxt(const RelConnection& c) { return c.receive_.next(); }
  static uint32_t rmtWnd(const RelConnection& c) { return c.send_.remoteWindow(); }
  static int32_t rxRto(const RelConnection& c) { return c.rtt_.rto(); }
  static bool dead(const RelConnection& c) { return c.send_.dead(); }
  static size_t rcvBufSize(const RelConnection& c) { return c.receive_.outOfOrder(); }
  static size_t rcvQueueSize(const RelConnection& c) { return c.receive_.queued(); }
  static bool nodelay(const RelConnection& c) { return c.send_.nodelay_; }
  static uint32_t fastResend(const RelConnection& c) { return c.send_.fastResend_; }
  static int32_t minRto(const RelConnection& c) { return c.rtt_.minRto(); }
  static uint32_t sndWnd(const RelConnection& c) { return c.send_.sndWnd_; }
  static uint32_t rcvWnd(const RelConnection& c) { return c.receive_.window(); }
};

}  // namespace kiv

namespace reltest {

struct ManualClock {
  uint64_t now = 1000000;
  kiv::RelConnection::Clock fn() {
    // The function holds a pointer to this object, so a change to now shows at the next call, and
    // the clock must outlive every connection using it.
    return [this] { return now; };
  }
};

inline std::string segmentBytes(uint32_t conv, uint8_t cmd, uint32_t sn, uint32_t una, const std::string& data = "",
                                uint8_t frg = 0, uint16_t wnd = 1024) {
  kiv::RelSegment s;
  s.conv = conv;
  s.cmd = cmd;
  s.frg = frg;
  s.wnd = wnd;
  s.sn = sn;
  s.una = una;
  // Holds for data of at most 65535 bytes: 65537 would be written as 1 with all the bytes still
  // following.
  s.len = uint16_t(data.size());
  std::string bytes(kiv::kRelSegmentHeaderSize, '\0');
  kiv::encodeSegmentHeader(s, reinterpret_cast<uint8_t*>(&bytes[0]));
  return bytes + data;
}

// Every segment of one datagram, data included.
inline std::vector<kiv::RelSegment> segmentsOf(const std::string& datagram) {
  std::vector<kiv::RelSegment> list;
  const auto* p = reinterpret_cast<const uint8_t*>(datagram.data());
  size_t pos = 0;
  while (pos < datagram.size()) {
    kiv::RelSegment s;
    // A header that cannot be decoded ends the walk, and the segments read before it are still
    // returned.
    if (!kiv::decodeSegmentHeader(p + pos, datagram.size() - pos, s)) break;
    s.data = datagram.substr(pos + kiv::kRelSegmentHeaderSize, s.len);
    pos += kiv::kRelSegmentHeaderSize + s.len;
    list.push_back(s);
  }
  return list;
}

// No segment and several segments both give a default-constructed one, so tests should check a
// field whose expected value differs from its default.
inline kiv::RelSegment only(const std::string& datagram) {
  auto list = segmentsOf(datagram);
  return list.size() == 1 ? list[0] : kiv::RelSegment{};
}

}  // namespace reltest
