// The receive side of a reliable connection: segments in, acknowledgements
// out, reordering and joining messages.
#include <algorithm>
#include <cstdlib>

#include "kivnet/mutex_lock.h"
#include "kivnet/rel_connection.h"

namespace kiv {

namespace {

constexpr int32_t kMaxRtoMs = 2000;
// A sample beyond this is a stale segment, not a round trip.
constexpr int64_t kMaxRttSampleMs = 60000;

}  // namespace

int RelConnection::input(const char* datagram, size_t size, DatagramList& delivered, DatagramList& out,
                         bool& closed) {
  MutexLock lock(mutex_);
  closed = false;
  if (!datagram || size < kRelSegmentHeaderSize) {
    relLog(this, 0, "BAD data [RI] channelId=%u, size=%d", channelId_, int(size));
    return -1;
  }
  std::vector<RelSegment> segments;
  int rc = decodeSegments(datagram, size, segments);
  if (rc != 0) {
    relLog(this, 0, "ReadFragment Failed drop invalid data,channelId=%u", channelId_);
    return rc;
  }

  bool ackSeen = false;
  uint32_t maxAck = 0;
  bool windowOwed = false;
  for (RelSegment& segment : segments) {
    rmtWnd_ = segment.wnd;
    switch (segment.cmd) {
      case kRelCmdAck:
        handleAck(segment.sn);
        relLog(this, 0, "BTPRcvAck sessionId=%llu,channelId=%u, sn=%u,rcvBuf_=%d,sndBuf_=%d,rcvNxt_=%u",
               static_cast<unsigned long long>(sessionId_), channelId_, segment.sn, int(rcvBuf_.size()),
               int(sndBuf_.size()), rcvNxt_);
        if (!ackSeen || snDiff(segment.sn, maxAck) > 0) maxAck = segment.sn;
        ackSeen = true;
        break;
      case kRelCmdData:
        if (!withinReceiveWindow(segment.sn)) {
          relLog(this, 0, "drop packet, channelId=%d, sn=%u, rcvBuf_ is Full", int(channelId_), segment.sn);
          windowOwed = true;
          continue;
        }
        sendAck(segment.sn, out);
        relLog(this, 0, "BTPRcvData sessionId=%llu,channelId=%u, sn=%u,rcvBuf_=%d,sndBuf_=%d,rcvNxt_=%u",
               static_cast<unsigned long long>(sessionId_), channelId_, segment.sn, int(rcvBuf_.size()),
               int(sndBuf_.size()), rcvNxt_);
        if (snDiff(segment.sn, rcvNxt_) >= 0) handleData(segment);
        break;
      case kRelCmdWindowProbe:
        probe_ |= kTellWindow;
        relLog(this, 0, "input probe");
        break;
      case kRelCmdWindowSize:
        relLog(this, 0, "input wins: %lu", static_cast<unsigned long>(segment.wnd));
        break;
      case kRelCmdClose:
        relLog(this, 0, "close from server: channelId=%u,sn=%u, rcvNext=%u,rcvBuf=%d", channelId_, segment.sn,
               rcvNxt_, int(rcvBuf_.size()));
        // Stored like data until the gap before it fills, so it is held to
        // the same window.
        if (!withinReceiveWindow(segment.sn)) {
          windowOwed = true;
          continue;
        }
        if (snDiff(segment.sn, rcvNxt_) >= 0) handleData(segment);
        sendAck(segment.sn, out);
        closed_ = true;
        if (rcvBuf_.empty()) closed = true;
        break;
      default:
        return -3;
    }
    applyUna(segment.una);
  }

  if (closed_ && rcvBuf_.empty() && sndBuf_.empty()) closed = true;
  if (ackSeen) countFastAcks(maxAck);
  if (windowOwed) out.push_back(controlSegment(kRelCmdWindowSize, 0));

  std::string message;
  while (recv(message) >= 0) {
    delivered.push_back(std::move(message));
    message.clear();
  }
  return 0;
}

int RelConnection::decodeSegments(const char* datagram, size_t size, std::vector<RelSegment>& list) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(datagram);
  size_t pos = 0;
  while (size - pos >= kRelSegmentHeaderSize) {
    RelSegment segment;
    if (!decodeSegmentHeader(bytes + pos, size - pos, segment)) {
      relLog(this, 0, "Rel Input DecodeHeader  failed, channelId=%u", channelId_);
      return -1;
    }
    if (segment.conv != channelId_) {
      relLog(this, 0, "Rel Input DecodeHeader  failed, valid channelId=%u, invalid channelId=%u", channelId_,
             segment.conv);
      return -1;
    }
    if (segment.cmd >= 6) {
      relLog(this, 0, "BAD data invalid cmd=%d ", int(segment.cmd));
      return -3;
    }
    pos += kRelSegmentHeaderSize;
    segment.data.assign(datagram + pos, segment.len);
    pos += segment.len;
    list.push_back(std::move(segment));
  }
  return 0;
}

