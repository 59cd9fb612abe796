/*
 * Checks conversion of IPv4 and IPv6 addresses between text and network-order bytes, and the
 * swapping of 16-bit and 32-bit numbers. Each test stands alone and opens no socket. Failing calls
 * are followed at once by a read of WSAGetLastError, since a later call could replace the code.
 */
#include <string.h>

#include "udp_fixture.h"

namespace {

TEST(AddressText, PtonAndNtopRoundTrip) {
  struct Case {
    int family;
    const char* text;
  } cases[] = {{AF_INET, "192.168.10.1"}, {AF_INET6, "2001:db8::1"}, {AF_INET6, "::1"}};
  for (const Case& c : cases) {
    // Sixteen bytes hold an IPv6 address; an IPv4 one fills the first four.
    unsigned char addr[16];
    ASSERT_EQ(1, inet_pton(c.family, c.text, addr)) << c.text;
    char back[INET6_ADDRSTRLEN];
    // Compares pointers: success returns the caller's own buffer. The text is compared next, so
    // cases must be spelled as inet_ntop writes them, compressed and in lower case.
    ASSERT_EQ(back, inet_ntop(c.family, addr, back, sizeof back)) << c.text;
    EXPECT_STREQ(c.text, back);
  }
  IN_ADDR a;
  EXPECT_EQ(0, inet_pton(AF_INET, "1.2.3", &a)) << "inet_pton takes only the full dotted form";
  EXPECT_EQ(-1, inet_pton(12345, "1.2.3.4", &a));
  EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
  char small[4];
  a.s_addr = htonl(0x7f000001);
  EXPECT_EQ(nullptr, inet_ntop(AF_INET, &a, small, sizeof small));
  EXPECT_EQ(WSA_INVALID_PARAMETER, WSAGetLastError());
}

TEST(AddressText, InetAddrAcceptsDottedFormsAndRejectsTheRest) {
  // With fewer than four parts the last one fills the remaining bytes: "10.1" is 10 followed by 1
  // in 24 bits, 0x0a000001.
  struct Case {
    const char* text;
    ULONG hostOrder;
  } cases[] = {
      {"127.0.0.1", 0x7f000001},   {"10.1", 0x0a000001},       {"0x7f.1", 0x7f000001},
      {"256.1.1.1", INADDR_NONE},  {"", INADDR_NONE},          {"abc", INADDR_NONE},
      {"1.2.3.4.5", INADDR_NONE},
  };
  for (const Case& c : cases) {
    ULONG v = inet_addr(c.text);
    EXPECT_EQ(c.hostOrder == INADDR_NONE ? INADDR_NONE : htonl(c.hostOrder), v) << c.text;
  }
  EXPECT_EQ(INADDR_NONE, inet_addr(nullptr));
}

TEST(AddressText, InAddrViewsAndByteOrder) {
  IN_ADDR a;
  a.s_addr = inet_addr("1.2.3.4");
  EXPECT_EQ(1, a.S_un.S_un_b.s_b1);
  EXPECT_EQ(4, a.S_un.S_un_b.s_b4);
  EXPECT_EQ(a.s_addr, a.S_un.S_addr);
  EXPECT_STREQ("1.2.3.4", inet_ntoa(a));
  // The swapped results hold on a little-endian host.
  EXPECT_EQ(0x3412, htons(0x1234));
  EXPECT_EQ(0x1234, ntohs(0x3412));
  EXPECT_EQ(0x78563412u, htonl(0x12345678));
  EXPECT_EQ(0x12345678u, ntohl(0x78563412));
}

}  // namespace
