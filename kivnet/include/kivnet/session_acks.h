// The acknowledgements a session sends, and the received window they
// acknowledge: one at a time, or held back by a read thread (HeldAcks) while
// more datagrams wait on its socket and sent together as ranges.
// Threads: any thread that handles a packet, with the session's lock held.
// Lock: none of its own; guarded by the session's lock (held acknowledgements
// are kept per thread by ReceivedPackets).
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <vector>

#include "kivnet/control_bodies.h"
#include "kivnet/received_packets.h"
#include "kivnet/session_context.h"

namespace kiv {
namespace udpcomm {

class SessionAcks {
 public:
  explicit SessionAcks(SessionContext& context) : context_(context) {}

  // Acknowledges one packet now, or later when this thread holds them.
  void ackPacket(uint32_t seqId, uint64_t sessionId);
  // Sealed under the session key; as many packets as the ranges need.
  void ackPacketRange2Server(const std::vector<AckRange>& ranges, uint64_t sessionId);

  // The received window (duplicates, packets far ahead, the wipe put off
  // while a packet is handled).
  ReceivedPackets& received() { return received_; }

 private:
  SessionContext& context_;
  ReceivedPackets received_;  // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
