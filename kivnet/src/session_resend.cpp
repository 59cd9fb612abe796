// One resend pass over a session's stored packets and its reliable channels,
// and call time-outs.
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr int64_t kPacketMaxAgeSec = 30;
constexpr int kMaxSends = 15;
constexpr uint64_t kMaxBackoffMs = 500;
constexpr uint64_t kDeadAfterEstablishedSec = 10;

}  // namespace

// A call whose deadline equals the current time already counts as expired. Its callback is failed
// before the entry is erased, since the callback is read from that entry.
void UdpClientSession::checkCallTimeouts() {
  SessionLock lock(*this);
  uint64_t now = nowMs();
  for (auto it = calls_.begin(); it != calls_.end();) {
    if (it->second->deadline <= now) {
      failCall(it->second->callback, -1, "call timeout");
      it = calls_.erase(it);
    } else {
      ++it;
    }
  }
}

// The budget is in bytes and covers only the stored packets resent here, not what
// driveReliableOutput sends.
void UdpClientSession::reSendOutPacktes(uint64_t now, int budget) {
  driveReliableOutput();
  checkCallTimeouts();
  uint64_t nowSec = now / 1000;
  SessionLock lock(*this);
  if (destroyed_) return;
  reassembly_.expire(now);
  bool connected = sessionId_ != 0;
  // The comparison is strict and in whole seconds: a session established at second 100 can be
  // found dead from second 111.
  auto deadTest = [&] {
    return networkType_ != kNetworkTypeNeverDead && nowSec > establishedTime_ + kDeadAfterEstablishedSec;
  };
  bool failed = false;
  bool dead = false;
  // Collected here and removed after the loop, because erasing inside it would invalidate the
  // iteration.
  std::vector<uint32_t> giveUp;
  for (auto& entry : outWaitAckMap_) {
    SUdpOutMsgData& record = entry.second;
    // Signed, so that a clock that went back makes packets young, not ancient.
    int64_t age = int64_t(nowSec) - int64_t(record.creationTime);
    if (age >= kPacketMaxAgeSec) {
      giveUp.push_back(record.seqId);
      if (connected && record.connTag == connTag_ && deadTest()) dead = true;
      continue;
    }
    if (now < record.nextResendTime) continue;
    int size = int(record.packet.size());
    // Ends the whole pass, even if a later packet would fit; this one stays due for the next pass.
    if (size > budget) break;
    markSent(record);
    record.lastSendTime = now;
    record.sendCount += 1;
    uint64_t interval = rttEstimate_ > minResendInterval_ ? rttEstimate_ : minResendInterval_;
    // From the fifth send the factor cycles 2, 3, 1: a base of 200 ms gives 400, then 500 (600
    // capped), then 200.
    if (record.sendCount > 4) {
      interval *= uint64_t((record.sendCount - 1) % 3 + 1);
      if (interval > kMaxBackoffMs) interval = kMaxBackoffMs;
    } else if (connected) {
      interval += interval / 2;
    }
    record.nextResendTime = now + interval;
    log("reSendOutPacktes,serverport=%s:%d,nowms=%lld,size=%d,seqId=%u\n", host_.c_str(), int(port_), (long long)now,
        size, record.seqId);
    if (!sendPacket(record.packet, 0, false)) {
      failed = true;
      break;
    }
    budget -= size;
    // The send that brings the count to 16 still goes out before the packet is given up.
    if (record.sendCount > kMaxSends) {
      giveUp.push_back(record.seqId);
      if (connected && record.connTag == connTag_ && deadTest()) dead = true;
    }
  }
  for (uint32_t seqId : giveUp) {
    auto it = outWaitAckMap_.find(seqId);
    if (it != outWaitAckMap_.end()) removeStored(it);
  }
  // A failed send ends the session even where deadTest would not.
  if (failed || dead) processSessionTimeouted();
}

}  // namespace udpcomm
}  // namespace kiv
