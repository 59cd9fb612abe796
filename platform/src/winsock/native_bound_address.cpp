// Whether the address a socket is bound to is still one of this computer's. Linux refuses a
// send from an address that has gone with the error of a network that is away (ENETUNREACH);
// WinSock tells the two apart, and the caller acts on the difference: a network comes back, a
// gone address does not.
#include "native.h"

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace native {

int boundAddressGone(int fd) {
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return -errno;
  if (bound.ss_family == AF_INET) {
    sockaddr_in& v4 = reinterpret_cast<sockaddr_in&>(bound);
    if (v4.sin_addr.s_addr == htonl(INADDR_ANY)) return 0;
    v4.sin_port = 0;
  } else if (bound.ss_family == AF_INET6) {
    sockaddr_in6& v6 = reinterpret_cast<sockaddr_in6&>(bound);
    if (IN6_IS_ADDR_UNSPECIFIED(&v6.sin6_addr)) return 0;
    v6.sin6_port = 0;
  } else {
    return 0;
  }
  // Only a local address can be bound: a second socket tries it.
  const int probe = ::socket(bound.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return -errno;
  const int rc = ::bind(probe, reinterpret_cast<const sockaddr*>(&bound), length);
  const int error = errno;
  ::close(probe);
  if (rc == 0) return 0;
  return error == EADDRNOTAVAIL ? 1 : -error;
}

}  // namespace native
}  // namespace platform
