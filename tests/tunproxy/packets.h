// IPv4 packets for the engine's device tests: building them, reading their fields and
// checking their checksums.
#pragma once

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace packets {

inline uint32_t sum16(const uint8_t* p, size_t n, uint32_t acc = 0) {
  for (size_t i = 0; i + 1 < n; i += 2) acc += (p[i] << 8) | p[i + 1];
  if (n & 1) acc += p[n - 1] << 8;
  return acc;
}

inline uint16_t fold(uint32_t acc) {
  while (acc >> 16) acc = (acc & 0xFFFF) + (acc >> 16);
  return static_cast<uint16_t>(acc);
}

inline uint8_t* bytes(std::string& p) { return reinterpret_cast<uint8_t*>(&p[0]); }
inline const uint8_t* bytes(const std::string& p) { return reinterpret_cast<const uint8_t*>(p.data()); }

inline void put16(std::string& p, size_t at, uint16_t v) {
  p[at] = static_cast<char>(v >> 8);
  p[at + 1] = static_cast<char>(v);
}
inline uint16_t get16(const std::string& p, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(p[at]) << 8) | static_cast<uint8_t>(p[at + 1]));
}

inline void set_ip_checksum(std::string& p) {
  put16(p, 10, 0);
  put16(p, 10, static_cast<uint16_t>(~fold(sum16(bytes(p), 20))));
}

// Transport checksum over the pseudo header (protocol given) and the segment.
inline uint16_t transport_sum(const std::string& p, uint8_t protocol) {
  const size_t ihl = (static_cast<uint8_t>(p[0]) & 0x0F) * 4;
  uint32_t acc = sum16(bytes(p) + 12, 8);
  acc += protocol + static_cast<uint32_t>(p.size() - ihl);
  return fold(sum16(bytes(p) + ihl, p.size() - ihl, acc));
}

inline bool tcp_checksum_valid(const std::string& p) { return transport_sum(p, 6) == 0xFFFF; }

// An IPv4 header of 20 bytes for a payload of that size.
inline std::string ipv4(const char* source, const char* destination, uint8_t protocol, size_t payload) {
  std::string p(20 + payload, '\0');
  p[0] = 0x45;
  put16(p, 2, static_cast<uint16_t>(p.size()));
  p[8] = 64;
  p[9] = static_cast<char>(protocol);
  const uint32_t s = inet_addr(source);
  const uint32_t d = inet_addr(destination);
  memcpy(&p[12], &s, 4);
  memcpy(&p[16], &d, 4);
  set_ip_checksum(p);
  return p;
}

// A TCP SYN with an MSS option (and a valid checksum).
inline std::string tcp_syn(const char* source, const char* destination, uint16_t mss, uint8_t flags = 0x02) {
  std::string p = ipv4(source, destination, 6, 24);
  put16(p, 20, 40000);
  put16(p, 22, 80);
  p[32] = 0x60;  // 24-byte header
  p[33] = static_cast<char>(flags);
  put16(p, 34, 65535);
  p[40] = 2;
  p[41] = 4;
  put16(p, 42, mss);
  put16(p, 36, 0);
  put16(p, 36, static_cast<uint16_t>(~transport_sum(p, 6)));
  return p;
}

// The MSS option of a TCP SYN whose options start with it, or 0.
inline uint16_t syn_mss(const std::string& p) {
  const size_t ihl = (static_cast<uint8_t>(p[0]) & 0x0F) * 4;
  const size_t header = (static_cast<uint8_t>(p[ihl + 12]) >> 4) * 4;
  for (size_t at = ihl + 20; at + 4 <= ihl + header;) {
    const uint8_t kind = static_cast<uint8_t>(p[at]);
    if (kind == 0) break;
    if (kind == 1) {
      ++at;
      continue;
    }
    if (kind == 2) return get16(p, at + 2);
    at += static_cast<uint8_t>(p[at + 1]);
  }
  return 0;
}

inline bool is_icmp_echo_request(const std::string& p) {
  return p.size() >= 28 && static_cast<uint8_t>(p[0]) >> 4 == 4 && p[9] == 1 &&
         static_cast<uint8_t>(p[(static_cast<uint8_t>(p[0]) & 0x0F) * 4]) == 8;
}

// The echo reply to an echo request: addresses swapped, type 0, checksums made anew.
inline std::string icmp_echo_reply(const std::string& request) {
  std::string p = request;
  const size_t ihl = (static_cast<uint8_t>(p[0]) & 0x0F) * 4;
  std::swap_ranges(p.begin() + 12, p.begin() + 16, p.begin() + 16);
  p[8] = 64;
  set_ip_checksum(p);
  p[ihl] = 0;
  put16(p, ihl + 2, 0);
  put16(p, ihl + 2, static_cast<uint16_t>(~fold(sum16(bytes(p) + ihl, p.size() - ihl))));
  return p;
}

inline std::string address_text(const std::string& p, size_t at) {
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, p.data() + at, text, sizeof(text));
  return text;
}

}  // namespace packets
