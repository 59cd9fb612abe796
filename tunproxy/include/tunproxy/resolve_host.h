// Numeric IPv4 address parsing (and optional name lookup).
#pragma once

#include <cstdint>

struct addrinfo;

constexpr unsigned int GETADDR_RESOLVE = 0x1;         // name lookup allowed
constexpr unsigned int GETADDR_FATAL = 0x2;           // a failure is a fatal message
constexpr unsigned int GETADDR_HOST_ORDER = 0x4;      // the caller wants host order
constexpr unsigned int GETADDR_FATAL_ON_SIGNAL = 0x10;

// 0 on success with the system's address list in *result (released by the
// caller with freeaddrinfo); else the name-resolution error code.
int resolve_host(unsigned int flags, const char* host, addrinfo** result);

// resolve_host for one IPv4 address; the address in host order when
// GETADDR_HOST_ORDER is set, else in network order.
bool resolve_host_ipv4(unsigned int flags, const char* host, uint32_t* address);
