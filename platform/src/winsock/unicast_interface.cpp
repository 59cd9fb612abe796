// IP_UNICAST_IF and IPV6_UNICAST_IF: WinSock takes the interface index in network byte order
// for IPv4 and in host order for IPv6; the index itself is the system's interface index.
#include <string.h>

#include "native.h"
#include "socket_object.h"

namespace platform {

namespace {

// The option's family, or 0 when (level, name) is another option.
int unicastInterfaceFamily(int level, int name) {
  if (level == IPPROTO_IP && name == IP_UNICAST_IF) return AF_INET;
  if (level == IPPROTO_IPV6 && name == IPV6_UNICAST_IF) return AF_INET6;
  return 0;
}

}  // namespace

bool setUnicastInterfaceOption(SocketObject& sock, int level, int name, const char* value, int length, int* result) {
  const int family = unicastInterfaceFamily(level, name);
  if (family == 0) return false;
  DWORD given;
  if (length < static_cast<int>(sizeof given)) {
    *result = failWith(WSAEFAULT);
    return true;
  }
  memcpy(&given, value, sizeof given);
  // The option belongs to the socket's own family, as WinSock has it.
  if (sock.family_ != family) {
    *result = failWith(WSAEINVAL);
    return true;
  }
  const unsigned ifIndex = family == AF_INET ? ntohl(given) : given;
  const int rc = native::setUnicastInterface(sock.fd_.get(), family == AF_INET6, ifIndex);
  *result = rc < 0 ? failWith(wsaErrorFromErrno(-rc)) : 0;
  return true;
}

bool getUnicastInterfaceOption(SocketObject& sock, int level, int name, char* value, int* length, int* result) {
  const int family = unicastInterfaceFamily(level, name);
  if (family == 0) return false;
  if (*length < static_cast<int>(sizeof(DWORD))) {
    *result = failWith(WSAEFAULT);
    return true;
  }
  if (sock.family_ != family) {
    *result = failWith(WSAEINVAL);
    return true;
  }
  unsigned ifIndex = 0;
  const int rc = native::getUnicastInterface(sock.fd_.get(), family == AF_INET6, &ifIndex);
  if (rc < 0) {
    *result = failWith(wsaErrorFromErrno(-rc));
    return true;
  }
  const DWORD stored = family == AF_INET ? htonl(ifIndex) : ifIndex;
  memcpy(value, &stored, sizeof stored);
  *length = sizeof stored;
  *result = 0;
  return true;
}

}  // namespace platform
