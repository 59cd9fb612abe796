// Construction, the send side and the periodic step of a reliable connection.
#include "kivnet/rel_connection.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include "kivnet/callback_log.h"
#include "kivnet/mutex_lock.h"

namespace kiv {

// Compares the same four fields as operator==, so that ordering and equality agree on which
// addresses are the same.
bool RelStreamAddress::operator<(const RelStreamAddress& o) const {
  return std::tie(first, second, third, fourth) < std::tie(o.first, o.second, o.third, o.fourth);
}

bool RelStreamAddress::operator==(const RelStreamAddress& o) const {
  return std::tie(first, second, third, fourth) == std::tie(o.first, o.second, o.third, o.fourth);
}

// Reads the callback without locking: callers hold the connection's mutex or, like the
// constructor, run before the object is shared.
void relLog(const RelConnection* owner, int level, const char* format, ...) {
  if (!owner) return;
  va_list args;
  va_start(args, format);
  vlogToCallback(owner->logCallback_, format, args);
  va_end(args);
}

RelConnection::RelConnection(uint64_t sessionId, uint32_t channelId, Clock clock)
    : sessionId_(sessionId),
      channelId_(channelId),
      clock_(std::move(clock)),
      mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {
  if (!mutex_) throw std::runtime_error("RelConnection: cannot create its mutex");
  relLog(this, 0, "sessionId=%llu,channelId=%u is Created", static_cast<unsigned long long>(sessionId_), channelId_);
}

RelConnection::~RelConnection() = default;

// An injected clock has to count milliseconds, like GetTickCount64, because timeouts and round
// trips are computed from it.
uint64_t RelConnection::now() const { return clock_ ? clock_() : GetTickCount64(); }

void RelConnection::setLogCallback(LogCallback callback) {
  MutexLock lock(mutex_);
  logCallback_ = std::move(callback);
}

// The remote window given here is only a starting value; input replaces it with the window that
// each incoming segment reports.
void RelConnection::setWindows(uint32_t sendWindow, uint32_t receiveWindow, uint32_t remoteWindow) {
  MutexLock lock(mutex_);
  send_.setWindows(sendWindow, remoteWindow);
  receive_.setWindow(receiveWindow);
}

void RelConnection::setNoDelay(bool nodelay, uint32_t fastResend, int32_t minRto) {
  MutexLock lock(mutex_);
  send_.setProfile(nodelay, fastResend);
  rtt_.setMinRto(minRto);
}

size_t RelConnection::waitingSegments() const {
  MutexLock lock(mutex_);
  return send_.waiting();
}

RelStreamAddress RelConnection::streamAddress() const {
  MutexLock lock(mutex_);
  return streamAddress_;
}

void RelConnection::setStreamAddress(const RelStreamAddress& address) {
  MutexLock lock(mutex_);
  streamAddress_ = address;
}

// Builds a segment without payload. It still carries the free window and the next expected number,
// so a probe or window report also acknowledges data cumulatively. The caller holds the mutex.
std::string RelConnection::controlSegment(uint8_t cmd, uint32_t sn) const {
  RelSegment segment;
  segment.conv = channelId_;
  segment.cmd = cmd;
  segment.wnd = receive_.freeWindow();
  segment.sn = sn;
  segment.una = receive_.next();
  std::string bytes(kRelSegmentHeaderSize, '\0');
  encodeSegmentHeader(segment, reinterpret_cast<uint8_t*>(&bytes[0]));
  return bytes;
}

// Cuts the data into numbered fragments, queues them and sends what the windows allow. Returns -1
// for a negative length or a dead connection and -2 for too many fragments. Empty input and a
// closed connection return 0 with nothing queued.
int RelConnection::send(const char* data, int length, DatagramList& out) {
  MutexLock lock(mutex_);
  if (length < 0) return -1;
  if (length == 0 || !data) return 0;
  if (closed_) {
    relLog(this, 0, "send Fail, channelId=%u, already Closed", channelId_);
    return 0;
  }
  if (send_.dead()) {
    relLog(this, 0, "send Fail, channelId=%u, already Dead", channelId_);
    return -1;
  }
  // Rounds up without an extra piece for exact multiples: with an mss_ of 1000, 2000 bytes give 2
  // fragments and 2500 give 3.
  uint32_t count = (uint32_t(length) - 1) / mss_ + 1;
  if (count > uint32_t(kMaxFragments)) return -2;

  currentMs_ = now();
  for (uint32_t i = 0; i < count; ++i) {
    RelSegment segment;
    segment.conv = channelId_;
    segment.cmd = kRelCmdData;
    // Counts the fragments still to follow, so three pieces carry 2, 1 and 0, and the receiver
    // ends the message at 0. The fragment limit must keep this within a byte.
    segment.frg = uint8_t(count - i - 1);
    segment.una = receive_.next();
    segment.ts = currentMs_;
    size_t offset = size_t(i) * mss_;
    segment.data.assign(data + offset, std::min<size_t>(mss_, size_t(length) - offset));
    segment.len = uint16_t(segment.data.size());
    send_.push(std::move(segment));
  }
  flush(out);
  return 0;
}

void RelConnection::update(DatagramList& out) {
  MutexLock lock(mutex_);
  uint64_t t = now();
  // Runs at most once per 2 ms: after a pass at 100, a call at 101 returns and one at 102
  // proceeds. A send that flushed also moves this mark.
  if (t < currentMs_ + 2) return;
  currentMs_ = t;
  flushControl(out);
}

void RelConnection::flushControl(DatagramList& out) {
  currentMs_ = now();
  probe_.schedule(send_.remoteWindow(), currentMs_);
  const uint32_t owed = probe_.take();
  // Both control segments may share one datagram, since the decoder walks through consecutive
  // headers. They go out ahead of data, and even when flush gives up on a dead connection.
  std::string datagram;
  if (owed & RelWindowProbe::kAskWindow) datagram += controlSegment(kRelCmdWindowProbe, 0);
  if (owed & RelWindowProbe::kTellWindow) datagram += controlSegment(kRelCmdWindowSize, 0);
  if (!datagram.empty()) out.push_back(std::move(datagram));
  flush(out);
}

void RelConnection::flush(DatagramList& out) {
  if (send_.dead()) {
    relLog(this, 0, "channelId=%u, isDead, giveup flushOut", channelId_);
    return;
  }
  if (send_.waiting() == 0) return;
  currentMs_ = now();
  const uint16_t wnd = receive_.freeWindow();
  std::vector<RelSegment*> due;
  // The collected pointers refer to segments inside the send buffer, so they must be transmitted
  // before an acknowledgement can erase them.
  send_.collectDue(currentMs_, rtt_, due);
  for (RelSegment* segment : due) transmit(*segment, wnd, out);
}

void RelConnection::transmit(RelSegment& segment, uint16_t wnd, DatagramList& out) {
  // The time is not written to the wire. It stays in the buffered segment, so that both the
  // timeout and the round trip are measured from the latest transmission.
  segment.ts = currentMs_;
  segment.wnd = wnd;
  segment.una = receive_.next();
  std::string datagram(kRelSegmentHeaderSize + segment.data.size(), '\0');
  uint8_t* body = encodeSegmentHeader(segment, reinterpret_cast<uint8_t*>(&datagram[0]));
  std::copy(segment.data.begin(), segment.data.end(), body);
  out.push_back(std::move(datagram));
  relLog(this, 0,
         "BTPSend sessionId=%llu,channelId=%u, sn=%u,packSize=%d,xmit_=%d,rcvBuf_=%d,sndBuf_=%d, sndNxt_=%d,"
         "rcvNxt_=%d,sndUna_=%d,rto=%d",
         static_cast<unsigned long long>(sessionId_), channelId_, segment.sn, int(segment.data.size()),
         int(segment.xmit), int(receive_.outOfOrder()), int(send_.waiting()), int(send_.next()),
         int(receive_.next()), int(send_.una()), int(rtt_.rto()));
}

}  // namespace kiv
