// The acknowledgements a read thread holds back while more datagrams wait on
// its socket, sent together as ranges: one packet instead of one per packet.
// A read thread calls holdAcks before it hands a receive to the session,
// flushHeldAcks after it (they leave once the socket has nothing more queued,
// or enough are held), and sendHeldAcks when it stops reading.
// Threads: the read threads, and the receive path for the packets it handles.
// Lock: none of its own. What is held is kept per thread (ReceivedPackets);
// sending takes the session's lock.
#pragma once

#include <winsock2.h>

#include "kivnet/session_acks.h"
#include "kivnet/session_context.h"

namespace kiv {
namespace udpcomm {

class HeldAcks {
 public:
  HeldAcks(SessionContext& context, SessionAcks& acks) : context_(context), acks_(acks) {}

  // From now on this thread holds the acknowledgements it would send.
  void holdAcks() { acks_.received().holdOnThisThread(); }
  // Sends what this thread holds once `socket` has nothing more queued.
  void flushHeldAcks(SOCKET socket);
  // Sends what this thread holds, regardless.
  void sendHeldAcks();

 private:
  SessionContext& context_;
  SessionAcks& acks_;  // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
