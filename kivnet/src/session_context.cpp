// The send of control packets, which every control part shares.
#include "kivnet/session_context.h"

#include <vector>

#include <windows.h>

#include "kivnet/outer_layer.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr uint8_t kControlChannel = 0;

}  // namespace

bool SessionContext::send(const std::string* const* packets, size_t count, bool endSessionOnError) {
  SessionLock lock(mutex);
  if (count == 0) return false;
  if (sockets.empty()) {
    // No local address reached the server when the socket was due: the packet waits for its
    // resend, and the session looks again.
    followLocalAddressSoon();
    return false;
  }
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
  if (endSessionOnError) sendFailed(WSAGetLastError());
  return false;
}

void SessionContext::sendFailed(int wsaError) {
  if (!sockets.datagramLost(wsaError) && wsaError != WSAEADDRNOTAVAIL) {
    endSession();
    return;
  }
  followLocalAddressSoon();
}

void SessionContext::followLocalAddressSoon() {
  if (followDeferred || destroyed) return;
  // Every packet of a busy tunnel may come here while there is no socket, and every resend pass
  // while the network is away: the system's notices make the session look at once, so these
  // looks are spaced.
  if (!lookPace.due(GetTickCount64(), sockets.empty())) return;
  followDeferred = true;
  mutex.defer([this] {
    {
      SessionLock lock(mutex);
      followDeferred = false;
    }
    followLocalAddress();
  });
}

}  // namespace udpcomm
}  // namespace kiv
