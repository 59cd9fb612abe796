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

// The IPv4 address (network order) of the adapter that holds the system's
// default route with the lowest metric; false when any step finds nothing.
bool defaultRouteLocalAddress(uint32_t& address);

// A UDP socket for talking to `server`, bound with port 0 so that its reader
// can wait on it at once: to the loopback address for a server on loopback,
// to the default-route adapter's address for any other IPv4 server, and to
// the wildcard address when that address is not found or cannot be bound.
// With a `unicastInterface` (an interface index, not 0) a server not on
// loopback is reached through that interface only, whatever the routing table
// says (IP_UNICAST_IF / IPV6_UNICAST_IF): no socket when that cannot be set.
// INVALID_SOCKET when no socket can be made; `binding` tells what was done.
SOCKET openBoundSocket(const std::string& server, uint32_t unicastInterface, std::string& binding);
// Whether `s` is bound to an address this computer no longer has (one bound to none never is).
bool boundAddressGone(SOCKET s);

}  // namespace udpcomm
}  // namespace kiv
