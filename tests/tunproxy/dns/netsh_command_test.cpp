/*
 * Checks how a netsh command line, already split into words, becomes a netsh::Command with an
 * action and its operands, and how other input is refused with an error text. The dotted masks
 * that the IPv4 address command takes are also tested on their own, as prefix lengths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command.h"

namespace {

using Words = std::vector<std::string>;

TEST(NetshCommand, TheEnginesCommandsAreRead) {
  netsh::Command c;
  std::string error;
  ASSERT_TRUE(netsh::parseCommand(Words{"interface", "ipv6", "add", "route", "2001:db8::/64", "tap0", "fe80::8",
                                        "store=active"},
                                  &c, &error))
      << error;
  EXPECT_EQ(c.action, netsh::Action::AddRoute6);
  EXPECT_EQ(c.prefix, "2001:db8::/64");
  EXPECT_EQ(c.interface, "tap0");
  EXPECT_EQ(c.nexthop, "fe80::8");

  // Keywords match in either case, operands may come as name=value, and both the next hop and the
  // store may be left out.
  ASSERT_TRUE(netsh::parseCommand(Words{"INTERFACE", "IPv6", "Delete", "Route", "prefix=2001:db8::/64",
                                        "interface=7"},
                                  &c, &error))
      << error;
  EXPECT_EQ(c.action, netsh::Action::DeleteRoute6);
  EXPECT_EQ(c.interface, "7");
  // The same Command held fe80::8 from the parse before, so an empty next hop shows that old
  // values are cleared.
  EXPECT_EQ(c.nexthop, "");

  ASSERT_TRUE(netsh::parseCommand(Words{"interface", "ip", "set", "address", "Local Area Connection", "static",
                                        "10.8.0.6", "255.255.255.252"},
                                  &c, &error));
  EXPECT_EQ(c.action, netsh::Action::SetAddress4);
  EXPECT_EQ(c.interface, "Local Area Connection");
  EXPECT_EQ(c.prefixLength, 30);

  for (const Words& w : {Words{"interface", "ip", "delete", "dns", "tap0", "all"},
                         Words{"interface", "ip", "add", "wins", "tap0", "10.0.0.1"}}) {
    ASSERT_TRUE(netsh::parseCommand(w, &c, &error));
    EXPECT_EQ(c.action, netsh::Action::ServerList);
  }
}

TEST(NetshCommand, AnythingElseIsRefused) {
  // After the empty line come a route without its adapter, a word too many, a store other than
  // active, a method other than static, a mask with a gap, a host name for an address and an
  // unknown context.
  const Words cases[] = {
      {},
      {"interface", "ipv6", "add", "route", "2001:db8::/64"},
      {"interface", "ipv6", "add", "route", "2001:db8::/64", "tap0", "fe80::8", "extra"},
      {"interface", "ipv6", "set", "address", "tap0", "2001:db8::1", "store=persistent"},
      {"interface", "ip", "set", "address", "tap0", "dhcp"},
      {"interface", "ip", "set", "address", "tap0", "static", "10.0.0.1", "255.0.255.0"},
      {"interface", "ip", "set", "address", "tap0", "static", "host", "255.255.255.0"},
      {"firewall", "show"},
  };
  for (const Words& w : cases) {
    netsh::Command c;
    std::string error;
    EXPECT_FALSE(netsh::parseCommand(w, &c, &error)) << testing::PrintToString(w);
    EXPECT_FALSE(error.empty());
  }
}

TEST(NetshCommand, MaskPrefixLengths) {
  struct Case {
    const char* mask;
    int length;
  } cases[] = {{"255.255.255.255", 32}, {"255.255.255.252", 30}, {"255.0.0.0", 8}, {"0.0.0.0", 0},
               {"255.0.255.0", -1},     {"0.255.255.255", -1},   {"mask", -1}};
  for (const Case& c : cases) EXPECT_EQ(netsh::maskPrefixLength(c.mask), c.length) << c.mask;
}

}  // namespace
