// Where a session's datagrams go and where its socket is bound.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kiv {
namespace udpcomm {

// The server's socket addresses in resolver order, each as its raw bytes
// (a SOCKADDR_IN or a SOCKADDR_IN6).
std::vector<std::string> resolveAddresses(const std::string& host, uint16_t port);

bool isIpv4Address(const std::string& rawAddress);
bool isIpv6Address(const std::string& rawAddress);
bool isLoopbackAddress(const std::string& rawAddress);
// "a.b.c.d:port" or "[v6]:port".
std::string addressText(const std::string& rawAddress);

// A UDP socket for talking to `server`, bound with port 0 to the local address the system would
// send to the server from (its route lookup, with the socket's mark and interface): so the
// loopback address for a server on loopback. Never bound to the wildcard: INVALID_SOCKET while
// there is no such address (no route to the server, no address on the route's interface).
// With a `unicastInterface` (an interface index, not 0) a server not on loopback is reached
// through that interface only, whatever the routing table says (IP_UNICAST_IF /
// IPV6_UNICAST_IF): no socket when that cannot be set, nor without a route through it.
// `binding` tells the address bound to, or why there is no socket.
SOCKET openBoundSocket(const std::string& server, uint32_t unicastInterface, std::string& binding);
// The address (raw, port 0) that openBoundSocket would bind a socket for `server` to now;
// empty, with `why`, when it would make none.
std::string localAddressFor(const std::string& server, uint32_t unicastInterface, std::string& why);
// The address (raw, port 0) `s` is bound to; empty when none.
std::string boundAddress(SOCKET s);

}  // namespace udpcomm
}  // namespace kiv
