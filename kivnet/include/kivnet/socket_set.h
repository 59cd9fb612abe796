// A session's sockets: the one opened at each key exchange (IPv4, or IPv6 for
// a host without an IPv4 address), the server address the datagrams go to,
// and the sockets retired by a later exchange or an address change whose
// readers have not ended yet.
//
// Thread: any thread with the session's lock held, which guards every field.
// Taking the resend manager's lock (to start readers) comes after it. A
// socket itself may be sent on from any thread without the lock
// (sendTarget hands one out for that).
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/session_log.h"

namespace kiv {
namespace udpcomm {

class SessionSocket;

class SocketSet {
 public:
  using SocketList = std::vector<std::shared_ptr<SessionSocket>>;

  // Where each socket opened from now on sends from: the interface index that
  // `source` gives at that moment (UdpSessionConfig::unicastInterface).
  void setUnicastInterfaceSource(std::function<uint32_t()> source) { unicastInterface_ = std::move(source); }
  // Opens a socket for the host's address in place of the current ones, which
  // are added to `previous` (to be retired once the new one is in use).
  void reopen(const std::string& host, uint16_t port, SessionLog& log, SocketList& previous);
  // Starts a reader for each open socket of the session connUuid.
  void startReaders(const std::string& connUuid, SessionLog& log);
  // Stops the readers of `sockets` and keeps them until their readers end.
  void retire(SocketList& sockets);
  // The server answered on `socket`: any other open socket is retired.
  void keepOnly(SOCKET socket, SessionLog& log);
  // Every socket, open or retired, out of the set (the session is destroyed).
  SocketList takeAll(SessionLog& log);

  bool empty() const { return !v4_ && !v6_; }
  // Sends a finished datagram to the server; false when it failed, which is logged (a few
  // lines a second at most, on the clock's `nowMs`), its error left in WSAGetLastError.
  bool send(const std::string& datagram, uint8_t channel, SessionLog& log, uint64_t nowMs);
  // Sends the datagrams of `channel` in order, runs of equal ones together; false when one
  // did not leave.
  bool send(const std::vector<std::string>& datagrams, uint8_t channel, SessionLog& log, uint64_t nowMs);
  // The socket and address to send on without the lock; false when none.
  bool sendTarget(std::shared_ptr<SessionSocket>& socket, SOCKADDR_STORAGE& server, int& serverLength) const;
  // Whether `socket` is still the one datagrams go out on.
  bool isCurrent(const std::shared_ptr<SessionSocket>& socket) const { return current() == socket; }
  std::shared_ptr<SessionSocket> currentSocket() const { return current(); }
  bool fromServer(const SOCKADDR_IN& source) const;
  // Whether the current socket is not where the system would send to the server from now (its
  // address or interface differ, it has one and the system none, or none and the system one):
  // then a reopen makes it so. Asks the system each time: nothing of an earlier answer is kept.
  bool needsNewSocket(SessionLog& log) const;
  // Whether a send that failed with `wsaError` only lost its datagram: the socket keeps to an
  // interface (the owner's choice of network, which it follows when the network moves) and
  // that network is away for now (the link is down, no route through it; the socket's own
  // address is still the computer's, or the error would be WSAEADDRNOTAVAIL). The session then
  // goes on as over a path that loses datagrams (SessionContext::sendFailed).
  bool datagramLost(int wsaError) const;

 private:
  const std::shared_ptr<SessionSocket>& current() const { return v4_ ? v4_ : v6_; }

  std::shared_ptr<SessionSocket> v4_;  // guarded by the session's lock
  std::shared_ptr<SessionSocket> v6_;  // guarded by the session's lock
  SocketList retired_;                 // guarded by the session's lock
  std::string serverAddress_;          // guarded by the session's lock; raw socket address
  bool ipv6Allowed_ = true;            // guarded by the session's lock
  std::function<uint32_t()> unicastInterface_;  // set before the first socket opens
  uint32_t keptInterface_ = 0;         // guarded by the session's lock; the current socket's (0: none)
};

}  // namespace udpcomm
}  // namespace kiv
