// Construction, the send side and the periodic step of a reliable connection.
#include "kivnet/rel_connection.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <tuple>

#include "kivnet/mutex_lock.h"

namespace kiv {

namespace {

constexpr uint32_t kFirstProbeWaitMs = 7000;
constexpr uint32_t kMaxProbeWaitMs = 120000;

}  // namespace

bool RelStreamAddress::operator<(const RelStreamAddress& o) const {
  return std::tie(first, second, third, fourth) < std::tie(o.first, o.second, o.third, o.fourth);
}

bool RelStreamAddress::operator==(const RelStreamAddress& o) const {
  return std::tie(first, second, third, fourth) == std::tie(o.first, o.second, o.third, o.fourth);
}

void relLog(const RelConnection* owner, int level, const char* format, ...) {
  if (!owner || !owner->logCallback_) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  owner->logCallback_(line);
}

RelConnection::RelConnection(uint64_t sessionId, uint32_t channelId, Clock clock)
    : sessionId_(sessionId),
      channelId_(channelId),
      clock_(std::move(clock)),
      mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {
  relLog(this, 0, "sessionId=%llu,channelId=%u is Created", static_cast<unsigned long long>(sessionId_), channelId_);
}

RelConnection::~RelConnection() {
  if (mutex_) CloseHandle(mutex_);
}

uint64_t RelConnection::now() const { return clock_ ? clock_() : GetTickCount64(); }

void RelConnection::setLogCallback(LogCallback callback) {
  MutexLock lock(mutex_);
  logCallback_ = std::move(callback);
}

void RelConnection::setWindows(uint32_t sendWindow, uint32_t receiveWindow, uint32_t remoteWindow) {
  MutexLock lock(mutex_);
  sndWnd_ = sendWindow;
  rcvWnd_ = receiveWindow;
  rmtWnd_ = remoteWindow;
}

void RelConnection::setNoDelay(bool nodelay, uint32_t fastResend, int32_t minRto) {
  MutexLock lock(mutex_);
  nodelay_ = nodelay;
  fastResend_ = fastResend;
  rxMinRto_ = minRto;
}

size_t RelConnection::waitingSegments() const {
  MutexLock lock(mutex_);
  return sndBuf_.size();
}

RelStreamAddress RelConnection::streamAddress() const {
  MutexLock lock(mutex_);
  return streamAddress_;
}

void RelConnection::setStreamAddress(const RelStreamAddress& address) {
  MutexLock lock(mutex_);
  streamAddress_ = address;
}

uint16_t RelConnection::freeWindow() const {
  uint64_t held = rcvBuf_.size();
  if (rcvWnd_ <= held) return 2;
  return uint16_t(std::min<uint64_t>(rcvWnd_ - held, 0xFFFF));
}

std::string RelConnection::controlSegment(uint8_t cmd, uint32_t sn) const {
  RelSegment segment;
  segment.conv = channelId_;
  segment.cmd = cmd;
  segment.wnd = freeWindow();
  segment.sn = sn;
  segment.una = rcvNxt_;
  std::string bytes(kRelSegmentHeaderSize, '\0');
  encodeSegmentHeader(segment, reinterpret_cast<uint8_t*>(&bytes[0]));
  return bytes;
}

int RelConnection::send(const char* data, int length, DatagramList& out) {
  MutexLock lock(mutex_);
  if (length < 0) return -1;
  if (length == 0 || !data) return 0;
  if (closed_) {
    relLog(this, 0, "send Fail, channelId=%u, already Closed", channelId_);
    return 0;
  }
  if (dead_) {
    relLog(this, 0, "send Fail, channelId=%u, already Dead", channelId_);
    return -1;
  }
  uint32_t count = (uint32_t(length) - 1) / mss_ + 1;
  if (count > uint32_t(kMaxFragments)) return -2;

  currentMs_ = now();
  for (uint32_t i = 0; i < count; ++i) {
    RelSegment segment;
    segment.conv = channelId_;
    segment.cmd = kRelCmdData;
    segment.frg = uint8_t(count - i - 1);
    segment.sn = sndNxt_++;
    segment.una = rcvNxt_;
    segment.ts = currentMs_;
    size_t offset = size_t(i) * mss_;
    segment.data.assign(data + offset, std::min<size_t>(mss_, size_t(length) - offset));
    segment.len = uint16_t(segment.data.size());
    sndBuf_.emplace(segment.sn, std::move(segment));
  }
  flush(out);
  return 0;
}

void RelConnection::update(DatagramList& out) {
  MutexLock lock(mutex_);
  uint64_t t = now();
  if (t < currentMs_ + 2) return;
  currentMs_ = t;
  flushControl(out);
}

void RelConnection::flushControl(DatagramList& out) {
  currentMs_ = now();
  if (rmtWnd_ == 0) {
    if (probeWait_ == 0) {
      probeWait_ = kFirstProbeWaitMs;
      tsProbe_ = currentMs_ + probeWait_;
    } else if (currentMs_ >= tsProbe_) {
      probeWait_ = std::max(probeWait_, kFirstProbeWaitMs);
      probeWait_ = std::min(probeWait_ + probeWait_ / 2, kMaxProbeWaitMs);
      tsProbe_ = currentMs_ + probeWait_;
      probe_ |= kAskWindow;
    }
  } else {
    tsProbe_ = 0;
    probeWait_ = 0;
  }

  std::string datagram;
  if (probe_ & kAskWindow) datagram += controlSegment(kRelCmdWindowProbe, 0);
  if (probe_ & kTellWindow) datagram += controlSegment(kRelCmdWindowSize, 0);
  if (!datagram.empty()) out.push_back(std::move(datagram));
  probe_ = 0;
  flush(out);
}

void RelConnection::flush(DatagramList& out) {
  if (dead_) {
    relLog(this, 0, "channelId=%u, isDead, giveup flushOut", channelId_);
    return;
  }
  if (sndBuf_.empty()) return;
  currentMs_ = now();
  const uint16_t wnd = freeWindow();
  const uint32_t resent = fastResend_ > 0 ? fastResend_ : UINT32_MAX;
  const uint64_t rtoMin = uint64_t(nodelay_ ? rxMinRto_ : rxRto_ / 2);
  const uint32_t inFlight = uint32_t(inFlight_.size());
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
      uint64_t backoff = segment.xmit <= 7 ? 1 : segment.xmit - 5;
      bool due = segment.ts == 0 || currentMs_ >= segment.ts + rtoMin + uint64_t(rxRto_) * backoff;
      if (due && timeoutResends < resendLimit) {
        ++timeoutResends;
        ++transmissions;
        ++segment.xmit;
        send = true;
      } else if (segment.fastack >= resent && segment.xmit <= resent &&
                 currentMs_ > segment.ts + uint64_t(rxRto_)) {
        segment.fastack = 0;
        ++segment.xmit;
        send = true;
      }
    }
    if (!send) continue;
    transmit(segment, wnd, out);
    if (segment.xmit >= uint32_t(kDeadTransmissions)) {
      // Never acknowledged after this many tries: the peer is gone.
      dead_ = true;
      break;
    }
  }
}

void RelConnection::transmit(RelSegment& segment, uint16_t wnd, DatagramList& out) {
  segment.ts = currentMs_;
  segment.wnd = wnd;
  segment.una = rcvNxt_;
  std::string datagram(kRelSegmentHeaderSize + segment.data.size(), '\0');
  uint8_t* body = encodeSegmentHeader(segment, reinterpret_cast<uint8_t*>(&datagram[0]));
  std::copy(segment.data.begin(), segment.data.end(), body);
  out.push_back(std::move(datagram));
  relLog(this, 0,
         "BTPSend sessionId=%llu,channelId=%u, sn=%u,packSize=%d,xmit_=%d,rcvBuf_=%d,sndBuf_=%d, sndNxt_=%d,"
         "rcvNxt_=%d,sndUna_=%d,rto=%d",
         static_cast<unsigned long long>(sessionId_), channelId_, segment.sn, int(segment.data.size()),
         int(segment.xmit), int(rcvBuf_.size()), int(sndBuf_.size()), int(sndNxt_), int(rcvNxt_), int(sndUna_),
         int(rxRto_));
}

}  // namespace kiv
