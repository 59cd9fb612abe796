// Routes and adapter lookups against a real routing table, inside a network
// namespace of the test's own; the ip tool is the independent reader.
#include <iphlpapi.h>
#include <winsock2.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "log_fixture.h"
#include "netns_scope.h"
#include "tunproxy/adapter_lookup.h"
#include "tunproxy/default_gateway.h"
#include "tunproxy/route_add.h"
#include "tunproxy/route_table.h"

namespace {

using netns::must;
using netns::run;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Interface index as the ip tool reports it.
uint32_t if_nametoindex(const char* name) {
  // The one-line listing starts with the index, as in "3: d0: ...", so strtoul stops at the colon
  // and gives 3. Output that does not start with a number gives 0.
  const std::string line = run(std::string("ip -o link show dev ") + name);
  return static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10));
}

// A /32 route in host byte order. Only RT_DEFINED is set, so a test that wants its own metric has
// to add RT_METRIC_DEFINED as well as the value.
route_entry_v4 host_route(uint32_t host, uint32_t gateway) {
  route_entry_v4 route{};
  route.flags = RT_DEFINED;
  route.network = host;
  route.netmask = 0xFFFFFFFF;
  route.gateway = gateway;
  return route;
}

constexpr uint32_t GW0 = 0xC0000201;    // 192.0.2.1, on d0
constexpr uint32_t GW1 = 0xC6336401;    // 198.51.100.1, on d1
constexpr uint32_t HOST = 0xCB007105;   // 203.0.113.5

// Two links, each with its own /24 and a default route through it. The two gateways lie in
// different subnets, so each gateway address points to exactly one link until a test adds another.
class RouteNetnsTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    // A skip in the base SetUp ends only that function, so without this check the ip commands
    // below would still run for a skipped test.
    if (IsSkipped()) return;
    log_.enter();
    // A fatal assertion inside a helper returns from the helper alone; the wrapper is what stops
    // SetUp here, before later commands build on a link that was not made.
    ASSERT_NO_FATAL_FAILURE(netns::add_link("d0", "02:00:00:00:00:a0"));
    ASSERT_NO_FATAL_FAILURE(netns::add_link("d1", "02:00:00:00:00:b1"));
    ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.10/24 dev d0 && ip addr add 198.51.100.10/24 dev d1"));
    ASSERT_NO_FATAL_FAILURE(must("ip route add default via 192.0.2.1 metric 25"));
    // The route added second has the lower metric, 10 against 25, so a reader that merely takes
    // the first default route it was given would pick d0 and fail.
    ASSERT_NO_FATAL_FAILURE(must("ip route add default via 198.51.100.1 metric 10"));
    d0_ = if_nametoindex("d0");
    d1_ = if_nametoindex("d1");
    set_debug_level(15);
  }

  void TearDown() override {
    log_.leave();
    NetnsTest::TearDown();
  }

  static std::string log_text() { return LogScope::log_text(); }

  // Read through the ip tool, not the library under test, so that comparing them with the
  // library's indexes is a real check. They stay 0 until SetUp has made the links.
  uint32_t d0_ = 0;
  uint32_t d1_ = 0;

 private:
  LogScope log_;
};

TEST_F(RouteNetnsTest, CaptureMatchesTheDefaultRouteTheIpToolPrefers) {
  route_gateway_info rgi;
  // The fill pattern exposes any field the capture leaves unwritten: the tail byte and extra_count
  // checked below would read 0x5A bytes instead of 0.
  memset(&rgi, 0x5A, sizeof(rgi));
  capture_default_gateway(&rgi);

  const std::string listing = run("ip -4 route show default");
  std::smatch best;
  long best_metric = -1;
  const std::regex pattern(R"(default via (\S+) dev (\S+).*metric (\d+))");
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), pattern); it != std::sregex_iterator(); ++it) {
    // The lowest metric wins whatever the order of the listing: with 25 and 10 the match for 10 is
    // kept. The match holds iterators into the listing, which therefore has to be a named string
    // that outlives it.
    if (best_metric < 0 || std::stol((*it)[3]) < best_metric) {
      best = *it;
      best_metric = std::stol((*it)[3]);
    }
  }
  // With no match the groups read below would be empty, so the test stops here and prints the
  // listing.
  ASSERT_GE(best_metric, 0) << listing;
  EXPECT_EQ(best[1].str(), "198.51.100.1");
  EXPECT_EQ(rgi.gateway_addr, GW1);
  EXPECT_EQ(rgi.adapter_index, if_nametoindex(best[2].str().c_str()));
  EXPECT_EQ(rgi.gateway_netmask, 0xFFFFFF00u);
  // The whole flag word is compared, so an extra flag fails the test just as a lacking one does.
  EXPECT_EQ(rgi.flags, RGI_ADDR_DEFINED | RGI_NETMASK_DEFINED | RGI_HWADDR_DEFINED | RGI_IFACE_DEFINED);
  const uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0xb1};
  EXPECT_EQ(memcmp(rgi.hw_address, mac, 6), 0);
  EXPECT_THAT(run("ip -o link show d1"), HasSubstr("link/ether 02:00:00:00:00:b1"));
  EXPECT_EQ(rgi.hw_address_tail[0], 0);
  EXPECT_EQ(rgi.extra_count, 0);
}

