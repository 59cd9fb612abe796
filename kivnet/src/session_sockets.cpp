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

UdpClientSession::Sockets UdpClientSession::openSockets() {
  std::vector<std::string> addresses = resolveAddresses(host_, port_);
  std::string v4;
  std::string v6;
  for (const std::string& address : addresses) {
    if (v4.empty() && isIpv4Address(address)) v4 = address;
    if (v6.empty() && isIpv6Address(address)) v6 = address;
  }
  // One socket, of the family the datagrams go out in: IPv4 whenever the
  // host has an IPv4 address, IPv6 only for a host that has none.
  Sockets sockets;
  std::string server = !v4.empty() ? v4 : (ipv6Allowed_ ? v6 : std::string());
  if (server.empty()) {
    log("openSockets, no usable address for host=%s\n", host_.c_str());
    serverAddress_.clear();
    return sockets;
  }
  serverAddress_ = server;
  std::string binding;
  SOCKET fd = openBoundSocket(server, binding);
  if (fd == INVALID_SOCKET) {
    log("openSockets, no socket for %s: %s\n", addressText(server).c_str(), binding.c_str());
    return sockets;
  }
  log("openSockets, fd=%llu for %s, bound: %s\n", (unsigned long long)fd, addressText(server).c_str(),
      binding.c_str());
  bool ipv4 = isIpv4Address(server);
  (ipv4 ? sockets.v4 : sockets.v6) = std::make_shared<SessionSocket>(fd, ipv4);
  return sockets;
}

void UdpClientSession::installSockets(Sockets sockets, std::vector<std::shared_ptr<SessionSocket>>& previous) {
  if (sockets_.v4) previous.push_back(std::move(sockets_.v4));
  if (sockets_.v6) previous.push_back(std::move(sockets_.v6));
  sockets_ = std::move(sockets);
}

void UdpClientSession::startReadLoops() {
  ResendPacketSessionMgr& manager = ResendPacketSessionMgr::getInstance();
  for (auto* s : {&sockets_.v4, &sockets_.v6}) {
    if (*s && !manager.startConnectReadLoop(connUuid_, *s, (*s)->isIPv4()))
      log("startReadLoops, no reader for fd=%llu (session not registered)\n", (unsigned long long)(*s)->socket());
  }
}

void UdpClientSession::retireSockets(std::vector<std::shared_ptr<SessionSocket>>& sockets) {
  for (auto& s : sockets) {
    s->retire();
    retiredSockets_.push_back(std::move(s));
  }
  sockets.clear();
  // Readers of earlier sockets that have ended need no waiting for any more.
  for (auto it = retiredSockets_.begin(); it != retiredSockets_.end();) {
    if ((*it)->waitReaderEnded(0))
      it = retiredSockets_.erase(it);
    else
      ++it;
  }
}

bool UdpClientSession::sendPacket(const std::string& bytes, uint8_t channel, bool endSessionOnError) {
  SessionLock lock(*this);
  if (!sockets_.v4 && !sockets_.v6) return false;
  std::string datagram;
  datagram.reserve(kOuterHeadroom + 1 + bytes.size() + 4 + 16 + 15);
  datagram.resize(kOuterHeadroom);
  datagram.push_back(char(channel));
  datagram += bytes;
  shufPacketInPlace(datagram);
  return sendDatagram(datagram, channel, endSessionOnError);
}

bool UdpClientSession::sendDatagram(const std::string& datagram, uint8_t channel, bool endSessionOnError) {
  SessionLock lock(*this);
  const std::shared_ptr<SessionSocket>& s = sockets_.v4 ? sockets_.v4 : sockets_.v6;
  if (!s) return false;
  int sent = sendto(s->socket(), datagram.data(), int(datagram.size()), 0,
                    reinterpret_cast<const sockaddr*>(serverAddress_.data()), int(serverAddress_.size()));
  if (sent >= 0) return true;
  int error = WSAGetLastError();
  log("sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n", (unsigned long long)s->socket(), int(channel),
      datagram.size(), error);
  if (endSessionOnError) processSessionTimeouted();
  return false;
}

void UdpClientSession::resetNet(uint8_t networkType, bool reopen) {
  SessionLock lock(*this);
  log("enter resetNet,nettype=%d\n", int(networkType));
  networkType_ = networkType;
  applyTimingDefaults();
  if (sessionId_ == 0 && reopen) {
    asyncStartSession();
    return;
  }
  std::vector<std::shared_ptr<SessionSocket>> previous;
  if (reopen) installSockets(openSockets(), previous);
  uint32_t seqId = seq_.next();
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = headerNetTypeFor(cmdtype::kAddressChange, networkType_);
  header.cmdType = cmdtype::kAddressChange;
  header.sessionId = sessionId_;
  std::string packet = sealedControlPacket(threadCipherFor(sessionKey_), header,
                                           writeSessionRefFields(SessionRefFields{sessionId_, serverKey_}));
  log("resetNet, seqId=%u,sessionId=%llu", seqId, (unsigned long long)sessionId_);
  saveOutPacket(makeRecord(seqId, seqId, std::move(packet), false));
  if (reopen) startReadLoops();
  retireSockets(previous);
}

void UdpClientSession::processSessionNatIpChanged(const UdpPacketHeader& header) {
  if (sessionId_ == 0 || header.sessionId != sessionId_) return;
  uint64_t now = nowMs() / 1000;
  if (now <= lastAddressChange_) return;
  lastAddressChange_ = now;
  log("processSessionNatIpChanged");
  resetNet(networkType_, false);
}

}  // namespace udpcomm
}  // namespace kiv
