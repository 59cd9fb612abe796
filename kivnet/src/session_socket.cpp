#include "kivnet/session_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr int kReceiveBufferSize = 131072;

struct ReaderStart {
  std::shared_ptr<SessionSocket> socket;
  std::shared_ptr<UdpClientSession> session;
};

}  // namespace

SessionSocket::~SessionSocket() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closeSocketLocked();
  }
  if (thread_ != nullptr) CloseHandle(thread_);
}

bool SessionSocket::startReader(const std::shared_ptr<SessionSocket>& self, std::shared_ptr<UdpClientSession> session) {
  std::lock_guard<std::mutex> lock(self->mutex_);
  if (self->retired_ || self->closed_ || self->readerRunning_ || self->thread_ != nullptr) return false;
  auto* start = new ReaderStart{self, std::move(session)};
  self->thread_ = CreateThread(nullptr, 0, &SessionSocket::readThread, start, 0, &self->threadId_);
  if (self->thread_ == nullptr) {
    delete start;
    return false;
  }
  self->readerRunning_ = true;
  return true;
}

DWORD WINAPI SessionSocket::readThread(LPVOID parameter) {
  std::unique_ptr<ReaderStart> start(static_cast<ReaderStart*>(parameter));
  start->socket->readLoop(*start->session);
  start->socket->readerEnded();
  return 0;
}

void SessionSocket::readLoop(UdpClientSession& session) {
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  u_long blocking = 0;
  ioctlsocket(socket_, FIONBIO, &blocking);
  for (;;) {
    SOCKADDR_STORAGE from{};
    int fromLength = sizeof from;
    int n = recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (retired()) break;
    if (n < 0) {
      int error = WSAGetLastError();
      // An ICMP error about an earlier send, or an interrupted call, says
      // nothing about this socket's future datagrams.
      if (error == WSAEINTR || error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
      session.log("read loop ends, fd=%llu, error=%d\n", (unsigned long long)socket_, error);
      break;
    }
    SOCKADDR_IN v4{};
    SOCKADDR_IN6 v6{};
    bool fromIPv4 = from.ss_family == AF_INET;
    if (fromIPv4)
      std::memcpy(&v4, &from, sizeof v4);
    else if (from.ss_family == AF_INET6)
      std::memcpy(&v6, &from, sizeof v6);
    session.holdAcks();
    session.handleRcvedUdpPacket(buffer.data(), size_t(n), v4, v6, isIPv4_, socket_);
    session.flushHeldAcks(socket_);
  }
  session.sendHeldAcks();
}

void SessionSocket::readerEnded() {
  std::lock_guard<std::mutex> lock(mutex_);
  readerRunning_ = false;
  closeSocketLocked();
}

void SessionSocket::closeSocketLocked() {
  if (closed_ || socket_ == INVALID_SOCKET) return;
  closed_ = true;
  closesocket(socket_);
}

void SessionSocket::retire() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (retired_) return;
  retired_ = true;
  if (closed_) return;
  if (readerRunning_)
    shutdown(socket_, SD_RECEIVE);
  else
    closeSocketLocked();
}

bool SessionSocket::retired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return retired_;
}

bool SessionSocket::waitReaderEnded(DWORD milliseconds) {
  HANDLE thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!readerRunning_ || threadId_ == GetCurrentThreadId()) return true;
    thread = thread_;
  }
  return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
}

}  // namespace udpcomm
}  // namespace kiv