TEST_F(RouteNetnsTest, NoDefaultRouteLeavesTheRecordZero) {
  ASSERT_NO_FATAL_FAILURE(must("ip route flush default"));
  route_gateway_info rgi;
  memset(&rgi, 0x5A, sizeof(rgi));
  capture_default_gateway(&rgi);
  route_gateway_info zero;
  memset(&zero, 0, sizeof(zero));
  // Every byte of the record is compared, so the capture has to clear all of it, not merely its
  // flags, when there is no default route.
  EXPECT_EQ(memcmp(&rgi, &zero, sizeof(rgi)), 0);
}

// The networking library's road to the address its socket binds to.
TEST_F(RouteNetnsTest, DefaultRouteAdapterAddressInOneArena) {
  // The adapter list and the route table are both drawn from this arena, and row and adapter point
  // into them. All reads therefore come before arena_free.
  mem_arena arena{};
  const IP_ADAPTER_INFO* adapters = get_adapter_info_list(&arena);
  const MIB_IPFORWARDROW* row = find_best_default_route(get_route_table(&arena));
  ASSERT_NE(row, nullptr);
  uint32_t netmask = 0;
  // The table keeps the next hop in network byte order, while the lookup takes host order. The
  // match count is not wanted here, so null is passed for it.
  const uint32_t index = adapter_index_of_ip(adapters, ntohl(row->dwForwardNextHop), nullptr, &netmask);
  const IP_ADAPTER_INFO* adapter = find_adapter_by_index(adapters, index);
  ASSERT_NE(adapter, nullptr);
  EXPECT_STREQ(adapter->IpAddressList.IpAddress.String, "198.51.100.10");
  arena_free(&arena);
  EXPECT_EQ(arena.head, nullptr);
}

TEST_F(RouteNetnsTest, HostRouteThroughTheInterfaceThatReachesTheGateway) {
  route_entry_v4 route = host_route(HOST, GW0);
  EXPECT_EQ(add_ipv4_route(&route, nullptr, ADAPTER_INDEX_UNKNOWN), 0u);
  EXPECT_THAT(run("ip -4 route show 203.0.113.5"), StartsWith("203.0.113.5 via 192.0.2.1 dev d0 proto static metric 1"));
  EXPECT_THAT(log_text(), HasSubstr(" DEBUG: route find if: on_tun=0 count=1 index=" + std::to_string(d0_) + " tid:"));

  // The index is now given, but the route is the one just added, so the table refuses the
  // duplicate and the caller gets that error code back.
  EXPECT_EQ(add_ipv4_route(&route, nullptr, d0_), static_cast<DWORD>(ERROR_OBJECT_ALREADY_EXISTS));
  EXPECT_THAT(log_text(), HasSubstr(" ROUTE already exists tid:"));
}

TEST_F(RouteNetnsTest, GivenMetricIsUsed) {
  route_entry_v4 route = host_route(HOST, GW1);
  // The flag makes the value count; the listing then shows 30 instead of the 1 seen for a route
  // without it.
  route.flags |= RT_METRIC_DEFINED;
  route.metric = 30;
  EXPECT_EQ(add_ipv4_route(&route, nullptr, d1_), 0u);
  EXPECT_THAT(run("ip -4 route show 203.0.113.5"), HasSubstr("via 198.51.100.1 dev d1 proto static metric 30"));
}

