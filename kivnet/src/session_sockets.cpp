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

namespace {

constexpr uint8_t kControlChannel = 0;

}  // namespace

bool UdpClientSession::sendControlPackets(const std::string* const* packets, size_t count, bool endSessionOnError) {
  SessionLock lock(mutex_);
  if (sockets_.empty() || count == 0) return false;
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
  if (sockets_.send(datagrams, kControlChannel, log_)) return true;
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
