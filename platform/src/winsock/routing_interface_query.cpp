// SIO_ROUTING_INTERFACE_QUERY: which local address the socket would send to a destination from.
#include <errno.h>
#include <string.h>

#include "native.h"
#include "socket_object.h"

namespace platform {

int routingInterfaceQuery(SocketObject& sock, const void* destination, DWORD destinationLength, void* local,
                          DWORD localLength, DWORD* returned) {
  if (!destination || !local) return failWith(WSAEFAULT);
  // The socket's own family sets the size required of both buffers: 28 bytes for IPv6, otherwise
  // 16.
  const DWORD needed = sock.family_ == AF_INET6 ? sizeof(SOCKADDR_IN6) : sizeof(SOCKADDR_IN);
  if (destinationLength < needed || localLength < needed) return failWith(WSAEFAULT);
  SOCKADDR_STORAGE to{};
  memcpy(&to, destination, needed);
  // The family is read from the aligned copy. It must match the socket's, because needed was
  // chosen from the socket and is passed on as the address length.
  if (to.ss_family != sock.family_) return failWith(WSAEAFNOSUPPORT);
  SOCKADDR_STORAGE from{};
  unsigned fromLength = sizeof from;
  const int rc = native::routeSource(sock.fd_.get(), &to, needed, &from, &fromLength);
  if (rc < 0) return failWith(rc == -ENETUNREACH ? WSAENETUNREACH : wsaErrorFromErrno(-rc));
  memcpy(local, &from, fromLength);
  if (returned) *returned = fromLength;
  return 0;
}

}  // namespace platform
