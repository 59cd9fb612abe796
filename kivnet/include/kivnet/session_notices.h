// What a session tells its owner through the owner's queue: server
// notifications, the end of the session, and, once the owner asked for them,
// the server's session-failed notices for the live session.
// Threads: the read threads and the owner's thread, with the session's lock held.
// Lock: none of its own; guarded by the session's lock, taken before the
// owner queue's lock.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "kivnet/blocking_queue.h"
#include "kivnet/session_config.h"
#include "kivnet/session_context.h"

namespace kiv {
namespace udpcomm {

class SessionNotices {
 public:
  using OwnerQueue = BlockingQueue<SessionNotify>;

  explicit SessionNotices(SessionContext& context) : context_(context) {}

  void setOwnerQueue(OwnerQueue* queue) { ownerQueue_ = queue; }
  // Nothing reaches the owner any more; true when there was one.
  bool forgetOwner();
  void reportFailNotices() { failNoticesToOwner_ = true; }

  // Kind 1: the session is over.
  void closed();
  // Kind 0: the decompressed body of a notification (method and parameter).
  void serverMethod(const std::string& payload);
  // A session-failed notice for the live session: false when the session is
  // to act on it itself; true when it went to the owner (or was one of more
  // than one in a second, which the owner never sees).
  bool handOnFailNotice(uint64_t headerSessionId, uint64_t sealedIn);

 private:
  void push(SessionNotify notify);

  SessionContext& context_;
  OwnerQueue* ownerQueue_ = nullptr;  // guarded by the session's lock
  bool failNoticesToOwner_ = false;   // guarded by the session's lock
  uint64_t lastFailNotice_ = 0;       // guarded by the session's lock; s
};

}  // namespace udpcomm
}  // namespace kiv
