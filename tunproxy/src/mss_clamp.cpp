#include "tunproxy/mss_clamp.h"

#include <cstdint>

#include "tunproxy/log.h"
#include "tunproxy/log_budget.h"

namespace {

constexpr int IPV4_HEADER_MIN = 20;
constexpr int TCP_HEADER_MIN = 20;
constexpr uint8_t IPPROTO_TCP_NUMBER = 6;
constexpr uint8_t TCP_FLAG_SYN = 0x02;
constexpr uint8_t TCPOPT_EOL = 0;
constexpr uint8_t TCPOPT_NOP = 1;
constexpr uint8_t TCPOPT_MAXSEG = 2;
constexpr uint8_t TCPOLEN_MAXSEG = 4;

uint16_t read_be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// What a 16-bit value at that offset from the header start adds to the
// header's one's-complement sum: at an odd offset its bytes fall into two
// neighbouring checksum words, high byte last in one, low byte first in the
// next, which adds the byte-swapped value.
uint16_t sum_contribution(uint16_t value, int offset) {
  return (offset & 1) ? static_cast<uint16_t>((value << 8) | (value >> 8)) : value;
}

void adjust_checksum(uint8_t* checksum_field, uint16_t old_word, uint16_t new_word) {
  int32_t acc = read_be16(checksum_field);
  acc += old_word;
  acc -= new_word;
  uint16_t result;
  if (acc < 0) {
    acc = -acc;
    acc = (acc >> 16) + (acc & 0xFFFF);
    acc = (acc >> 16) + (acc & 0xFFFF);
    result = static_cast<uint16_t>(~acc);
  } else {
    acc = (acc >> 16) + (acc & 0xFFFF);
    acc = (acc >> 16) + (acc & 0xFFFF);
    result = static_cast<uint16_t>(acc);
  }
  checksum_field[0] = static_cast<uint8_t>(result >> 8);
  checksum_field[1] = static_cast<uint8_t>(result);
}

// The IPv4 header length when the content is one complete, unfragmented
// IPv4 TCP packet with room for a TCP header; 0 otherwise.
int ipv4_tcp_header_length(const uint8_t* ip, int len) {
  if (len < IPV4_HEADER_MIN) {
    return 0;
  }
  // Version and header length are checked before anything is parsed: an IPv6
  // packet or a header length below 20 must not be taken for IPv4 TCP.
  if ((ip[0] >> 4) != 4) {
    return 0;
  }
  const int header_length = (ip[0] & 0x0F) * 4;
  if (header_length < IPV4_HEADER_MIN) {
    return 0;
  }
  if (ip[9] != IPPROTO_TCP_NUMBER || read_be16(ip + 2) != len || (read_be16(ip + 6) & 0x1FFF) != 0) {
    return 0;
  }
  if (header_length > len || len - header_length < TCP_HEADER_MIN) {
    return 0;
  }
  return header_length;
}

}  // namespace

void clamp_tcp_mss(buffer* buf, int limit) {
  // No MSS can be written outside 16 bits; such a limit comes from a broken frame.
  if (limit < 0 || limit > 0xFFFF) {
    return;
  }
  const int len = BLEN(buf);
  uint8_t* ip = buf_data(buf);
  if (ip == nullptr) {
    return;
  }
  const int ip_header_length = ipv4_tcp_header_length(ip, len);
  if (ip_header_length == 0) {
    return;
  }
  uint8_t* tcp = ip + ip_header_length;
  const int tcp_available = len - ip_header_length;
  ENGINE_ASSERT_TEXT(tcp_available >= TCP_HEADER_MIN, "BLEN (buf) >= (int) sizeof (struct tunproxy_tcphdr)");
  if (!(tcp[13] & TCP_FLAG_SYN)) {
    return;
  }
  const int tcp_header_length = (tcp[12] >> 4) * 4;
  if (tcp_header_length <= TCP_HEADER_MIN || tcp_header_length > tcp_available) {
    return;
  }
  // The walk stays inside the TCP header's options; each step checks that the
  // bytes it reads are there.
  uint8_t* option = tcp + TCP_HEADER_MIN;
  int remaining = tcp_header_length - TCP_HEADER_MIN;
  while (remaining > 0) {
    const uint8_t kind = option[0];
    if (kind == TCPOPT_EOL) {
      break;
    }
    if (kind == TCPOPT_NOP) {
      option += 1;
      remaining -= 1;
      continue;
    }
    if (remaining < 2) {
      break;
    }
    const uint8_t option_length = option[1];
    if (option_length == 0 || option_length > remaining) {
      break;
    }
    if (kind == TCPOPT_MAXSEG && option_length == TCPOLEN_MAXSEG) {
      const uint16_t mss = read_be16(option + 2);
      if (mss > limit) {
        ENGINE_LOG_PER_PACKET(0x46000087, "MSS: %d -> %d", mss, limit);
        const int offset = static_cast<int>(option + 2 - tcp);
        option[2] = static_cast<uint8_t>(limit >> 8);
        option[3] = static_cast<uint8_t>(limit & 0xFF);
        adjust_checksum(tcp + 16, sum_contribution(mss, offset),
                        sum_contribution(static_cast<uint16_t>(limit), offset));
      }
    }
    option += option_length;
    remaining -= option_length;
  }
}
