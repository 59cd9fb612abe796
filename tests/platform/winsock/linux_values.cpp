// The Linux numbers of the constants that the socket face passes straight through. This
// file sees only the Linux headers, so it cannot share the face's definitions by mistake.
#include "linux_values.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stddef.h>
#include <sys/socket.h>

#include <map>
#include <string>

// Looks the name up by its exact, case-sensitive text in a table compiled against the Linux
// headers. The name must not be null, as it is turned into a std::string for the search. Callers
// use the result both as an expected value and as a real option number: the offloads test passes
// the one for SO_NO_CHECK to setsockopt.
int linuxValue(const char* name) {
  // Built on the first call and kept for later ones; initialization of a local static is
  // thread-safe. Keys are the face's names, so the SD_ entries take their numbers from Linux's
  // SHUT_ constants: "SD_BOTH" yields SHUT_RDWR, which is 2. The layout entries are measured on
  // Linux's own structures. If a key is listed twice, one entry is silently dropped.
  static const std::map<std::string, int> values = {
      {"AF_UNSPEC", AF_UNSPEC},         {"AF_INET", AF_INET},
      {"AF_INET6", AF_INET6},           {"SOCK_STREAM", SOCK_STREAM},
      {"SOCK_DGRAM", SOCK_DGRAM},       {"SOCK_RAW", SOCK_RAW},
      {"IPPROTO_IP", IPPROTO_IP},       {"IPPROTO_ICMP", IPPROTO_ICMP},
      {"IPPROTO_TCP", IPPROTO_TCP},     {"IPPROTO_UDP", IPPROTO_UDP},
      {"IPPROTO_IPV6", IPPROTO_IPV6},   {"IPPROTO_ICMPV6", IPPROTO_ICMPV6},
      {"SOL_SOCKET", SOL_SOCKET},       {"SO_REUSEADDR", SO_REUSEADDR},
      {"SO_NO_CHECK", SO_NO_CHECK},
      {"SO_TYPE", SO_TYPE},             {"SO_ERROR", SO_ERROR},
      {"SO_BROADCAST", SO_BROADCAST},   {"SO_SNDBUF", SO_SNDBUF},
      {"SO_RCVBUF", SO_RCVBUF},         {"SO_KEEPALIVE", SO_KEEPALIVE},
      {"SO_LINGER", SO_LINGER},         {"SO_RCVTIMEO", SO_RCVTIMEO},
      {"SO_SNDTIMEO", SO_SNDTIMEO},     {"IP_TOS", IP_TOS},
      {"IP_TTL", IP_TTL},               {"IP_MULTICAST_TTL", IP_MULTICAST_TTL},
      {"IPV6_V6ONLY", IPV6_V6ONLY},     {"IPV6_UNICAST_HOPS", IPV6_UNICAST_HOPS},
      {"TCP_NODELAY", TCP_NODELAY},     {"MSG_OOB", MSG_OOB},
      {"MSG_PEEK", MSG_PEEK},           {"MSG_DONTROUTE", MSG_DONTROUTE},
      {"MSG_WAITALL", MSG_WAITALL},     {"SD_RECEIVE", SHUT_RD},
      {"SD_SEND", SHUT_WR},             {"SD_BOTH", SHUT_RDWR},
      {"AI_PASSIVE", AI_PASSIVE},       {"AI_CANONNAME", AI_CANONNAME},
      {"AI_NUMERICHOST", AI_NUMERICHOST}, {"AI_V4MAPPED", AI_V4MAPPED},
      {"AI_ALL", AI_ALL},               {"AI_ADDRCONFIG", AI_ADDRCONFIG},
      {"AI_NUMERICSERV", AI_NUMERICSERV}, {"NI_NUMERICHOST", NI_NUMERICHOST},
      {"NI_NUMERICSERV", NI_NUMERICSERV}, {"NI_NOFQDN", NI_NOFQDN},
      {"NI_NAMEREQD", NI_NAMEREQD},     {"NI_DGRAM", NI_DGRAM},
      {"NI_MAXHOST", NI_MAXHOST},       {"NI_MAXSERV", NI_MAXSERV},
      {"sockaddr_in.sin_port", offsetof(sockaddr_in, sin_port)},
      {"sockaddr_in.sin_addr", offsetof(sockaddr_in, sin_addr)},
      {"sockaddr_in6.sin6_flowinfo", offsetof(sockaddr_in6, sin6_flowinfo)},
      {"sockaddr_in6.sin6_addr", offsetof(sockaddr_in6, sin6_addr)},
      {"sockaddr_in6.sin6_scope_id", offsetof(sockaddr_in6, sin6_scope_id)},
      {"sizeof sockaddr_storage", sizeof(sockaddr_storage)},
      {"alignof sockaddr_storage", alignof(sockaddr_storage)},
  };
  auto it = values.find(name);
  // Zero is a real answer, for example for AF_UNSPEC, so an unknown name is told by -1. An entry
  // whose value is -1 could not be told from a missing one.
  return it == values.end() ? -1 : it->second;
}
