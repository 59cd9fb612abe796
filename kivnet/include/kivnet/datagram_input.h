// The session's received datagrams, first step: the outer layer and, for the
// data channels, the channel seal are opened (neither needs the session's
// lock); then the datagrams are handled in their order under the lock:
// control packets by the receive path, data by the channel routing.
//
// The datagrams of the receives a read thread makes back to back (each one
// datagram, or the datagrams the system joined) are gathered into a batch, up
// to kJoinedDatagrams, until the thread is about to wait (receivesEnd). While
// the read thread keeps up with the socket, a batch is opened and handled on it
// at once: a hand-off to a worker costs more than the opening. Once
// kBehindAfter full batches come in a row (the socket does not run dry), they
// are opened on seal-pool workers while the read thread goes on receiving, and
// each is handled once every batch received before it has been handled
// (OrderedLane), so datagrams are handled in the order they came.
//
// Threads: the session's read threads (handle), seal-pool workers (the batches).
// Locks: none of its own but the lane's (a leaf); a batch is handled under one
// hold of the session's lock, and the receivers run after it is released,
// within one receive batch (ReceiveBatch) per batch.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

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

  // The most datagrams gathered into one batch.
  static constexpr size_t kJoinedDatagrams = 128;
  // Full batches in a row from which the workers open them: 1024 datagrams
  // without the socket running dry, a backlog the read thread alone does not
  // clear.
  static constexpr size_t kBehindAfter = 8;

  // The datagrams of one receive on `socket`, each `step` bytes (the last
  // possibly shorter) of `total` (lock not held). They may wait, gathered,
  // until receivesEnd().
  void handle(const uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& source, SOCKET socket);
  // Hands on what handle() has gathered; a read thread calls it before it
  // waits for the next datagram, and when it ends.
  void receivesEnd();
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
  // The batch being gathered; only a session's read threads touch it (one at
  // a time, but a replaced socket's thread may still run beside the new one).
  std::mutex gatherLock_;
  std::unique_ptr<OrderedLane::Job> gathering_;  // guarded by gatherLock_
  size_t fullInARow_ = 0;                        // full batches handed on in a row; gatherLock_
  // Hands the gathered batch on; gatherLock_ held.
  void submitGatheredLocked();
};

}  // namespace udpcomm
}  // namespace kiv
