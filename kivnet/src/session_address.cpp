#include "kivnet/session_address.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstring>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/route_table.h"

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

bool defaultRouteLocalAddress(uint32_t& address) {
  mem_arena arena{};
  bool found = false;
  const IP_ADAPTER_INFO* adapters = get_adapter_info_list(&arena);
  const MIB_IPFORWARDROW* route = find_best_default_route(get_route_table(&arena));
  if (adapters != nullptr && route != nullptr) {
    int count = 0;
    uint32_t netmask = 0;
    uint32_t index = adapter_index_of_ip(adapters, ntohl(route->dwForwardNextHop), &count, &netmask);
    const IP_ADAPTER_INFO* adapter = find_adapter_by_index(adapters, index);
    int a = 0, b = 0, c = 0, d = 0;
    if (adapter != nullptr &&
        std::sscanf(adapter->IpAddressList.IpAddress.String, "%d.%d.%d.%d", &a, &b, &c, &d) == 4) {
      address = htonl((uint32_t(a & 0xFF) << 24) | (uint32_t(b & 0xFF) << 16) | (uint32_t(c & 0xFF) << 8) |
                      uint32_t(d & 0xFF));
      found = address != 0;
    }
  }
  arena_free(&arena);
  return found;
}

namespace {

bool bindTo(SOCKET s, const void* address, int length) {
  return bind(s, static_cast<const sockaddr*>(address), length) == 0;
}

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

}  // namespace

SOCKET openBoundSocket(const std::string& server, uint32_t unicastInterface, std::string& binding) {
  bool v4 = isIpv4Address(server);
  if (!v4 && !isIpv6Address(server)) {
    binding = "no usable server address";
    return INVALID_SOCKET;
  }
  SOCKET s = socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    binding = "socket failed, error " + std::to_string(WSAGetLastError());
    return INVALID_SOCKET;
  }
  enlargeBuffers(s);
  // A socket that could take a route into the tunnel it carries is no socket for it: its
  // datagrams would come back through the adapter, be sealed and sent again, without end.
  if (unicastInterface != 0 && !isLoopbackAddress(server) && !keepToInterface(s, v4, unicastInterface)) {
    binding = "cannot keep to interface " + std::to_string(unicastInterface) + ", error " +
              std::to_string(WSAGetLastError());
    closesocket(s);
    return INVALID_SOCKET;
  }
  if (v4) {
    // Talking to a server on this machine must not depend on the physical
    // network; elsewhere the traffic keeps to the adapter of the default
    // route, whatever the tunnel does to the routing table.
    uint32_t local = 0;
    if (isLoopbackAddress(server)) {
      SOCKADDR_IN a = ipv4Of(htonl(INADDR_LOOPBACK), 0);
      if (bindTo(s, &a, sizeof a)) {
        binding = "loopback";
        return s;
      }
    } else if (defaultRouteLocalAddress(local)) {
      SOCKADDR_IN a = ipv4Of(local, 0);
      if (bindTo(s, &a, sizeof a)) {
        binding = "default-route adapter " + addressText(rawOf(&a, sizeof a));
        return s;
      }
    }
    SOCKADDR_IN any = ipv4Of(htonl(INADDR_ANY), 0);
    binding = bindTo(s, &any, sizeof any) ? "wildcard" : "unbound";
    return s;
  }
  BOOL reuse = TRUE;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  SOCKADDR_IN6 any{};
  any.sin6_family = AF_INET6;
  if (isLoopbackAddress(server)) any = ipv6LoopbackOf(0);
  binding = bindTo(s, &any, sizeof any) ? (isLoopbackAddress(server) ? "loopback" : "wildcard") : "unbound";
  return s;
}

bool boundAddressGone(SOCKET s) {
  SOCKADDR_STORAGE bound{};
  int length = sizeof bound;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return false;
  if (bound.ss_family == AF_INET) {
    SOCKADDR_IN& v4 = reinterpret_cast<SOCKADDR_IN&>(bound);
    if (v4.sin_addr.s_addr == htonl(INADDR_ANY)) return false;
    v4.sin_port = 0;
  } else if (bound.ss_family == AF_INET6) {
    SOCKADDR_IN6& v6 = reinterpret_cast<SOCKADDR_IN6&>(bound);
    const IN6_ADDR any = IN6ADDR_ANY_INIT;
    if (std::memcmp(&v6.sin6_addr, &any, sizeof any) == 0) return false;
    v6.sin6_port = 0;
  } else {
    return false;
  }
  // Only an address the computer has can be bound: a second socket tries it.
  SOCKET probe = socket(bound.ss_family, SOCK_DGRAM, IPPROTO_UDP);
  if (probe == INVALID_SOCKET) return false;
  const bool gone = !bindTo(probe, &bound, length) && WSAGetLastError() == WSAEADDRNOTAVAIL;
  closesocket(probe);
  return gone;
}

}  // namespace udpcomm
}  // namespace kiv
