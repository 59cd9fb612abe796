/*
 * Checks that IPv4 and IPv6 addresses turn into the expected text and that a host string turns
 * into an address. The text functions take a mem_arena, which each test frees once its comparisons
 * are done. The resolver tests read the captured log as well as the results, because the flags
 * decide between plain parsing, name lookup and a fatal report.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ws2tcpip.h>

#include "log_fixture.h"
#include "tunproxy/address_text.h"
#include "tunproxy/resolve_host.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(AddressText, Ipv4) {
  mem_arena arena{};
  EXPECT_STREQ(ipv4_text(0x0A80E176, 0, &arena), "10.128.225.118");
  // The same address with its bytes reversed: 0A 80 E1 76 in memory reads as 0x76E1800A on a
  // little-endian machine.
  EXPECT_STREQ(ipv4_text(0x76E1800A, IA_NET_ORDER, &arena), "10.128.225.118");
  EXPECT_STREQ(ipv4_text(0, 0, &arena), "0.0.0.0");
  EXPECT_STREQ(ipv4_text(0, IA_EMPTY_IF_UNDEF, &arena), "");
  EXPECT_STREQ(ipv4_text(0xFFFFFFFF, IA_EMPTY_IF_UNDEF, &arena), "255.255.255.255");
  arena_free(&arena);
}

TEST(AddressText, Ipv6AndItsNetwork) {
  const uint8_t address[16] = {0x20, 0x01, 0x0d, 0xb8, 0x12, 0x34, 0x56, 0x78,
                               0x9a, 0xbc, 0xde, 0xf0, 0x11, 0x22, 0x33, 0x44};
  struct Case {
    int prefix;
    const char* text;
  };
  // Bits behind the prefix are cleared before printing. Prefix 60 keeps 12 bits of the fourth
  // group, so 5678 becomes 5670; prefix 36 keeps 4 bits of the third, so 1234 becomes 1000.
  // Prefixes outside the range act like the nearest end, -3 as 0 and 200 as 128.
  const Case cases[] = {
      {128, "2001:db8:1234:5678:9abc:def0:1122:3344"},
      {64, "2001:db8:1234:5678::"},
      {60, "2001:db8:1234:5670::"},
      {36, "2001:db8:1000::"},
      {0, "::"},
      {-3, "::"},
      {200, "2001:db8:1234:5678:9abc:def0:1122:3344"},
  };
  mem_arena arena{};
  for (const Case& c : cases) {
    EXPECT_STREQ(ipv6_network_text(c.prefix, address, &arena), c.text) << c.prefix;
  }
  const uint8_t fe80[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
  EXPECT_STREQ(ipv6_text(fe80, &arena), "fe80::8");
  arena_free(&arena);
}

class ResolveHostTest : public LogFixture {};

TEST_F(ResolveHostTest, NumericAddressesOnlyWithoutNameLookup) {
  // The GETADDRINFO line is expected at this level when a lookup runs, so its absence below means
  // that none was made.
  set_debug_level(15);
  uint32_t address = 0;
  EXPECT_TRUE(resolve_host_ipv4(GETADDR_HOST_ORDER, "10.128.225.117", &address));
  EXPECT_EQ(address, 0x0A80E175u);
  EXPECT_TRUE(resolve_host_ipv4(0, "10.128.225.117", &address));
  EXPECT_EQ(address, 0x75E1800Au);

  addrinfo* list = nullptr;
  EXPECT_NE(resolve_host(GETADDR_HOST_ORDER, "localhost", &list), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_THAT(log_text(), HasSubstr(" RESOLVE: Cannot parse IP address: localhost tid:"));
  EXPECT_THAT(log_text(), Not(HasSubstr("GETADDRINFO")));
  EXPECT_THAT(log_text(), Not(HasSubstr("Exiting due to fatal error")));
}

TEST_F(ResolveHostTest, FatalFlagMakesTheFailureFatal) {
  addrinfo* list = nullptr;
  EXPECT_NE(resolve_host(GETADDR_FATAL | GETADDR_HOST_ORDER, "not-an-address", &list), 0);
  EXPECT_THAT(log_text(), HasSubstr(" RESOLVE: Cannot parse IP address: not-an-address tid:"));
  EXPECT_THAT(log_text(), HasSubstr("Exiting due to fatal error"));
}

TEST_F(ResolveHostTest, NameLookupWhenAllowed) {
  set_debug_level(15);
  uint32_t address = 0;
  EXPECT_TRUE(resolve_host_ipv4(GETADDR_RESOLVE | GETADDR_HOST_ORDER, "localhost", &address));
  EXPECT_EQ(address, 0x7F000001u);
  EXPECT_THAT(log_text(), HasSubstr(" GETADDRINFO flags=0x0000 ai_family=2 ai_socktype=1 tid:"));
}

}  // namespace
