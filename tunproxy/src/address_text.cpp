/*
 * Turns IPv4 and IPv6 addresses into text in memory from the caller's arena. An address that
 * inet_ntop cannot convert gives an empty string. ipv6_network_text first zeroes the host bits in
 * a copy, then leaves the conversion to ipv6_text.
 */
#include "tunproxy/address_text.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace {

constexpr size_t ADDRESS_TEXT_SIZE = 64;

}  // namespace

const char* ipv4_text(uint32_t address, unsigned int flags, mem_arena* arena) {
  char* text = static_cast<char*>(arena_alloc(arena, ADDRESS_TEXT_SIZE));
  if (address == 0 && (flags & IA_EMPTY_IF_UNDEF)) {
    return text;
  }
  in_addr addr{};
  // inet_ntop reads the bytes in network order, so a host-order value is swapped first: 0x0A000001
  // becomes 10.0.0.1.
  const uint32_t network = (flags & IA_NET_ORDER) ? address : htonl(address);
  memcpy(&addr, &network, sizeof(network));
  if (inet_ntop(AF_INET, &addr, text, ADDRESS_TEXT_SIZE) == nullptr) {
    text[0] = '\0';
  }
  return text;
}

const char* ipv6_text(const uint8_t address[16], mem_arena* arena) {
  char* text = static_cast<char*>(arena_alloc(arena, ADDRESS_TEXT_SIZE));
  in6_addr addr{};
  memcpy(&addr, address, 16);
  if (inet_ntop(AF_INET6, &addr, text, ADDRESS_TEXT_SIZE) == nullptr) {
    text[0] = '\0';
  }
  return text;
}

const char* ipv6_network_text(int prefix_length, const uint8_t address[16], mem_arena* arena) {
  // A prefix outside 0..128 would clear bytes outside the address.
  if (prefix_length < 0) {
    prefix_length = 0;
  } else if (prefix_length > 128) {
    prefix_length = 128;
  }
  uint8_t network[16];
  memcpy(network, address, 16);
  int bits_to_clear = 128 - prefix_length;
  int byte = 15;
  // Whole bytes go first, from the end: a prefix of 20 leaves 108 bits, which clears bytes 15 to 3
  // and masks byte 2 with 0xF0.
  while (bits_to_clear >= 8) {
    network[byte--] = 0;
    bits_to_clear -= 8;
  }
  if (bits_to_clear > 0) {
    network[byte] &= static_cast<uint8_t>(0xFF << bits_to_clear);
  }
  return ipv6_text(network, arena);
}
