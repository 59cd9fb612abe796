#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log_fixture.h"
#include "tunproxy/route_ipv6.h"

namespace {

using ::testing::HasSubstr;

class RouteIpv6Test : public LogFixture {};

route_entry_v6 local_prefix() {
  route_entry_v6 route{};
  route.defined = true;
  const uint8_t network[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5};
  std::copy(network, network + 16, route.network);
  std::copy(network, network + 16, route.gateway);
  route.netbits = 64;
  return route;
}

TEST_F(RouteIpv6Test, DeviceWithoutIpv6AddsNothing) {
  char name[] = "Connection 1";
  tuntap_t tt{};
  tt.actual_name = name;
  route_entry_v6 route = local_prefix();
  add_route_ipv6(&route, &tt, nullptr);
  EXPECT_TRUE(route.defined);
  EXPECT_THAT(log_text(), HasSubstr(" add_route_ipv6(): not adding 2001:db8:0:1::/64, no IPv6 on if Connection 1 tid:"));
  delete_route_ipv6(&route, &tt);
  EXPECT_THAT(log_text(), HasSubstr(" delete_route_ipv6(): not deleting 2001:db8:0:1::/64, no IPv6 on if Connection 1"));
}

TEST_F(RouteIpv6Test, WithoutANetShellTheRouteIsNotDefined) {
  tuntap_t tt{};
  tt.ipv6 = true;
  route_entry_v6 route = local_prefix();
  add_route_ipv6(&route, &tt, nullptr);
  EXPECT_FALSE(route.defined);
  EXPECT_THAT(log_text(), HasSubstr(" add_route_ipv6(2001:db8:0:1::/64 -> 2001:db8:0:1::5 metric 0) dev  tid:"));
  EXPECT_THAT(log_text(), HasSubstr(" ERROR: Windows route add ipv6 command failed: external program did not execute"));
  route_entry_v6 undefined{};
  add_route_ipv6(&undefined, &tt, nullptr);
  EXPECT_THAT(log_text(), ::testing::Not(HasSubstr("::/0")));
}

}  // namespace
