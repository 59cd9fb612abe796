// What a session knows of the control packets it received: the window of
// handled seqIds, kept for the life of the session key (a copy of any packet
// the server sealed under it counts as handled, whenever it comes), whether a
// burst of packets too far ahead is being refused, the acknowledgements a read
// thread holds back while more datagrams wait on its socket, and whether a
// packet is being handled and ended the session.
//
// Thread: the read threads (and the owner's thread for clear), always with the
// session's lock held, which guards every field. Which session a thread holds
// acknowledgements for is that thread's own, kept without a lock.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kivnet/control_bodies.h"
#include "kivnet/received_seq_window.h"

namespace kiv {
namespace udpcomm {

class ReceivedPackets {
 public:
  using Verdict = ReceivedSeqWindow::Verdict;
  // Acknowledgement ranges of one session id, in the order they go out.
  using AckBatch = std::pair<uint64_t, std::vector<AckRange>>;

  // kTooFarAhead also starts (or continues) a refused burst: `firstOfBurst`
  // tells whether this is its first packet.
  Verdict check(uint32_t seqId, bool& firstOfBurst);
  // Records a handled packet; false (and nothing changes) when it is too far
  // ahead. The window never restarts: the key does not change for the
  // session's life, and a window that forgot would take copies as new.
  bool record(uint32_t seqId) {
    if (!window_.insert(seqId)) return false;
    farAheadBurst_ = false;
    return true;
  }
  uint32_t maxJump() const { return window_.maxJump(); }

  // Held acknowledgements, on the calling thread.
  void holdOnThisThread();
  bool holdingOnThisThread() const;
  // True when what this thread holds should go out now: nothing more is queued
  // on `socket`, or enough is held.
  bool flushDue(SOCKET socket) const;
  void hold(uint32_t seqId, uint64_t sessionId);
  // Stops holding on this thread and hands back what was held, as batches of
  // ranges: consecutive seqIds join one range, a repeat is its own range.
  std::vector<AckBatch> releaseHeld();

  // A packet is being dispatched; a handler that ends the session asks for
  // the keys to go only after the packet is acknowledged.
  void beginHandling() { handling_ = true; }
  // True when the keys must be wiped now.
  bool endHandling();
  // True when the wipe was put off until the packet is handled.
  bool putOffWipe();

 private:
  struct HeldAck {
    uint32_t seqId;
    uint64_t sessionId;
  };

  ReceivedSeqWindow window_;       // guarded by the session's lock
  bool farAheadBurst_ = false;     // guarded by the session's lock
  std::vector<HeldAck> heldAcks_;  // guarded by the session's lock
  bool handling_ = false;          // guarded by the session's lock
  bool wipeAfterPacket_ = false;   // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
