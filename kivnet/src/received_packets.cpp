#include "kivnet/received_packets.h"

namespace kiv {
namespace udpcomm {

namespace {

// The most acknowledgements held back at once: the server refills its window
// from them, so a long burst must not starve it.
constexpr size_t kMaxHeldAcks = 32;

// The receive state whose acknowledgements this thread holds back, if any,
// and how many it holds.
thread_local const ReceivedPackets* tHolding = nullptr;
thread_local size_t tHeldAcks = 0;

}  // namespace

ReceivedPackets::Verdict ReceivedPackets::check(uint32_t seqId, bool& firstOfBurst) {
  Verdict verdict = window_.check(seqId);
  firstOfBurst = false;
  if (verdict == Verdict::kTooFarAhead) {
    firstOfBurst = !farAheadBurst_;
    farAheadBurst_ = true;
  }
  return verdict;
}

void ReceivedPackets::holdOnThisThread() {
  if (tHolding != this) tHeldAcks = 0;
  tHolding = this;
}

bool ReceivedPackets::holdingOnThisThread() const { return tHolding == this; }

bool ReceivedPackets::flushDue(SOCKET socket) const {
  if (tHolding != this || tHeldAcks == 0) return false;
  u_long queued = 0;
  bool more = tHeldAcks < kMaxHeldAcks && ioctlsocket(socket, FIONREAD, &queued) == 0 && queued > 0;
  return !more;
}

void ReceivedPackets::hold(uint32_t seqId, uint64_t sessionId) {
  heldAcks_.push_back(HeldAck{seqId, sessionId});
  ++tHeldAcks;
}

std::vector<ReceivedPackets::AckBatch> ReceivedPackets::releaseHeld() {
  tHolding = nullptr;
  tHeldAcks = 0;
  std::vector<HeldAck> held;
  held.swap(heldAcks_);
  std::vector<AckBatch> batches;
  for (size_t i = 0; i < held.size(); ++i) {
    const HeldAck& ack = held[i];
    if (batches.empty() || batches.back().first != ack.sessionId) batches.emplace_back(ack.sessionId, std::vector<AckRange>());
    std::vector<AckRange>& ranges = batches.back().second;
    bool follows = !ranges.empty() && ranges.back().end != 0xFFFFFFFFu && ranges.back().end + 1 == ack.seqId;
    if (follows)
      ranges.back().end = ack.seqId;
    else
      ranges.push_back(AckRange{ack.seqId, ack.seqId});
  }
  return batches;
}

bool ReceivedPackets::endHandling() {
  handling_ = false;
  bool wipe = wipeAfterPacket_;
  wipeAfterPacket_ = false;
  return wipe;
}

bool ReceivedPackets::putOffWipe() {
  if (!handling_) return false;
  wipeAfterPacket_ = true;
  return true;
}

}  // namespace udpcomm
}  // namespace kiv
