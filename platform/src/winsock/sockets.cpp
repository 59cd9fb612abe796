// Creating, naming and ending sockets.
#include <errno.h>
#include <string.h>

#include "native.h"
#include "socket_object.h"

using platform::Ref;
using platform::SocketObject;
using platform::failWith;

namespace {

// The smallest address length WinSock accepts for a family.
int minimumAddressLength(int family) {
  if (family == AF_INET) return static_cast<int>(sizeof(SOCKADDR_IN));
  if (family == AF_INET6) return static_cast<int>(sizeof(SOCKADDR_IN6));
  return static_cast<int>(sizeof(SOCKADDR));
}

bool addressFits(const struct sockaddr* name, int namelen) {
  // The length must cover the family field before sa_family is read, so the order of these tests
  // matters. An AF_INET6 address given with 16 bytes fails, as SOCKADDR_IN6 needs 28.
  return name && namelen >= static_cast<int>(sizeof(ADDRESS_FAMILY)) &&
         namelen >= minimumAddressLength(name->sa_family);
}

}  // namespace

SOCKET socket(int af, int type, int protocol) {
  if (!platform::winsockStarted()) {
    failWith(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  int fd = platform::native::openSocket(af, type, protocol);
  if (fd < 0) {
    // The native calls return a negated errno on failure, so the sign is turned back before the
    // mapping.
    failWith(platform::wsaErrorFromErrno(-fd));
    return INVALID_SOCKET;
  }
  SOCKET s = platform::insertSocket(platform::makeRef<SocketObject>(platform::UniqueFd(fd), af, type));
  // A 0 means the table made no entry; callers test for INVALID_SOCKET, which is not 0.
  if (s == 0) {
    failWith(WSAEMFILE);
    return INVALID_SOCKET;
  }
  return s;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (!addressFits(name, namelen)) return failWith(WSAEFAULT);
  int rc = platform::native::bindFd(sock->fd_.get(), name, static_cast<unsigned>(namelen));
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  // Lets hasLocalPort answer without asking the kernel; the release store pairs with its acquire
  // load.
  sock->bound_.store(true, std::memory_order_release);
  return 0;
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (!addressFits(name, namelen)) return failWith(WSAEFAULT);
  int rc = platform::native::connectFd(sock->fd_.get(), name, static_cast<unsigned>(namelen));
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  return 0;
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (!name || !namelen || *namelen < 0) return failWith(WSAEFAULT);
  SOCKADDR_STORAGE ss;
  unsigned len = sizeof ss;
  int rc = platform::native::localName(sock->fd_.get(), &ss, &len);
  if (rc < 0) return failWith(platform::wsaErrorFromErrno(-rc));
  if (platform::native::portOf(&ss, len) == 0) return failWith(WSAEINVAL);  // not bound yet
  // A buffer too small for the whole address gets nothing, and *namelen stays as it was.
  if (*namelen < static_cast<int>(len)) return failWith(WSAEFAULT);
  memcpy(name, &ss, len);
  *namelen = static_cast<int>(len);
  return 0;
}

int closesocket(SOCKET s) {
  // Removal comes first: from here no new call can find the socket, and of two racing closes one
  // gets the object and the other WSAENOTSOCK.
  Ref<SocketObject> sock = platform::removeSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  // Set before the shutdown below, so that a receive it wakes finds the flag and reports WSAEINTR
  // instead of an empty read.
  sock->closed_.store(true, std::memory_order_release);
  // Other threads inside a call on this socket: shutting it down wakes those that block
  // (Linux does not wake them on close); they then fail with WSAEINTR, as on Windows.
  if (sock->refCount() > 1) platform::native::shutdownFd(sock->fd_.get(), SD_BOTH);
  return 0;
}

int shutdown(SOCKET s, int how) {
  Ref<SocketObject> sock = platform::referenceSocket(s);
  if (!sock) return failWith(WSAENOTSOCK);
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return failWith(WSAEINVAL);
  bool receive = how != SD_SEND;
  bool send = how != SD_RECEIVE;
  // The flags go up before the kernel call, because a reader it wakes checks receiveShut_ to tell
  // a shutdown from an empty datagram. The exchange also tells whether an earlier shutdown had set
  // them.
  bool wasReceiveShut = receive && sock->receiveShut_.exchange(true);
  bool wasSendShut = send && sock->sendShut_.exchange(true);
  int rc = platform::native::shutdownFd(sock->fd_.get(), how);
  // An unconnected datagram socket reports ENOTCONN but is shut down all the same (and its
  // blocked readers are woken); WinSock reports success there.
  if (rc < 0 && !(rc == -ENOTCONN && sock->type_ == SOCK_DGRAM)) {
    // Takes back only what this call set: if SD_SEND succeeded earlier and SD_BOTH now fails,
    // receiveShut_ is cleared and sendShut_ stays.
    if (receive && !wasReceiveShut) sock->receiveShut_.store(false);
    if (send && !wasSendShut) sock->sendShut_.store(false);
    return failWith(platform::wsaErrorFromErrno(-rc));
  }
  return 0;
}
