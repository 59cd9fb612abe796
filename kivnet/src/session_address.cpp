#include "kivnet/session_address.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>


namespace kiv {
namespace udpcomm {

namespace {

std::string rawOf(const void* address, size_t length) {
  return std::string(static_cast<const char*>(address), length);
}

SOCKADDR_IN ipv4Of(uint32_t networkOrderAddress, uint16_t port) {
  SOCKADDR_IN a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = networkOrderAddress;
  return a;
}

SOCKADDR_IN6 ipv6LoopbackOf(uint16_t port) {
  SOCKADDR_IN6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(port);
  a.sin6_addr.s6_addr[15] = 1;
  return a;
}

}  // namespace

bool isIpv4Address(const std::string& raw) {
  if (raw.size() != sizeof(SOCKADDR_IN)) return false;
  SOCKADDR_IN a;
  std::memcpy(&a, raw.data(), sizeof a);
  return a.sin_family == AF_INET;
}

bool isIpv6Address(const std::string& raw) {
  if (raw.size() != sizeof(SOCKADDR_IN6)) return false;
  SOCKADDR_IN6 a;
  std::memcpy(&a, raw.data(), sizeof a);
  return a.sin6_family == AF_INET6;
}

bool isLoopbackAddress(const std::string& raw) {
  if (isIpv4Address(raw)) {
    SOCKADDR_IN a;
    std::memcpy(&a, raw.data(), sizeof a);
    return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
  }
  if (isIpv6Address(raw)) {
    SOCKADDR_IN6 a;
    std::memcpy(&a, raw.data(), sizeof a);
    static const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(a.sin6_addr.s6_addr, loopback, 16) == 0;
  }
  return false;
}

std::string addressText(const std::string& raw) {
  char text[INET6_ADDRSTRLEN] = "?";
  char out[INET6_ADDRSTRLEN + 10];
  if (isIpv4Address(raw)) {
    SOCKADDR_IN a;
    std::memcpy(&a, raw.data(), sizeof a);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    std::snprintf(out, sizeof out, "%s:%u", text, unsigned(ntohs(a.sin_port)));
  } else if (isIpv6Address(raw)) {
    SOCKADDR_IN6 a;
    std::memcpy(&a, raw.data(), sizeof a);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    std::snprintf(out, sizeof out, "[%s]:%u", text, unsigned(ntohs(a.sin6_port)));
  } else {
    return "?";
  }
  return out;
}

std::vector<std::string> resolveAddresses(const std::string& host, uint16_t port) {
  std::vector<std::string> list;
  if (host.empty()) return list;
  if (host == "localhost" || host == "loopback") {
    SOCKADDR_IN v4 = ipv4Of(htonl(INADDR_LOOPBACK), port);
    SOCKADDR_IN6 v6 = ipv6LoopbackOf(port);
    list.push_back(rawOf(&v4, sizeof v4));
    list.push_back(rawOf(&v6, sizeof v6));
    return list;
  }
  ADDRINFOA hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  ADDRINFOA* result = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &result) == 0) {
    for (ADDRINFOA* ai = result; ai != nullptr; ai = ai->ai_next) {
      if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(SOCKADDR_IN)) {
        SOCKADDR_IN a;
        std::memcpy(&a, ai->ai_addr, sizeof a);
        if (a.sin_port == 0) a.sin_port = htons(port);
        list.push_back(rawOf(&a, sizeof a));
      } else if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(SOCKADDR_IN6)) {
        SOCKADDR_IN6 a;
        std::memcpy(&a, ai->ai_addr, sizeof a);
        if (a.sin6_port == 0) a.sin6_port = htons(port);
        list.push_back(rawOf(&a, sizeof a));
      }
    }
    freeaddrinfo(result);
    return list;
  }
  IN_ADDR dotted;
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    SOCKADDR_IN a = ipv4Of(dotted.s_addr, port);
    list.push_back(rawOf(&a, sizeof a));
  }
  return list;
}

