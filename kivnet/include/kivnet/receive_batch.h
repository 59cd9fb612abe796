// The datagrams a socket read thread finds waiting together are handled as one batch, so
// that a receiver can finish its per-packet work once per batch (a log written with one
// write rather than one per packet).
#pragma once

#include <memory>

#include "kivnet/callbacks.h"

namespace kiv {

// Open on the read thread while it handles the datagrams of one batch, and never while it
// waits for the next one. A batch opened inside another one belongs to the outer batch.
class ReceiveBatch {
 public:
  ReceiveBatch();
  // Tells every receiver that joined the batch that it is over, also when it ends by an
  // exception.
  ~ReceiveBatch();
  ReceiveBatch(const ReceiveBatch&) = delete;
  ReceiveBatch& operator=(const ReceiveBatch&) = delete;

  // Before a receiver gets a packet: it joins the calling thread's open batch, once, and is
  // told that the batch has begun. Nothing happens on a thread with no open batch.
  static void join(const std::shared_ptr<IAccessDataChannelProtocol>& receiver);
  // Ends the calling thread's open batch here for the receivers that joined it;
  // packets after this begin a new one. For a thread about to hand packets to
  // another thread, which must not deliver them before these.
  static void cut();

  // Held by a thread that ends batches in turn for others (a lane's finishing): the
  // receivers of the batches it ends hear that they are done (OnRecvBatchesDone) once it
  // lets go, not after each batch. Without it they hear it right after the batch's end.
  class HoldDone {
   public:
    HoldDone();
    ~HoldDone();
    HoldDone(const HoldDone&) = delete;
    HoldDone& operator=(const HoldDone&) = delete;
  };

 private:
  static void endReceivers();
  static void doneReceivers();
};

}  // namespace kiv
