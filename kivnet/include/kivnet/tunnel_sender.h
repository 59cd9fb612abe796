// The session's data channels on the sending side: tunnel packets on channel
// 1 in batches, and any bytes on any channel.
//
// A batch of tunnel packets (what one adapter read brought) is sealed on a
// seal-pool worker while the adapter's reader goes on reading, and sent once
// every batch handed in before it has been sent: the session's tunnel packets
// leave in the order they came (OrderedLane). A few packets (a ping, an
// interactive keystroke) are sealed and sent on the calling thread at once,
// without a hand-off. A batch reused cuts its packets' room back to the
// lane's recent need (LaneNeed); the sender joins the program's idle give-back
// with its lane, which frees its spare batches once the session's sends go
// quiet.
//
// Threads: the adapter's reader (sendPackets), any thread holding the
// session's lock (sendChannelData), seal-pool workers (the batches).
// Locks: none of its own but the lane's (a leaf), which the give-back's look
// takes under the give-back's registry lock. sendPackets and the batches
// take the session's lock only to read the session id and to pick the socket;
// sealing takes only a channel cipher's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/idle_give_back.h"
#include "kivnet/data_channels.h"
#include "kivnet/ordered_lane.h"
#include "kivnet/session_context.h"

namespace kiv {
namespace udpcomm {

class TunnelSender {
 public:
  TunnelSender(SessionContext& context, DataChannels& channels, SealPool& pool);

  // Seals and sends tunnel packets on channel 1; drops them while the session
  // is not connected (lock not held).
  void sendPackets(const std::string* packets, size_t count);
  // The same, taking the packets' bytes instead of copying them: each string
  // is left empty (its room may be another's), for a caller that reads into
  // the same strings again.
  void handOverPackets(std::string* packets, size_t count);
  // Compresses, seals and sends `bytes` on `channel`; false when the session
  // is not connected or the send failed, which ends the session (lock held).
  bool sendChannelData(const void* bytes, size_t length, uint8_t channel);
  // Returns once every batch handed in has been sent or dropped (lock not held).
  void drain() { lane_.drain(); }

 private:
  class Batch;
  // sendPackets and handOverPackets: `taken` is null, or `packets` to be taken.
  void submitPackets(const std::string* packets, std::string* taken, size_t count);
  // Sends the sealed datagrams of session `sessionId` in order, skipping
  // empty ones; takes the lock only to find the socket and to handle a
  // failure (lock not held).
  void sendSealed(const std::string* datagrams, size_t count, uint64_t sessionId);

  SessionContext& context_;
  DataChannels& channels_;  // guarded by the session's lock
  OrderedLane lane_;        // its own lock
  // Last: leaves the looks before the lane goes.
  IdleGiveBack::Member idle_;
};

}  // namespace udpcomm
}  // namespace kiv
