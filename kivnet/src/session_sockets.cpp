// Address changes: a new network type, a new socket where asked, and the
// change announced to the server.
#include <winsock2.h>

#include "kivnet/command_types.h"
#include "kivnet/session_address.h"
#include "kivnet/session_socket.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

void UdpClientSession::resetNet(uint8_t networkType, bool reopen) {
  SessionLock lock(mutex_);
  log_.log("enter resetNet,nettype=%d\n", int(networkType));
  timing_.setNetworkType(networkType);
  if (sessionId_ == 0 && reopen) {
    asyncStartSession();
    return;
  }
  SocketSet::SocketList previous;
  if (reopen) sockets_.reopen(identity_.host, identity_.port, log_, previous);
  uint32_t seqId = calls_.saveSealedControl(cmdtype::kAddressChange,
                                            writeSessionRefFields(SessionRefFields{sessionId_, keys_.serverKey()}));
  log_.log("resetNet, seqId=%u,sessionId=%llu", seqId, (unsigned long long)sessionId_);
  if (reopen) sockets_.startReaders(identity_.connUuid, log_);
  sockets_.retire(previous);
}

void UdpClientSession::followLocalAddress() {
  SessionLock lock(mutex_);
  const std::shared_ptr<SessionSocket> socket = sockets_.currentSocket();
  if (sessionId_ == 0 || destroyed_ || !socket || !boundAddressGone(socket->socket())) return;
  log_.log("followLocalAddress, the socket's address is gone: a socket on the current address replaces it\n");
  resetNet(timing_.networkType(), true);
}

}  // namespace udpcomm
}  // namespace kiv
