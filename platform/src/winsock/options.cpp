// Socket options and ioctlsocket.
#include <string.h>

#include "native.h"
#include "socket_object.h"

using platform::Ref;
using platform::SocketObject;
using platform::failWith;

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (!optval || optlen < 0) return failWith(WSAEFAULT);
  int rc;
  if (platform::setOffloadOption(*sock, level, optname, optval, optlen, &rc)) return rc;
  if (platform::setUnicastInterfaceOption(*sock, level, optname, optval, optlen, &rc)) return rc;
  if (platform::native::isTimeoutOption(level, optname)) {
    // WinSock takes a DWORD of milliseconds where Linux takes a timeval.
    if (optlen < static_cast<int>(sizeof(DWORD))) return failWith(WSAEFAULT);
    DWORD ms;
    memcpy(&ms, optval, sizeof ms);
    rc = platform::native::setTimeoutMs(sock->fd_.get(), optname, ms);
    if (rc == 0) (optname == SO_RCVTIMEO ? sock->receiveTimeoutMs_ : sock->sendTimeoutMs_).store(ms);
  } else {
    rc = platform::native::setOption(sock->fd_.get(), level, optname, optval, static_cast<unsigned>(optlen));
  }
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (!optval || !optlen || *optlen < 0) return failWith(WSAEFAULT);
  int offloadResult;
  if (platform::getOffloadOption(*sock, level, optname, optval, optlen, &offloadResult)) return offloadResult;
  if (platform::getUnicastInterfaceOption(*sock, level, optname, optval, optlen, &offloadResult)) return offloadResult;
  if (platform::native::isTimeoutOption(level, optname)) {
    if (*optlen < static_cast<int>(sizeof(DWORD))) return failWith(WSAEFAULT);
    DWORD value = (optname == SO_RCVTIMEO ? sock->receiveTimeoutMs_ : sock->sendTimeoutMs_).load();
    memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
  }
  unsigned len = static_cast<unsigned>(*optlen);
  int rc = platform::native::getOption(sock->fd_.get(), level, optname, optval, &len);
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  *optlen = static_cast<int>(len);
  if (len == sizeof(int) && platform::native::isBufferSizeOption(level, optname)) {
    // Linux reports twice the size asked for (it counts its own overhead); WinSock reports
    // the size itself.
    int value;
    memcpy(&value, optval, sizeof value);
    value /= 2;
    memcpy(optval, &value, sizeof value);
  } else if (len == sizeof(int) && platform::native::isErrorOption(level, optname)) {
    int value;
    memcpy(&value, optval, sizeof value);
    if (value != 0) value = platform::wsaErrorFromErrno(value);
    memcpy(optval, &value, sizeof value);
  }
  return 0;
}

int ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (!argp) return failWith(WSAEFAULT);
  if (cmd == FIONBIO) {
    bool on = *argp != 0;
    int rc = platform::native::setNonBlocking(sock->fd_.get(), on);
    if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
    sock->nonBlocking_.store(on);
    return 0;
  }
  if (cmd == FIONREAD) {
    // A datagram already taken from the kernel is what a read gets next. When none is, the
    // datagrams waiting are taken now rather than counted, so that the read that follows
    // is served without a system call; only an error owed to that read leaves the count to
    // the kernel.
    if (const size_t held = sock->received_.heldBytes()) {
      *argp = static_cast<u_long>(held);
      return 0;
    }
    if (sock->type_ == SOCK_DGRAM && !sock->closed_.load() && !sock->receiveShut_.load()) {
      const long held = sock->received_.refill(sock->fd_.get());
      if (held >= 0) {
        *argp = static_cast<u_long>(held);
        return 0;
      }
    }
    unsigned long n = 0;
    int rc = platform::native::bytesReadable(sock->fd_.get(), &n);
    if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
    *argp = n;
    return 0;
  }
  return failWith(WSAEINVAL);
}
