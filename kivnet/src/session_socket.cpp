#include "kivnet/session_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>

#include <algorithm>
#include <cstring>
#include <vector>

// Older SDK headers lack the UDP offload names; the values are the system's.
#ifndef UDP_SEND_MSG_SIZE
#define UDP_SEND_MSG_SIZE 2
#endif
#ifndef UDP_RECV_MAX_COALESCED_SIZE
#define UDP_RECV_MAX_COALESCED_SIZE 3
#endif
#ifndef UDP_COALESCED_INFO
#define UDP_COALESCED_INFO 3
#endif

#include "kivnet/receive_batch.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

constexpr int kReceiveBufferSize = 131072;
// A read round is cut after this many receives, so that its receivers' per-batch work (a log
// write) comes at least this often under a steady flood.
constexpr int kBatchMax = 32;
// Joined datagrams fit the receive buffer whole.
constexpr DWORD kCoalescedMax = 65527;
// One segmented send stays within one UDP datagram's length and the system's segment count.
constexpr size_t kRunBytes = 65507;
constexpr size_t kRunDatagrams = 64;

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
  auto start = std::make_unique<ReaderStart>(ReaderStart{self, std::move(session)});
  self->thread_ = CreateThread(nullptr, 0, &SessionSocket::readThread, start.get(), 0, &self->threadId_);
  if (self->thread_ == nullptr) return false;
  start.release();  // the reader thread owns it from here (readThread)
  self->readerRunning_ = true;
  return true;
}

DWORD WINAPI SessionSocket::readThread(LPVOID parameter) {
  std::unique_ptr<ReaderStart> start(static_cast<ReaderStart*>(parameter));
  start->socket->readLoop(*start->session);
  start->socket->readerEnded();
  return 0;
}

void SessionSocket::enableCoalescing(UdpClientSession& session) {
  DWORD size = kCoalescedMax;
  if (setsockopt(socket_, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<const char*>(&size),
                 sizeof size) != 0) {
    // Without it every datagram arrives alone, which recvfrom handles as well.
    session.log("udp receive coalescing unavailable, fd=%llu, error=%d\n", (unsigned long long)socket_,
                WSAGetLastError());
    return;
  }
  GUID id = WSAID_WSARECVMSG;
  DWORD returned = 0;
  LPFN_WSARECVMSG function = nullptr;
  if (WSAIoctl(socket_, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function, &returned,
               nullptr, nullptr) != 0 ||
      function == nullptr) {
    // Joined datagrams could not be told apart: coalescing goes off again.
    session.log("WSARecvMsg unavailable, fd=%llu, error=%d\n", (unsigned long long)socket_, WSAGetLastError());
    size = 0;
    setsockopt(socket_, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<const char*>(&size), sizeof size);
    return;
  }
  recvMsg_ = function;
}

int SessionSocket::receive(UdpClientSession& session, std::vector<uint8_t>& buffer, SOCKADDR_STORAGE& from,
                           DWORD* segmentSize) {
  from = SOCKADDR_STORAGE{};
  *segmentSize = 0;
  int n;
  if (recvMsg_ != nullptr) {
    WSABUF data{ULONG(buffer.size()), reinterpret_cast<char*>(buffer.data())};
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(DWORD))] = {};
    WSAMSG msg{};
    msg.name = reinterpret_cast<LPSOCKADDR>(&from);
    msg.namelen = sizeof from;
    msg.lpBuffers = &data;
    msg.dwBufferCount = 1;
    msg.Control = WSABUF{ULONG(sizeof control), control};
    DWORD received = 0;
    n = recvMsg_(socket_, &msg, &received, nullptr, nullptr) == 0 ? int(received) : SOCKET_ERROR;
    if (n >= 0) {
      for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c != nullptr; c = WSA_CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_UDP && c->cmsg_type == UDP_COALESCED_INFO)
          std::memcpy(segmentSize, WSA_CMSG_DATA(c), sizeof *segmentSize);
      }
    }
  } else {
    int fromLength = sizeof from;
    n = recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), int(buffer.size()), 0,
                 reinterpret_cast<sockaddr*>(&from), &fromLength);
  }
  if (retired()) return kReaderEnded;
  if (n >= 0) return n;
  int error = WSAGetLastError();
  // Cut short (a datagram, or joined datagrams, longer than the buffer): only its start
  // arrived, which must not be handed on as whole datagrams.
  if (error == WSAEMSGSIZE) {
    countTruncated(session);
    return kNoDatagram;
  }
  // An ICMP error about an earlier send, or an interrupted call, says nothing about this
  // socket's future datagrams.
  if (error == WSAEINTR || error == WSAECONNRESET) return kNoDatagram;
  session.log("read loop ends, fd=%llu, error=%d\n", (unsigned long long)socket_, error);
  return kReaderEnded;
}

void SessionSocket::countTruncated(UdpClientSession& session) {
  const uint64_t count = truncatedReceives_.fetch_add(1, std::memory_order_relaxed) + 1;
  // A line at each power of two: a flood of them cannot flood the log.
  if ((count & (count - 1)) == 0)
    session.log("truncated datagram dropped, fd=%llu, dropped=%llu\n", (unsigned long long)socket_,
                (unsigned long long)count);
}

