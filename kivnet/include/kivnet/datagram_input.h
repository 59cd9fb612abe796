// The session's received datagrams, first step: the outer layer and, for the
// data channels, the channel seal are opened (neither needs the session's
// lock); then the datagrams are handled in their order under the lock:
// control packets by the receive path, data by the channel routing.
//
// The datagrams of the receives a read thread makes back to back (each one
// datagram, or the datagrams the system joined) are gathered into a batch, up
// to kJoinedDatagrams, until the thread ends its read round (receivesEnd):
// when the socket runs dry, or when the round is cut short while datagrams
// still wait. While the read thread keeps up with the socket, a batch is
// opened and handled on it at once: a hand-off to a worker costs more than the
// opening. Once kBehindAfter rounds in a row have left datagrams in the socket
// (a backlog), the batches are opened on seal-pool workers while the read
// thread goes on receiving, and each is handled once every batch received
// before it has been handled (OrderedLane), so datagrams are handled in the
// order they came.
//
// A batch reused keeps its buffers, cut back when they are far above what
// the recent batches needed (the lane's recent need, LaneNeed); the lane keeps
// only a few finished batches. The input joins the program's idle give-back
// with its lane, which frees them once the session's receives go quiet (the
// look takes the lane's lock, never the gather lock).
//
// Threads: the session's read threads (handle, receivesEnd: they may wait for
// the gather lock, for room in the lane, and for the session's lock),
// seal-pool workers (the batches: the session's lock), the session's
// destruction (drain: waits for the batches in flight).
// Locks: the gather lock (gatherLock_), held while a batch is handed on, and
// so while a batch run on the read thread is handled: it comes before the
// session's lock, under which a batch is handled in one hold; the receivers
// run after that is released, within one receive batch (ReceiveBatch) per
// batch. The lane's lock is a leaf.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/idle_give_back.h"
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
  // Read rounds in a row after which the socket still held datagrams, from
  // which the workers open the batches: a backlog the read thread alone does
  // not clear.
  static constexpr size_t kBehindAfter = 2;

  // The datagrams of one receive on `socket`, each `step` bytes (the last
  // possibly shorter) of `total` (lock not held). They may wait, gathered,
  // until receivesEnd().
  void handle(const uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& source, SOCKET socket);
  // Hands on what handle() has gathered; a read thread calls it at the end of
  // a read round: before it waits for the next datagram (`socketHoldsMore`
  // false), when it cuts a round short while the socket still holds
  // datagrams (true), and when it ends.
  void receivesEnd(bool socketHoldsMore);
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
  size_t behindRounds_ = 0;  // read rounds in a row that left datagrams in the socket; gatherLock_
  // Hands the gathered batch on; gatherLock_ held.
  void submitGatheredLocked();
  // Last: leaves the looks before the lane goes.
  IdleGiveBack::Member idle_;
};

}  // namespace udpcomm
}  // namespace kiv
