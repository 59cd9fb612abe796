#include "kivnet/held_acks.h"

#include <vector>

namespace kiv {
namespace udpcomm {

void HeldAcks::flushHeldAcks(SOCKET socket) {
  if (acks_.received().flushDue(socket)) sendHeldAcks();
}

void HeldAcks::sendHeldAcks() {
  ReceivedPackets& received = acks_.received();
  if (!received.holdingOnThisThread()) return;
  SessionLock lock(context_.mutex);
  std::vector<ReceivedPackets::AckBatch> batches = received.releaseHeld();
  // A destroyed session has no socket left to send them on.
  if (context_.destroyed) return;
  for (const ReceivedPackets::AckBatch& batch : batches) acks_.ackPacketRange2Server(batch.second, batch.first);
}

}  // namespace udpcomm
}  // namespace kiv
