// The interface a socket's unicast datagrams leave by, on the Linux side: the kernel's own
// IP_UNICAST_IF / IPV6_UNICAST_IF, which, like WinSock's, choose the route among those through
// that interface only and leave receiving alone. The kernel takes the index in network byte
// order for both families.
#include "native.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {
namespace native {

int setUnicastInterface(int fd, bool ipv6, unsigned ifIndex) {
  const int value = static_cast<int>(htonl(ifIndex));
  const int rc = ipv6 ? ::setsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_IF, &value, sizeof value)
                      : ::setsockopt(fd, IPPROTO_IP, IP_UNICAST_IF, &value, sizeof value);
  return rc == 0 ? 0 : -errno;
}

int getUnicastInterface(int fd, bool ipv6, unsigned* ifIndex) {
  int value = 0;
  socklen_t length = sizeof value;
  const int rc = ipv6 ? ::getsockopt(fd, IPPROTO_IPV6, IPV6_UNICAST_IF, &value, &length)
                      : ::getsockopt(fd, IPPROTO_IP, IP_UNICAST_IF, &value, &length);
  if (rc != 0) return -errno;
  *ifIndex = ntohl(static_cast<uint32_t>(value));
  return 0;
}

}  // namespace native
}  // namespace platform
