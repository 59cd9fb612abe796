// Address-to-text helpers for log lines and commands.
#pragma once

#include <cstdint>

#include "tunproxy/mem_arena.h"

constexpr unsigned int IA_EMPTY_IF_UNDEF = 1;  // 0.0.0.0 gives an empty text
constexpr unsigned int IA_NET_ORDER = 2;       // the address is already in network order

// Dotted text of an IPv4 address (host order unless IA_NET_ORDER), in a
// 64-byte block of the arena.
const char* ipv4_text(uint32_t address, unsigned int flags, mem_arena* arena);

// Text form of a 16-byte IPv6 address.
const char* ipv6_text(const uint8_t address[16], mem_arena* arena);

// Text of the address with every bit past the prefix cleared.
const char* ipv6_network_text(int prefix_length, const uint8_t address[16], mem_arena* arena);
