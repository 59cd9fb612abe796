// The session's received datagrams, first step: the outer layer and, for the
// data channels, the channel seal are opened (neither needs the session's
// lock); then the datagrams are handled in their order under the lock:
// control packets by the receive path, data by the channel routing.
//
// What one receive brought (one datagram, or the datagrams the system joined)
// is a batch. A batch of many is opened on a seal-pool worker while the read
// thread goes on receiving, and handled once every batch received before it
// has been handled (OrderedLane), so datagrams are handled in the order they
// came. A batch of a few is opened and handled on the read thread at once.
//
// Threads: the session's read threads (handle), seal-pool workers (the batches).
// Locks: none of its own but the lane's (a leaf); a batch is handled under one
// hold of the session's lock, and the receivers run after it is released,
// within one receive batch (ReceiveBatch) per batch.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>

#include "kivnet/channel_router.h"
#include "kivnet/data_channels.h"
#include "kivnet/ordered_lane.h"
#include "kivnet/session_context.h"
#include "kivnet/session_counter_set.h"
#include "kivnet/session_receive.h"

namespace kiv {
namespace udpcomm {

class DatagramInput {
 public:
  DatagramInput(SessionContext& context, SessionReceive& receive, ChannelRouter& router, DataChannels& channels,
                SessionCounterSet& counters, SealPool& pool);

  // The datagrams of one receive on `socket`, each `step` bytes (the last
  // possibly shorter) of `total` (lock not held).
  void handle(const uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& source, SOCKET socket);
  // Returns once every batch received has been handled (lock not held).
  void drain() { lane_.drain(); }

 private:
  class Batch;

  SessionContext& context_;
  SessionReceive& receive_;
  ChannelRouter& router_;
  DataChannels& channels_;       // receiver bits read without the lock (atomic)
  SessionCounterSet& counters_;  // atomic
  OrderedLane lane_;             // its own lock
};

}  // namespace udpcomm
}  // namespace kiv