namespace {

// A session may have half a megabyte of packets in flight each way; a socket
// buffer smaller than such a burst drops most of it on arrival, and every
// dropped packet then waits for a resend pass.
constexpr int kSocketBufferBytes = 2 << 20;

void enlargeBuffers(SOCKET s) {
  int size = kSocketBufferBytes;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
}

// The socket's datagrams leave by that interface, whatever the routing table says
// (IP_UNICAST_IF takes the index in network order, IPV6_UNICAST_IF in host order).
bool keepToInterface(SOCKET s, bool v4, uint32_t ifIndex) {
  const DWORD value = v4 ? htonl(ifIndex) : ifIndex;
  return setsockopt(s, v4 ? IPPROTO_IP : IPPROTO_IPV6, v4 ? IP_UNICAST_IF : IPV6_UNICAST_IF,
                    reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// A socket for `server`, kept to the interface where asked, and the local address the system
// would send to the server from on it (its route lookup with the socket's own mark and
// interface); INVALID_SOCKET, and `why` says why, when either is missing.
SOCKET socketWithSource(const std::string& server, uint32_t unicastInterface, std::string& source, std::string& why) {
  const bool v4 = isIpv4Address(server);
  if (!v4 && !isIpv6Address(server)) {
    why = "no usable server address";
    return INVALID_SOCKET;
  }
  SOCKET s = socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    why = "socket failed, error " + std::to_string(WSAGetLastError());
    return INVALID_SOCKET;
  }
  // A socket that could take a route into the tunnel it carries is no socket for it: its
  // datagrams would come back through the adapter, be sealed and sent again, without end.
  if (unicastInterface != 0 && !isLoopbackAddress(server) && !keepToInterface(s, v4, unicastInterface)) {
    why = "cannot keep to interface " + std::to_string(unicastInterface) + ", error " +
          std::to_string(WSAGetLastError());
    closesocket(s);
    return INVALID_SOCKET;
  }
  SOCKADDR_STORAGE local{};
  DWORD length = 0;
  if (WSAIoctl(s, SIO_ROUTING_INTERFACE_QUERY, const_cast<char*>(server.data()), DWORD(server.size()), &local,
               sizeof local, &length, nullptr, nullptr) != 0) {
    const int error = WSAGetLastError();
    why = error == WSAENETUNREACH     ? "no route to the server"
          : error == WSAEADDRNOTAVAIL ? "no address to reach the server from"
                                      : "no local address for the server, error " + std::to_string(error);
    closesocket(s);
    return INVALID_SOCKET;
  }
  source = rawOf(&local, length);
  return s;
}

}  // namespace

SOCKET openBoundSocket(const std::string& server, uint32_t unicastInterface, std::string& binding) {
  std::string source;
  SOCKET s = socketWithSource(server, unicastInterface, source, binding);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  enlargeBuffers(s);
  // Bound where the system would send from, never to the wildcard: a wildcard socket's source
  // follows the routing table, and while the computer has no address of its own on the way to
  // the server that is the tunnel's, which the server would then take for the client's.
  if (bind(s, reinterpret_cast<const sockaddr*>(source.data()), int(source.size())) != 0) {
    binding = "cannot bind to " + addressText(source) + ", error " + std::to_string(WSAGetLastError());
    closesocket(s);
    return INVALID_SOCKET;
  }
  binding = addressText(source);
  return s;
}

std::string localAddressFor(const std::string& server, uint32_t unicastInterface, std::string& why) {
  std::string source;
  SOCKET s = socketWithSource(server, unicastInterface, source, why);
  if (s != INVALID_SOCKET) closesocket(s);
  return source;
}

std::string boundAddress(SOCKET s) {
  SOCKADDR_STORAGE bound{};
  int length = sizeof bound;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return std::string();
  if (bound.ss_family == AF_INET) reinterpret_cast<SOCKADDR_IN&>(bound).sin_port = 0;
  if (bound.ss_family == AF_INET6) reinterpret_cast<SOCKADDR_IN6&>(bound).sin6_port = 0;
  return rawOf(&bound, size_t(length));
}

}  // namespace udpcomm
}  // namespace kiv