// A /32 address gives t0 no subnet that holds the next hop, so the first attempt is refused. The
// second, with forward type 3, succeeds, and its result is what the caller gets: 0, with the route
// listed as onlink.
TEST_F(RouteNetnsTest, RefusedNextHopIsRetriedAsDirectRoute) {
  ASSERT_NO_FATAL_FAILURE(netns::add_link("t0"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 10.128.225.118/32 dev t0"));
  route_entry_v4 half{};
  half.flags = RT_DEFINED;
  half.network = 0;
  half.netmask = 0x80000000;
  half.gateway = 0x0A80E175;  // 10.128.225.117, outside every subnet of t0
  EXPECT_EQ(add_ipv4_route(&half, nullptr, if_nametoindex("t0")), 0u);
  const std::string listed = run("ip -4 route show 0.0.0.0/1");
  EXPECT_THAT(listed, HasSubstr("via 10.128.225.117 dev t0"));
  EXPECT_THAT(listed, HasSubstr("onlink"));
  EXPECT_THAT(log_text(),
              HasSubstr(" ROUTE: CreateIpForwardEntry succeeded with dwForwardMetric1=1 and dwForwardType=3 tid:"));
}

TEST_F(RouteNetnsTest, AmbiguousOrUnreachableGatewayAddsNothing) {
  ASSERT_NO_FATAL_FAILURE(netns::add_link("d2"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.20/24 dev d2"));
  route_entry_v4 ambiguous = host_route(HOST, GW0);
  EXPECT_NE(add_ipv4_route(&ambiguous, nullptr, ADAPTER_INDEX_UNKNOWN), 0u);
  route_entry_v4 unreachable = host_route(HOST, 0x0A630001);
  EXPECT_NE(add_ipv4_route(&unreachable, nullptr, ADAPTER_INDEX_UNKNOWN), 0u);
  EXPECT_EQ(run("ip -4 route show 203.0.113.5"), "");
  EXPECT_THAT(log_text(), HasSubstr(" Warning: route gateway is ambiguous: 192.0.2.1 (2 matches) tid:"));
  EXPECT_THAT(log_text(),
              HasSubstr(" Warning: route gateway is not reachable on any active network adapters: 10.99.0.1 tid:"));
}

TEST_F(RouteNetnsTest, DeviceSubnetIsTriedFirst) {
  ASSERT_NO_FATAL_FAILURE(netns::add_link("d2"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.20/24 dev d2"));
  tuntap_t tt{};
  tt.adapter_index = if_nametoindex("d2");
  route_entry_v4 route = host_route(HOST, GW0);
  EXPECT_EQ(route_interface_index(&route, &tt), tt.adapter_index);
  EXPECT_THAT(log_text(), HasSubstr(" DEBUG: route find if: on_tun=1 count=1 index="));
}

// Index 0 is passed on as given and not looked up from the gateway, unlike ADAPTER_INDEX_UNKNOWN.
// No interface has it, so the add reports not found.
TEST_F(RouteNetnsTest, NoCapturedGatewayMeansInterfaceZero) {
  route_entry_v4 route = host_route(HOST, 0);
  EXPECT_EQ(add_ipv4_route(&route, nullptr, 0), static_cast<DWORD>(ERROR_NOT_FOUND));
  EXPECT_THAT(log_text(), HasSubstr(" interface index not found tid:"));
  EXPECT_EQ(run("ip -4 route show 203.0.113.5"), "");
}

TEST_F(RouteNetnsTest, AdapterLookupsByGuidNameAndIndex) {
  mem_arena arena{};
  const IP_ADAPTER_INFO* d1 = find_adapter_by_index(get_adapter_info_list(&arena), d1_);
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(adapter_index_by_guid(d1->AdapterName), d1_);
  // The lookup by name also accepts the adapter's GUID text, so both functions have to agree on
  // the same string.
  EXPECT_EQ(adapter_index_by_name(d1->AdapterName), d1_);
  EXPECT_EQ(adapter_index_by_name("no such adapter"), ADAPTER_INDEX_UNKNOWN);
  EXPECT_THAT(log_text(), HasSubstr(" NOTE: could not get adapter index for name/GUID 'no such adapter' tid:"));

  EXPECT_EQ(adapter_dhcp_state(d0_), ADAPTER_DHCP_STATIC);
  EXPECT_EQ(adapter_dhcp_state(ADAPTER_INDEX_UNKNOWN), ADAPTER_DHCP_UNKNOWN);
  // 9999 stands for an index that no adapter in this small namespace has. It has to give the same
  // answer as the unknown index, not an error of its own.
  EXPECT_EQ(adapter_dhcp_state(9999), ADAPTER_DHCP_UNKNOWN);

  EXPECT_NE(get_per_adapter_info(d0_, &arena), nullptr);
  EXPECT_EQ(get_per_adapter_info(ADAPTER_INDEX_UNKNOWN, &arena), nullptr);
  EXPECT_EQ(get_per_adapter_info(9999, &arena), nullptr);
  EXPECT_THAT(log_text(), HasSubstr(" GetPerAdapterInfo #1 failed (status=87) : "));

  const IP_ADAPTER_INDEX_MAP* map = find_interface_map(d1_, &arena);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Index, d1_);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test; the
  // rest of the name is the adapter's own GUID.
  EXPECT_EQ(std::wstring(map->Name).rfind(L"\\DEVICE\\TCPIP_{", 0), 0u);
  EXPECT_EQ(find_interface_map(9999, &arena), nullptr);
  arena_free(&arena);
}

}  // namespace
