// The receive side of a reliable connection: segments in, acknowledgements
// out, reordering and joining messages.
#include "kivnet/mutex_lock.h"
#include "kivnet/rel_connection.h"

namespace kiv {

// Decodes the whole datagram before acting on it, so one malformed segment drops all of them with
// no state changed. Then it applies each segment and moves completed messages to delivered. The
// flag closed tells the caller that the peer's close has been reached and the connection can be
// removed.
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
    send_.setRemoteWindow(segment.wnd);
    switch (segment.cmd) {
      case kRelCmdAck:
        handleAck(segment.sn);
        relLog(this, 0, "BTPRcvAck sessionId=%llu,channelId=%u, sn=%u,rcvBuf_=%d,sndBuf_=%d,rcvNxt_=%u",
               static_cast<unsigned long long>(sessionId_), channelId_, segment.sn, int(receive_.outOfOrder()),
               int(send_.waiting()), receive_.next());
        if (!ackSeen || snDiff(segment.sn, maxAck) > 0) maxAck = segment.sn;
        ackSeen = true;
        break;
      case kRelCmdData:
        // A segment too far ahead gets no acknowledgement, so the sender keeps it and tries again.
        // However many are dropped, one window report per datagram is owed.
        if (!receive_.withinWindow(segment.sn)) {
          relLog(this, 0, "drop packet, channelId=%d, sn=%u, rcvBuf_ is Full", int(channelId_), segment.sn);
          windowOwed = true;
          continue;
        }
        // Numbers already received are acknowledged again, because the first acknowledgement may
        // have been lost; only the storing is skipped for them.
        sendAck(segment.sn, out);
        relLog(this, 0, "BTPRcvData sessionId=%llu,channelId=%u, sn=%u,rcvBuf_=%d,sndBuf_=%d,rcvNxt_=%u",
               static_cast<unsigned long long>(sessionId_), channelId_, segment.sn, int(receive_.outOfOrder()),
               int(send_.waiting()), receive_.next());
        if (snDiff(segment.sn, receive_.next()) >= 0) receive_.store(segment);
        break;
      case kRelCmdWindowProbe:
        probe_.owe(RelWindowProbe::kTellWindow);
        relLog(this, 0, "input probe");
        break;
      case kRelCmdWindowSize:
        relLog(this, 0, "input wins: %lu", static_cast<unsigned long>(segment.wnd));
        break;
      case kRelCmdClose:
        relLog(this, 0, "close from server: channelId=%u,sn=%u, rcvNext=%u,rcvBuf=%d", channelId_, segment.sn,
               receive_.next(), int(receive_.outOfOrder()));
        // Stored like data until the gap before it fills, so it is held to
        // the same window.
        if (!receive_.withinWindow(segment.sn)) {
          windowOwed = true;
          continue;
        }
        // Stored before acknowledging, so that a close arriving in order is already covered by the
        // una of its own acknowledgement.
        if (snDiff(segment.sn, receive_.next()) >= 0) receive_.store(segment);
        sendAck(segment.sn, out);
        closed_ = true;
        if (receive_.outOfOrder() == 0) closed = true;
        break;
      default:
        return -3;
    }
    send_.applyUna(segment.una);
  }

  // Catches a close that came ahead of missing data: a later datagram fills the gap, and the close
  // is reported once nothing waits for acknowledgement either.
  if (closed_ && receive_.outOfOrder() == 0 && send_.waiting() == 0) closed = true;
  // Counted once per datagram with the highest number, after the una values are applied, so that
  // several acknowledgements arriving together count as one skip.
  if (ackSeen) send_.countFastAcks(maxAck);
  if (windowOwed) out.push_back(controlSegment(kRelCmdWindowSize, 0));

  std::string message;
  // recv locks the mutex this thread already holds, which a Win32 mutex permits to its owner.
  // Pieces are appended to the string, so it must be cleared after each move.
  while (recv(message) >= 0) {
    delivered.push_back(std::move(message));
    message.clear();
  }
  return 0;
}

int RelConnection::decodeSegments(const char* datagram, size_t size, std::vector<RelSegment>& list) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(datagram);
  size_t pos = 0;
  // Trailing bytes shorter than a header are ignored. The header decoder has checked that the
  // payload fits, so pos cannot pass size and the subtraction cannot wrap.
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

void RelConnection::sendAck(uint32_t sn, DatagramList& out) { out.push_back(controlSegment(kRelCmdAck, sn)); }

// A repeated acknowledgement finds no waiting segment and so adds no round-trip sample.
void RelConnection::handleAck(uint32_t sn) {
  int64_t rtt = 0;
  if (send_.acknowledge(sn, now(), rtt)) rtt_.sample(rtt);
}

int RelConnection::recv(std::string& message) {
  MutexLock lock(mutex_);
  const size_t before = receive_.queued();
  int taken = takeMessage(message);
  // Taking a message may bring a full queue back below the window; the peer is then owed a report,
  // or it could go on holding back.
  if (before >= receive_.window() && receive_.queued() < receive_.window()) probe_.owe(RelWindowProbe::kTellWindow);
  return taken;
}

// Skips broken messages until a whole one, or none, is found. Each broken result removes at least
// one piece, so the loop ends.
int RelConnection::takeMessage(std::string& message) {
  for (;;) {
    uint32_t sn = 0, fragments = 0;
    int taken = receive_.take(message, sn, fragments);
    if (taken != RelReceiveBuffer::kBroken) return taken;
    relLog(this, 0, "drop broken message, channelId=%u, sn=%u, frg=%u", channelId_, sn, fragments);
  }
}

}  // namespace kiv
