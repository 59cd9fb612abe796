#include "kivnet/session_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "kivnet/receive_batch.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr int kReceiveBufferSize = 131072;
// A batch is cut after this many datagrams, so that its receivers' per-batch work (a log
// write) comes at least this often under a steady flood.
constexpr int kBatchMax = 32;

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

int SessionSocket::receive(UdpClientSession& session, std::vector<uint8_t>& buffer, SOCKADDR_STORAGE& from) {
  from = SOCKADDR_STORAGE{};
  int fromLength = sizeof from;
  int n = recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                   reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (retired()) return kReaderEnded;
  if (n >= 0) return n;
  int error = WSAGetLastError();
  // An ICMP error about an earlier send, or an interrupted call, says
  // nothing about this socket's future datagrams.
  if (error == WSAEINTR || error == WSAECONNRESET || error == WSAEMSGSIZE) return kNoDatagram;
  session.log("read loop ends, fd=%llu, error=%d\n", (unsigned long long)socket_, error);
  return kReaderEnded;
}

void SessionSocket::handle(UdpClientSession& session, std::vector<uint8_t>& buffer, int length,
                           const SOCKADDR_STORAGE& from) {
  SOCKADDR_IN v4{};
  SOCKADDR_IN6 v6{};
  bool fromIPv4 = from.ss_family == AF_INET;
  if (fromIPv4)
    std::memcpy(&v4, &from, sizeof v4);
  else if (from.ss_family == AF_INET6)
    std::memcpy(&v6, &from, sizeof v6);
  session.holdAcks();
  session.handleRcvedUdpPacket(buffer.data(), size_t(length), v4, v6, isIPv4_, socket_);
  session.flushHeldAcks(socket_);
}

bool SessionSocket::datagramWaiting() const {
  u_long queued = 0;
  return ioctlsocket(socket_, FIONREAD, &queued) == 0 && queued > 0;
}

void SessionSocket::readLoop(UdpClientSession& session) {
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  u_long blocking = 0;
  ioctlsocket(socket_, FIONBIO, &blocking);
  SOCKADDR_STORAGE from{};
  bool ended = false;
  while (!ended) {
    int n = receive(session, buffer, from);
    if (n == kReaderEnded) break;
    if (n == kNoDatagram) continue;
    // The datagrams that came with this one are one batch; it ends before the next wait.
    ReceiveBatch batch;
    handle(session, buffer, n, from);
    for (int taken = 1; taken < kBatchMax && datagramWaiting(); ++taken) {
      n = receive(session, buffer, from);
      if (n == kReaderEnded) {
        ended = true;
        break;
      }
      if (n >= 0) handle(session, buffer, n, from);
    }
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
