// The session's socket: opening and binding it at each key exchange, its
// reader, the datagram send, and address changes.
#include <winsock2.h>

#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/control_seal.h"
#include "kivnet/outer_layer.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/session_address.h"
#include "kivnet/session_socket.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

bool UdpClientSession::sendPacket(const std::string& bytes, uint8_t channel, bool endSessionOnError) {
  SessionLock lock(mutex_);
  if (sockets_.empty()) return false;
  std::string datagram;
  datagram.reserve(kOuterHeadroom + 1 + bytes.size() + 4 + 16 + 15);
  datagram.resize(kOuterHeadroom);
  datagram.push_back(char(channel));
  datagram += bytes;
  shufPacketInPlace(datagram);
  if (sockets_.send(datagram, channel, log_)) return true;
  if (endSessionOnError) lifecycle_.processSessionTimeouted();
  return false;
}

void UdpClientSession::resetNet(uint8_t networkType, bool reopen) {
  SessionLock lock(mutex_);
  log("enter resetNet,nettype=%d\n", int(networkType));
  timing_.setNetworkType(networkType);
  if (sessionId_ == 0 && reopen) {
    asyncStartSession();
    return;
  }
  SocketSet::SocketList previous;
  if (reopen) sockets_.reopen(identity_.host, identity_.port, log_, previous);
  uint32_t seqId = calls_.saveSealedControl(cmdtype::kAddressChange,
                                            writeSessionRefFields(SessionRefFields{sessionId_, keys_.serverKey()}));
  log("resetNet, seqId=%u,sessionId=%llu", seqId, (unsigned long long)sessionId_);
  if (reopen) sockets_.startReaders(identity_.connUuid, log_);
  sockets_.retire(previous);
}

}  // namespace udpcomm
}  // namespace kiv