bool RelConnection::withinReceiveWindow(uint32_t sn) const {
  return int64_t(snDiff(sn, rcvNxt_)) <= int64_t(rcvWnd_) + rcvWnd_ / 2;
}

void RelConnection::sendAck(uint32_t sn, DatagramList& out) { out.push_back(controlSegment(kRelCmdAck, sn)); }

void RelConnection::handleAck(uint32_t sn) {
  inFlight_.erase(sn);
  auto it = sndBuf_.find(sn);
  if (it == sndBuf_.end()) return;
  int64_t rtt = int64_t(now()) - int64_t(it->second.ts);
  rtt = std::min(std::max<int64_t>(rtt, 1), kMaxRttSampleMs);
  sndBuf_.erase(it);

  int32_t sample = int32_t(rtt);
  if (rxSrtt_ == 0) {
    rxSrtt_ = sample;
    rxRttVal_ = sample / 2;
  } else {
    int32_t delta = std::abs(sample - rxSrtt_);
    rxRttVal_ = (3 * rxRttVal_ + delta) / 4;
    rxSrtt_ = std::max((7 * rxSrtt_ + sample) / 8, 1);
  }
  int32_t rto = rxSrtt_ + std::max(1, 4 * rxRttVal_);
  rxRto_ = std::min(std::max(rto, rxMinRto_), kMaxRtoMs);
}

void RelConnection::applyUna(uint32_t una) {
  // An una beyond what was ever sent acknowledges nothing real.
  if (snDiff(una, sndNxt_) > 0) return;
  while (!sndBuf_.empty() && snDiff(sndBuf_.begin()->first, una) < 0) {
    inFlight_.erase(sndBuf_.begin()->first);
    sndBuf_.erase(sndBuf_.begin());
  }
  sndUna_ = sndBuf_.empty() ? sndNxt_ : sndBuf_.begin()->first;
}

void RelConnection::countFastAcks(uint32_t maxAck) {
  if (snDiff(maxAck, sndUna_) < 0 || snDiff(maxAck, sndNxt_) >= 0) return;
  for (auto& entry : sndBuf_) {
    if (snDiff(entry.first, maxAck) >= 0) break;
    ++entry.second.fastack;
  }
}

void RelConnection::handleData(RelSegment& segment) {
  if (snDiff(segment.sn, rcvNxt_) < 0 || rcvBuf_.count(segment.sn)) return;
  rcvBuf_.emplace(segment.sn, std::move(segment));
  while (!rcvBuf_.empty() && rcvBuf_.begin()->first == rcvNxt_) {
    auto first = rcvBuf_.begin();
    if (!first->second.data.empty()) rcvQueue_.emplace(first->first, std::move(first->second));
    rcvBuf_.erase(first);
    ++rcvNxt_;
  }
}

int RelConnection::recv(std::string& message) {
  MutexLock lock(mutex_);
  const size_t before = rcvQueue_.size();
  int taken = takeMessage(message);
  if (before >= rcvWnd_ && rcvQueue_.size() < rcvWnd_) probe_ |= kTellWindow;
  return taken;
}

int RelConnection::takeMessage(std::string& message) {
  for (;;) {
    if (rcvQueue_.empty()) return -1;
    const uint32_t fragments = rcvQueue_.begin()->second.frg;
    if (rcvQueue_.size() < size_t(fragments) + 1) return -2;

    // The message ends at the first piece with no fragments to follow; when
    // the count promised runs out before that, the sender's numbering is
    // broken and those pieces are dropped rather than held for ever.
    auto end = rcvQueue_.begin();
    uint32_t pieces = 0;
    bool whole = false;
    while (pieces <= fragments) {
      ++pieces;
      if ((end++)->second.frg == 0) {
        whole = true;
        break;
      }
    }
    if (!whole) {
      relLog(this, 0, "drop broken message, channelId=%u, sn=%u, frg=%u", channelId_, rcvQueue_.begin()->first,
             fragments);
      rcvQueue_.erase(rcvQueue_.begin(), end);
      continue;
    }
    size_t bytes = 0;
    for (auto it = rcvQueue_.begin(); it != end; ++it) {
      message += it->second.data;
      bytes += it->second.data.size();
    }
    rcvQueue_.erase(rcvQueue_.begin(), end);
    return int(bytes);
  }
}

}  // namespace kiv
