// The send side of a reliable connection: segments numbered and kept until
// acknowledged, the windows that limit how many are in flight, and the
// choice of which are due for a first transmission, a time-out resend or a
// fast resend. A segment sent 20 times makes the connection dead.
//
// Thread: none of its own; it belongs to one RelConnection and every call
// runs under that connection's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "kivnet/rel_rtt_estimator.h"
#include "kivnet/rel_segment.h"

namespace kiv {

class RelSendBuffer {
 public:
  static constexpr uint32_t kDeadTransmissions = 20;

  // Numbers the segment with the next sn and keeps it until acknowledged.
  void push(RelSegment segment);
  // Forgets sn; true with the round trip when it was still waiting.
  bool acknowledge(uint32_t sn, uint64_t nowMs, int64_t& rttMs);
  // Forgets every segment below the peer's una.
  void applyUna(uint32_t una);
  // Counts an acknowledgement of `maxAck` against every older segment.
  void countFastAcks(uint32_t maxAck);
  // The segments to transmit now, in sn order, each with its transmission
  // counted; stops at a segment that reaches the dead limit (included).
  void collectDue(uint64_t nowMs, const RelRttEstimator& rtt, std::vector<RelSegment*>& due);

  void setWindows(uint32_t sendWindow, uint32_t remoteWindow);
  void setRemoteWindow(uint32_t remoteWindow) { rmtWnd_ = remoteWindow; }
  uint32_t remoteWindow() const { return rmtWnd_; }
  void setProfile(bool nodelay, uint32_t fastResend);

  bool dead() const { return dead_; }
  size_t waiting() const { return sndBuf_.size(); }
  uint32_t next() const { return sndNxt_; }
  uint32_t una() const { return sndUna_; }

 private:
  friend class RelConnectionInspector;  // tests

  bool nodelay_ = false;
  uint32_t fastResend_ = 0;
  bool dead_ = false;
  uint32_t sndWnd_ = 512;
  uint32_t rmtWnd_ = 512;
  uint32_t sndUna_ = 0;
  uint32_t sndNxt_ = 0;
  std::map<uint32_t, RelSegment, SnLess> sndBuf_;
  // Transmitted at least once and not acknowledged.
  std::set<uint32_t, SnLess> inFlight_;
};

}  // namespace kiv