void SessionSocket::handle(UdpClientSession& session, std::vector<uint8_t>& buffer, int length, DWORD segmentSize,
                           const SOCKADDR_STORAGE& from) {
  SOCKADDR_IN v4{};
  SOCKADDR_IN6 v6{};
  bool fromIPv4 = from.ss_family == AF_INET;
  if (fromIPv4)
    std::memcpy(&v4, &from, sizeof v4);
  else if (from.ss_family == AF_INET6)
    std::memcpy(&v6, &from, sizeof v6);
  const size_t total = size_t(length);
  // A joined datagram holds datagrams of one size, the last possibly shorter.
  if (segmentSize != 0 && size_t(segmentSize) < total)
    session.handleRcvedUdpPackets(buffer.data(), total, size_t(segmentSize), v4, v6, isIPv4_, socket_);
  else
    session.handleRcvedUdpPacket(buffer.data(), total, v4, v6, isIPv4_, socket_);
}

bool SessionSocket::datagramWaiting() const {
  u_long queued = 0;
  return ioctlsocket(socket_, FIONREAD, &queued) == 0 && queued > 0;
}

void SessionSocket::readLoop(UdpClientSession& session) {
  std::vector<uint8_t> buffer(kReceiveBufferSize);
  u_long blocking = 0;
  ioctlsocket(socket_, FIONBIO, &blocking);
  enableCoalescing(session);
  SOCKADDR_STORAGE from{};
  DWORD segmentSize = 0;
  bool ended = false;
  while (!ended) {
    int n = receive(session, buffer, from, &segmentSize);
    if (n == kReaderEnded) break;
    if (n == kNoDatagram) continue;
    // The datagrams that came with this one are one batch; it ends before the next wait. The
    // acknowledgements of what this thread handles meanwhile are held until then.
    ReceiveBatch batch;
    HeldAcks acks = session.heldAcks();
    acks.holdAcks();
    handle(session, buffer, n, segmentSize, from);
    // The round ends when the socket runs dry, or after kBatchMax receives with datagrams
    // still waiting: a backlog, which the session counts.
    bool holdsMore = false;
    for (int taken = 1; !ended && (holdsMore = datagramWaiting()) && taken < kBatchMax; ++taken) {
      n = receive(session, buffer, from, &segmentSize);
      if (n == kReaderEnded) ended = true;
      else if (n >= 0) handle(session, buffer, n, segmentSize, from);
    }
    session.receivesEnd(holdsMore && !ended);
    acks.flushHeldAcks(socket_);
  }
  session.receivesEnd(false);
  session.heldAcks().sendHeldAcks();
}

size_t SessionSocket::sendRun(const Datagram* datagrams, size_t count, const sockaddr* to, int toLength) {
  WSABUF buffers[kRunDatagrams];
  size_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    buffers[i] = WSABUF{ULONG(datagrams[i].length), reinterpret_cast<char*>(const_cast<uint8_t*>(datagrams[i].data))};
    total += datagrams[i].length;
  }
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(DWORD))] = {};
  WSAMSG msg{};
  msg.name = const_cast<LPSOCKADDR>(to);
  msg.namelen = toLength;
  msg.lpBuffers = buffers;
  msg.dwBufferCount = ULONG(count);
  msg.Control = WSABUF{ULONG(sizeof control), control};
  WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg);
  c->cmsg_len = WSA_CMSG_LEN(sizeof(DWORD));
  c->cmsg_level = IPPROTO_UDP;
  c->cmsg_type = UDP_SEND_MSG_SIZE;
  const DWORD segmentSize = DWORD(datagrams[0].length);
  std::memcpy(WSA_CMSG_DATA(c), &segmentSize, sizeof segmentSize);
  DWORD sent = 0;
  if (WSASendMsg(socket_, &msg, 0, &sent, nullptr, nullptr) != 0) return 0;
  // Fewer bytes: the datagrams before the one the system refused, all but the run's last of
  // segmentSize bytes.
  return sent >= total ? count : std::min<size_t>(count, sent / segmentSize);
}

bool SessionSocket::sendAll(const std::string* datagrams, size_t count, const sockaddr* to, int toLength,
                            size_t* failedSize) {
  thread_local std::vector<Datagram> views;
  views.clear();
  for (size_t i = 0; i < count; ++i) {
    if (!datagrams[i].empty())
      views.push_back({reinterpret_cast<const uint8_t*>(datagrams[i].data()), datagrams[i].size()});
  }
  const size_t sent = sendDatagrams(views.data(), views.size(), to, toLength);
  if (sent == views.size()) return true;
  *failedSize = views[sent].length;
  return false;
}

size_t SessionSocket::sendDatagrams(const Datagram* datagrams, size_t count, const sockaddr* to, int toLength) {
  size_t sent = 0;
  while (sent < count) {
    const size_t size = datagrams[sent].length;
    size_t end = sent + 1;
    const size_t most = std::min(kRunDatagrams, size != 0 ? kRunBytes / size : 1);
    while (end < count && end - sent < most && datagrams[end].length == size) ++end;
    if (end < count && end - sent < most && datagrams[end].length != 0 &&
        datagrams[end].length < size)
      ++end;
    if (end - sent > 1) {
      const size_t went = sendRun(datagrams + sent, end - sent, to, toLength);
      if (went == 0) return sent;
      // A run cut short goes on from the datagram the system refused: sent again, it fails
      // with its own error or, where the refusal has passed, goes out.
      sent += went;
      continue;
    }
    if (sendto(socket_, reinterpret_cast<const char*>(datagrams[sent].data), int(datagrams[sent].length), 0, to,
               toLength) == SOCKET_ERROR)
      return sent;
    ++sent;
  }
  return sent;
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
