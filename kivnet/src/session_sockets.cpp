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
  if (destroyed_ || keys_.wiped() || !sockets_.needsNewSocket(log_)) return;
  if (sessionId_ != 0) {
    log_.log("followLocalAddress, a socket where the system sends from replaces the session's; the server is told\n");
    resetNet(timing_.networkType(), true);
    return;
  }
  // Still starting: the init leaves from the new socket at its next resend.
  log_.log("followLocalAddress, a socket where the system sends from replaces the starting session's\n");
  SocketSet::SocketList previous;
  sockets_.reopen(identity_.host, identity_.port, log_, previous);
  sockets_.startReaders(identity_.connUuid, log_);
  sockets_.retire(previous);
}

void UdpClientSession::networkChanged() {
  {
    SessionLock lock(mutex_);
    context_.lookPace.networkChanged();
  }
  followLocalAddress();
}

}  // namespace udpcomm
}  // namespace kiv
