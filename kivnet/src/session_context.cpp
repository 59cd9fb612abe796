// The send of control packets, which every control part shares.
#include "kivnet/session_context.h"

#include <vector>

#include "kivnet/outer_layer.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint8_t kControlChannel = 0;

}  // namespace

bool SessionContext::send(const std::string* const* packets, size_t count, bool endSessionOnError) {
  SessionLock lock(mutex);
  if (sockets.empty() || count == 0) return false;
  // One tail length for a batch: its equal packets make equal datagrams, sent as one.
  const int tail = count > 1 ? randomOuterTail() : kRandomTail;
  std::vector<std::string> datagrams(count);
  for (size_t i = 0; i < count; ++i) {
    std::string& datagram = datagrams[i];
    datagram.reserve(kOuterHeadroom + 1 + packets[i]->size() + 4 + 16 + 15);
    datagram.resize(kOuterHeadroom);
    datagram.push_back(char(kControlChannel));
    datagram += *packets[i];
    shufPacketInPlace(datagram, tail);
  }
  if (sockets.send(datagrams, kControlChannel, log, nowMs())) return true;
  // While the network is away the packet waits for its resend, as one lost on the way would.
  if (endSessionOnError) sendFailed(sockets.currentSocket(), WSAGetLastError());
  return false;
}

void SessionContext::sendFailed(const std::shared_ptr<SessionSocket>& socket, int wsaError) {
  if (sockets.datagramLost(wsaError)) return;
  // Only a session that has its id can tell the server of its new address; one still starting
  // fails its start, and the login's retry opens a socket on the new address anyway.
  if (wsaError != WSAEADDRNOTAVAIL || sessionId == 0 || destroyed) {
    endSession();
    return;
  }
  // Every send on the socket fails alike until it is replaced: one replacement is enough.
  if (reopenDeferred) return;
  reopenDeferred = true;
  log.log("sendPacket, the socket's address is gone: a socket on the current address replaces it\n");
  mutex.defer([this, socket] {
    SessionLock lock(mutex);
    reopenDeferred = false;
    if (sockets.isCurrent(socket) && sessionId != 0 && !destroyed) resetNet(timing.networkType(), true);
  });
}

}  // namespace udpcomm
}  // namespace kiv
