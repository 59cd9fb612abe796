// Sending and receiving.
#include <errno.h>
#include <string.h>

#include "native.h"
#include "socket_object.h"

using platform::Ref;
using platform::SocketObject;
using platform::failWith;

int platform::failSend(const SocketObject& sock, int err) {
  if (err == EPIPE && sock.sendShut_.load()) return failWith(WSAESHUTDOWN);
  if (err == EAGAIN) return failWith(sock.nonBlocking_.load() ? WSAEWOULDBLOCK : WSAETIMEDOUT);
  // A send from an address the computer no longer has: WinSock's own error for it, which the
  // caller cannot take for a network that is away.
  if (err == ENETUNREACH && platform::native::boundAddressGone(sock.fd_.get()) == 1) return failWith(WSAEADDRNOTAVAIL);
  return failWith(platform::wsaErrorFromErrno(err));
}

namespace {

int sendOn(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (len < 0 || (!buf && len > 0)) return failWith(WSAEFAULT);
  if (to) {
    int minimum = to->sa_family == AF_INET6 ? static_cast<int>(sizeof(SOCKADDR_IN6))
                                            : static_cast<int>(sizeof(SOCKADDR_IN));
    if (tolen < minimum) return failWith(WSAEFAULT);
  }
  if (sock->sendShut_.load()) return failWith(WSAESHUTDOWN);
  for (;;) {
    long n = platform::native::sendToFd(sock->fd_.get(), buf, static_cast<size_t>(len), flags, to,
                                        to ? static_cast<unsigned>(tolen) : 0);
    if (n >= 0) {
      if (sock->type_ == SOCK_DGRAM) sock->bound_.store(true, std::memory_order_release);
      return static_cast<int>(n);
    }
    if (sock->closed_.load()) return failWith(WSAEINTR);
    if (n == -EINTR) continue;
    if (!to && n == -EDESTADDRREQ) return failWith(WSAENOTCONN);
    return platform::failSend(*sock, static_cast<int>(-n));
  }
}

}  // namespace

namespace platform {

int receiveDatagrams(SOCKET s, const native::IoPart* parts, size_t count, int flags, struct sockaddr* from,
                     int* fromlen, unsigned* segmentSize) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  size_t len = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!parts[i].data && parts[i].length > 0) return failWith(WSAEFAULT);
    len += parts[i].length;
  }
  if (len > INT32_MAX) return failWith(WSAEFAULT);
  if (from) {
    int minimum = sock->family_ == AF_INET6 ? static_cast<int>(sizeof(SOCKADDR_IN6))
                                           : static_cast<int>(sizeof(SOCKADDR_IN));
    if (!fromlen || *fromlen < minimum) return failWith(WSAEFAULT);
  }
  if (sock->receiveShut_.load()) return failWith(WSAESHUTDOWN);
  bool datagram = sock->type_ == SOCK_DGRAM;
  // WinSock refuses to wait on a datagram socket that has no local port yet (rather than
  // waiting for ever).
  if (datagram && !sock->hasLocalPort()) return failWith(WSAEINVAL);
  const bool batchable = datagram && (flags & ~MSG_PEEK) == 0;
  for (;;) {
    SOCKADDR_STORAGE source;
    unsigned sourceLen = sizeof source;
    bool truncated = false;
    long n = 0;
    *segmentSize = 0;
    // Datagrams that wait already are taken together and handed out one per call; only when
    // none waits does the call wait in the kernel for one.
    const bool batched = batchable && sock->received_.next(sock->fd_.get(), parts, count, (flags & MSG_PEEK) != 0,
                                                           from ? &source : nullptr, &sourceLen, &n, &truncated,
                                                           segmentSize);
    if (!batched) {
      n = platform::native::recvMsgFd(sock->fd_.get(), parts, count, flags, from ? &source : nullptr, &sourceLen,
                                      &truncated, segmentSize);
    }
    // A call woken by closesocket or shutdown from another thread (Linux reports those as
    // an empty read) fails as it does on Windows.
    if (sock->closed_.load() && n <= 0) return failWith(WSAEINTR);
    if (sock->receiveShut_.load() && (n < 0 || (n == 0 && datagram))) return failWith(WSAESHUTDOWN);
    if (n == -EINTR) continue;
    if (n == -EAGAIN) return failWith(sock->nonBlocking_.load() ? WSAEWOULDBLOCK : WSAETIMEDOUT);
    if (n < 0) return failWith(platform::wsaErrorFromErrno(static_cast<int>(-n)));
    if (from) {
      memcpy(from, &source, sourceLen < static_cast<unsigned>(*fromlen) ? sourceLen : static_cast<unsigned>(*fromlen));
      *fromlen = static_cast<int>(sourceLen);
    }
    // The buffer holds the start of the datagram; the rest is gone.
    if (truncated && datagram) return failWith(WSAEMSGSIZE);
    return static_cast<int>(n);
  }
}

}  // namespace platform

int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  return sendOn(s, buf, len, flags, to, tolen);
}

int send(SOCKET s, const char* buf, int len, int flags) { return sendOn(s, buf, len, flags, nullptr, 0); }

namespace {

int receiveOn(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  if (len < 0 || (!buf && len > 0)) return failWith(WSAEFAULT);
  const platform::native::IoPart part{buf, static_cast<size_t>(len)};
  unsigned segmentSize = 0;
  return platform::receiveDatagrams(s, &part, 1, flags, from, fromlen, &segmentSize);
}

}  // namespace

int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  return receiveOn(s, buf, len, flags, from, fromlen);
}

int recv(SOCKET s, char* buf, int len, int flags) { return receiveOn(s, buf, len, flags, nullptr, nullptr); }
