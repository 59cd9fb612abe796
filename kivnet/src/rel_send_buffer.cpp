/*
 * Holds outgoing segments in number order from push until they are acknowledged. collectDue picks
 * those to transmit, new or overdue, while acknowledge and applyUna remove them one by one or
 * cumulatively.
 */
#include "kivnet/rel_send_buffer.h"

#include <algorithm>

namespace kiv {

void RelSendBuffer::push(RelSegment segment) {
  segment.sn = sndNxt_++;
  const uint32_t sn = segment.sn;
  sndBuf_.emplace(sn, std::move(segment));
}

// Returns false, leaving rttMs unset, when the segment is no longer waiting. The oldest
// unacknowledged number is only moved on by applyUna, which has to follow.
bool RelSendBuffer::acknowledge(uint32_t sn, uint64_t nowMs, int64_t& rttMs) {
  inFlight_.erase(sn);
  auto it = sndBuf_.find(sn);
  if (it == sndBuf_.end()) return false;
  rttMs = int64_t(nowMs) - int64_t(it->second.ts);
  sndBuf_.erase(it);
  return true;
}

void RelSendBuffer::applyUna(uint32_t una) {
  // An una beyond what was ever sent acknowledges nothing real.
  if (snDiff(una, sndNxt_) > 0) return;
  while (!sndBuf_.empty() && snDiff(sndBuf_.begin()->first, una) < 0) {
    inFlight_.erase(sndBuf_.begin()->first);
    sndBuf_.erase(sndBuf_.begin());
  }
  sndUna_ = sndBuf_.empty() ? sndNxt_ : sndBuf_.begin()->first;
}

// Marks segments overtaken by a later acknowledgement: with 5, 6 and 8 waiting and 7 acknowledged,
// 5 and 6 gain one.
void RelSendBuffer::countFastAcks(uint32_t maxAck) {
  if (snDiff(maxAck, sndUna_) < 0 || snDiff(maxAck, sndNxt_) >= 0) return;
  for (auto& entry : sndBuf_) {
    if (snDiff(entry.first, maxAck) >= 0) break;
    ++entry.second.fastack;
  }
}

void RelSendBuffer::collectDue(uint64_t nowMs, const RelRttEstimator& rtt, std::vector<RelSegment*>& due) {
  const uint32_t resent = fastResend_ > 0 ? fastResend_ : UINT32_MAX;
  const uint64_t rto = uint64_t(rtt.rto());
  const uint64_t rtoMin = uint64_t(nodelay_ ? rtt.minRto() : rtt.rto() / 2);
  const uint32_t inFlight = uint32_t(inFlight_.size());
  // A send window of 32 with 30 in flight and a remote window of 10 allows 2 new segments. Resends
  // draw on the same count.
  const uint32_t allowed = sndWnd_ > inFlight ? std::min(sndWnd_ - inFlight, rmtWnd_) : 0;
  const uint32_t resendLimit = std::max<uint32_t>(allowed, 10);
  uint32_t transmissions = 0;
  uint32_t timeoutResends = 0;

  for (auto& entry : sndBuf_) {
    RelSegment& segment = entry.second;
    if (segment.xmit == 0 && transmissions > allowed) break;
    bool send = false;
    if (segment.xmit == 0 && transmissions < allowed) {
      ++transmissions;
      segment.xmit = 1;
      inFlight_.insert(segment.sn);
      send = true;
    } else {
      // With an rto of 200 and nodelay off, the wait is 100 + 200 = 300 ms up to the seventh
      // transmission, and 100 + 3 * 200 = 700 ms after the eighth.
      uint64_t backoff = segment.xmit <= 7 ? 1 : segment.xmit - 5;
      bool timedOut = segment.ts == 0 || nowMs >= segment.ts + rtoMin + rto * backoff;
      if (timedOut && timeoutResends < resendLimit) {
        ++timeoutResends;
        ++transmissions;
        ++segment.xmit;
        // An overtaken segment goes again after rto alone, without the extra rtoMin.
        send = true;
      } else if (segment.fastack >= resent && segment.xmit <= resent && nowMs > segment.ts + rto) {
        segment.fastack = 0;
        ++segment.xmit;
        send = true;
      }
    }
    if (!send) continue;
    due.push_back(&segment);
    if (segment.xmit >= kDeadTransmissions) {
      // Never acknowledged after this many tries: the peer is gone.
      dead_ = true;
      break;
    }
  }
}

void RelSendBuffer::setWindows(uint32_t sendWindow, uint32_t remoteWindow) {
  sndWnd_ = sendWindow;
  rmtWnd_ = remoteWindow;
}

void RelSendBuffer::setProfile(bool nodelay, uint32_t fastResend) {
  nodelay_ = nodelay;
  fastResend_ = fastResend;
}

}  // namespace kiv
