// Opening and binding a session's socket at each key exchange, its readers,
// retiring replaced sockets, and sending datagrams.
#include "kivnet/socket_set.h"

#include <cstring>

#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/session_address.h"
#include "kivnet/session_socket.h"

namespace kiv {
namespace udpcomm {

// Moves the current sockets to `previous` instead of ending them here; the caller passes that list
// to retire() once startReaders() has run for the new socket. Both slots are empty from here on,
// so a failure below leaves the session without a socket.
void SocketSet::reopen(const std::string& host, uint16_t port, SessionLog& log, SocketList& previous) {
  if (v4_) previous.push_back(std::move(v4_));
  if (v6_) previous.push_back(std::move(v6_));
  v4_.reset();
  v6_.reset();
  std::vector<std::string> addresses = resolveAddresses(host, port);
  std::string v4;
  std::string v6;
  // The first address of each family in the resolver's order wins; later ones are ignored.
  for (const std::string& address : addresses) {
    if (v4.empty() && isIpv4Address(address)) v4 = address;
    if (v6.empty() && isIpv6Address(address)) v6 = address;
  }
  // One socket, of the family the datagrams go out in: IPv4 whenever the
  // host has an IPv4 address, IPv6 only for a host that has none.
  std::string server = !v4.empty() ? v4 : (ipv6Allowed_ ? v6 : std::string());
  if (server.empty()) {
    log.log("openSockets, no usable address for host=%s\n", host.c_str());
    // With the address cleared, needsNewSocket() answers false, so only another reopen() resolves
    // the host again.
    serverAddress_.clear();
    return;
  }
  // Stored before the socket is opened: when opening fails, needsNewSocket() still has a
  // destination to look up a local address for.
  serverAddress_ = server;
  std::string binding;
  const uint32_t ifIndex = unicastInterface_ ? unicastInterface_() : 0;
  SOCKET fd = openBoundSocket(server, ifIndex, binding);
  // Remembers the interface the socket was opened for, with 0 for a loopback server or a failed
  // open. needsNewSocket() compares against it by the same loopback rule, and datagramLost() takes
  // 0 to mean that no interface was kept.
  keptInterface_ = fd != INVALID_SOCKET && !isLoopbackAddress(server) ? ifIndex : 0;
  if (fd == INVALID_SOCKET) {
    // The session waits as while the network is away: the next change of the network, or its
    // next send, looks again (needsNewSocket).
    log.log("openSockets, no socket for %s: %s\n", addressText(server).c_str(), binding.c_str());
    return;
  }
  log.log("openSockets, fd=%llu for %s, bound: %s\n", (unsigned long long)fd, addressText(server).c_str(),
          binding.c_str());
  bool ipv4 = isIpv4Address(server);
  (ipv4 ? v4_ : v6_) = std::make_shared<SessionSocket>(fd, ipv4);
}

// A socket the manager refuses stays in its slot and can still send; the refusal is only logged.
void SocketSet::startReaders(const std::string& connUuid, SessionLog& log) {
  ResendPacketSessionMgr& manager = ResendPacketSessionMgr::getInstance();
  for (auto* s : {&v4_, &v6_}) {
    if (*s && !manager.startConnectReadLoop(connUuid, *s, (*s)->isIPv4()))
      log.log("startReadLoops, no reader for fd=%llu (session not registered)\n", (unsigned long long)(*s)->socket());
  }
}

// Retired sockets are parked in `retired_` until their readers have ended, and takeAll() hands out
// those still left. The sweep covers earlier ones too, and runs even when `sockets` is empty.
void SocketSet::retire(SocketList& sockets) {
  for (auto& s : sockets) {
    s->retire();
    retired_.push_back(std::move(s));
  }
  sockets.clear();
  // Readers of earlier sockets that have ended need no waiting for any more.
  for (auto it = retired_.begin(); it != retired_.end();) {
    if ((*it)->waitReaderEnded(0))
      it = retired_.erase(it);
    else
      ++it;
  }
}

// Acts only when both families are open and `socket` is one of them; otherwise the list stays
// empty and nothing is dropped.
void SocketSet::keepOnly(SOCKET socket, SessionLog& log) {
  SocketList unused;
  if (v4_ && v4_->socket() == socket && v6_) {
    log.log("udp traffic is from ipv4, now close ipv6fd=%llu,use ipv4fd=%llu\n", (unsigned long long)v6_->socket(),
            (unsigned long long)socket);
    unused.push_back(std::move(v6_));
  } else if (v6_ && v6_->socket() == socket && v4_) {
    log.log("udp traffic is from ipv6, now close ipv4fd=%llu,use ipv6fd=%llu\n", (unsigned long long)v4_->socket(),
            (unsigned long long)socket);
    unused.push_back(std::move(v4_));
  }
  retire(unused);
}

// Hands over the current and the retired sockets alike and leaves the set empty, so ending them
// and waiting for their readers falls to the caller.
SocketSet::SocketList SocketSet::takeAll(SessionLog& log) {
  SocketList sockets;
  if (v4_) log.log("enter clientsession destory, clientIpV4Fd_=%llu\n", (unsigned long long)v4_->socket());
  if (v6_) log.log("enter clientsession destory, clientIpV6Fd_=%llu\n", (unsigned long long)v6_->socket());
  if (v4_) sockets.push_back(std::move(v4_));
  if (v6_) sockets.push_back(std::move(v6_));
  for (auto& s : retired_) sockets.push_back(std::move(s));
  retired_.clear();
  return sockets;
}

// False with no socket leaves the last error as it was, so a caller that reads it checks empty()
// first, as TunnelSender::sendChannelData does.
bool SocketSet::send(const std::string& datagram, uint8_t channel, SessionLog& log, uint64_t nowMs) {
  const std::shared_ptr<SessionSocket>& s = current();
  if (!s) return false;
  int sent = sendto(s->socket(), datagram.data(), int(datagram.size()), 0,
                    reinterpret_cast<const sockaddr*>(serverAddress_.data()), int(serverAddress_.size()));
  if (sent >= 0) return true;
  int error = WSAGetLastError();
  log.logSendFailure(nowMs, "sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n",
                     (unsigned long long)s->socket(), int(channel), datagram.size(), error);
  // Put back after logging, which may overwrite the thread's last error; callers read it after a
  // false return.
  WSASetLastError(error);
  return false;
}

bool SocketSet::send(const std::vector<std::string>& datagrams, uint8_t channel, SessionLog& log, uint64_t nowMs) {
  if (datagrams.size() == 1) return send(datagrams.front(), channel, log, nowMs);
  const std::shared_ptr<SessionSocket>& s = current();
  if (!s) return false;
  size_t failedSize = 0;
  if (s->sendAll(datagrams.data(), datagrams.size(), reinterpret_cast<const sockaddr*>(serverAddress_.data()),
                 int(serverAddress_.size()), &failedSize))
    return true;
  int error = WSAGetLastError();
  log.logSendFailure(nowMs, "sendPacket failed, fd=%llu, channel=%d, size=%zu, error=%d\n",
                     (unsigned long long)s->socket(), int(channel), failedSize, error);
  WSASetLastError(error);
  return false;
}

// Copies out what a send needs, so that the caller can release the session lock before sending;
// the shared pointer keeps the socket object alive if reopen() replaces it meanwhile. The size
// check keeps the copy within `server`.
bool SocketSet::sendTarget(std::shared_ptr<SessionSocket>& socket, SOCKADDR_STORAGE& server,
                           int& serverLength) const {
  socket = current();
  if (!socket || serverAddress_.size() > sizeof server) return false;
  std::memcpy(&server, serverAddress_.data(), serverAddress_.size());
  serverLength = int(serverAddress_.size());
  return true;
}

// Compares where the system would send from now with what the socket is bound to. Without a
// socket, the answer is yes as soon as there is a local address to use. With one, a change of
// either address or interface is enough: the same address with interface 7 where 5 was kept gives
// true.
bool SocketSet::needsNewSocket(SessionLog& log) const {
  if (serverAddress_.empty()) return false;
  const uint32_t ifIndex = unicastInterface_ ? unicastInterface_() : 0;
  std::string why;
  const std::string chosen = localAddressFor(serverAddress_, ifIndex, why);
  const std::shared_ptr<SessionSocket>& s = current();
  if (!s) return !chosen.empty();
  const uint32_t keptTo = isLoopbackAddress(serverAddress_) ? 0 : ifIndex;
  const std::string bound = boundAddress(s->socket());
  // If no local address can be chosen while the socket is bound to one, they differ, and the
  // socket counts as outdated.
  if (bound == chosen && keptTo == keptInterface_) return false;
  log.log("the socket fd=%llu is bound to %s (interface %u), the system sends from %s (interface %u)%s%s\n",
          (unsigned long long)s->socket(), bound.empty() ? "none" : addressText(bound).c_str(), keptInterface_,
          chosen.empty() ? "none" : addressText(chosen).c_str(), keptTo, chosen.empty() ? ": " : "",
          chosen.empty() ? why.c_str() : "");
  return true;
}

// These three errors count as a lost datagram only while the socket is kept to an interface; with
// `keptInterface_` 0 the answer is false whatever the error.
bool SocketSet::datagramLost(int wsaError) const {
  return keptInterface_ != 0 && (wsaError == WSAENETUNREACH || wsaError == WSAEHOSTUNREACH || wsaError == WSAENETDOWN);
}

// Only an IPv4 server address is checked; for any other, each source passes. Address and port are
// both in network byte order, so they compare without conversion.
bool SocketSet::fromServer(const SOCKADDR_IN& source) const {
  if (!isIpv4Address(serverAddress_)) return true;
  SOCKADDR_IN server;
  std::memcpy(&server, serverAddress_.data(), sizeof server);
  return source.sin_addr.s_addr == server.sin_addr.s_addr && source.sin_port == server.sin_port;
}

}  // namespace udpcomm
}  // namespace kiv
