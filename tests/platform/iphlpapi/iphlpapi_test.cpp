// The IP helper over rtnetlink, checked inside a namespace of its own against
// what the ip tool reports.
#include <iphlpapi.h>

#include <arpa/inet.h>
#include <net/if.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "adapter_guid.h"
#include "installed_adapter.h"
#include "netns_scope.h"

namespace {

using netns::must;
using netns::run;
using ::testing::HasSubstr;
using ::testing::Not;

// The result stays in network order, as the rows hold their addresses, so the two compare without
// conversion.
uint32_t ip(const char* text) {
  in_addr addr{};
  inet_pton(AF_INET, text, &addr);
  return addr.s_addr;
}

std::string dotted(uint32_t network_order) {
  char text[INET_ADDRSTRLEN];
  in_addr addr{};
  addr.s_addr = network_order;
  inet_ntop(AF_INET, &addr, text, sizeof(text));
  return text;
}

uint32_t mask_of(int prefix) { return prefix == 0 ? 0 : htonl(0xFFFFFFFFu << (32 - prefix)); }

// Asks for the size first, then reads into a buffer of that size. The first expectation needs at
// least one route: an empty table answers ERROR_NO_DATA and fails the calling test. The rows are
// copied out before the buffer goes.
std::vector<MIB_IPFORWARDROW> forward_table() {
  ULONG size = 0;
  EXPECT_EQ(GetIpForwardTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<char> bytes(size);
  auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(bytes.data());
  EXPECT_EQ(GetIpForwardTable(table, &size, TRUE), static_cast<DWORD>(ERROR_SUCCESS));
  return std::vector<MIB_IPFORWARDROW>(table->table, table->table + table->dwNumEntries);
}

// Nothing here checks that the destination fits the prefix, so a test can build rows the call must
// refuse. The protocol set here is the one the ip tool prints as "proto static".
MIB_IPFORWARDROW route_row(const char* dest, int prefix, const char* next_hop, DWORD ifindex, DWORD type,
                           DWORD metric) {
  MIB_IPFORWARDROW row{};
  row.dwForwardDest = ip(dest);
  row.dwForwardMask = mask_of(prefix);
  row.dwForwardNextHop = ip(next_hop);
  row.dwForwardIfIndex = ifindex;
  row.dwForwardType = type;
  row.dwForwardProto = MIB_IPPROTO_NETMGMT;
  row.dwForwardMetric1 = metric;
  // Metrics 2 to 5 are marked unused with all bits set; the table read back is expected to hold
  // the same value.
  row.dwForwardMetric2 = row.dwForwardMetric3 = row.dwForwardMetric4 = row.dwForwardMetric5 = 0xFFFFFFFF;
  return row;
}

std::string guid_of(const char* name) {
  char text[ADAPTER_GUID_TEXT_SIZE];
  adapter_guid_text(name, text);
  return text;
}

class IphlpapiTest : public netns::NetnsTest {
 protected:
  void SetUp() override {
    NetnsTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(netns::add_link("d0"));
    ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.10/24 dev d0"));
    d0_ = if_nametoindex("d0");
    // Index 0 means the name was not found; the tests compare rows with this index.
    ASSERT_NE(d0_, 0u);
  }

  DWORD d0_ = 0;
};

TEST_F(IphlpapiTest, EmptyNamespaceHasNoRoutesAndNoAdapters) {
  // Removing one end of the pair removes its peer too. The namespace still has its loopback link,
  // so ERROR_NO_DATA also shows that loopback is not reported as an adapter.
  ASSERT_NO_FATAL_FAILURE(must("ip link del d0"));
  ULONG size = 0;
  EXPECT_EQ(GetIpForwardTable(nullptr, &size, TRUE), static_cast<DWORD>(ERROR_NO_DATA));
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
  EXPECT_EQ(GetInterfaceInfo(nullptr, &size), static_cast<DWORD>(ERROR_NO_DATA));
  EXPECT_EQ(GetIpForwardTable(nullptr, nullptr, TRUE), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(IphlpapiTest, ForwardTableMatchesIpRouteSortedWithProbe) {
  ASSERT_NO_FATAL_FAILURE(must("ip route add default via 192.0.2.1 metric 25"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 198.51.100.0/24 via 192.0.2.1 metric 5"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 203.0.113.0/25 dev d0"));

  // A size that is too small, not zero, must be answered like the null probe and replaced by the
  // size needed.
  ULONG size = 1;
  std::vector<char> small(1);
  EXPECT_EQ(GetIpForwardTable(reinterpret_cast<MIB_IPFORWARDTABLE*>(small.data()), &size, TRUE),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Four rows: the connected subnet and the three routes added above. The offset of `table` is
  // used because the structure's own size already includes a first row.
  EXPECT_EQ(size, offsetof(MIB_IPFORWARDTABLE, table) + 4 * sizeof(MIB_IPFORWARDROW));

  const std::vector<MIB_IPFORWARDROW> rows = forward_table();

  // Independent reader: every route the ip tool lists is a row with the same values.
  const std::string listing = run("ip -4 route show table main");
  const std::regex line_pattern(R"(^(\S+)(?: via (\S+))? dev (\S+).*?(?: metric (\d+))?\s*$)");
  std::istringstream lines(listing);
  std::string line;
  size_t listed = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_pattern)) << line;
    // The tool prints a default route as a word and a host route without its length, so both are
    // brought to address/length before they are split.
    std::string dest = m[1] == "default" ? "0.0.0.0/0" : m[1].str();
    if (dest.find('/') == std::string::npos) dest += "/32";
    const std::string address = dest.substr(0, dest.find('/'));
    const int prefix = std::stoi(dest.substr(dest.find('/') + 1));
    const std::string via = m[2].matched ? m[2].str() : "0.0.0.0";
    // The tool leaves out a metric of 0, so a missing one is compared as 0.
    const DWORD metric = m[4].matched ? std::stoul(m[4].str()) : 0;
    bool found = false;
    for (const MIB_IPFORWARDROW& row : rows) {
      // Destination and mask are enough to find the row, because the routes of this test all
      // differ in their destination.
      if (row.dwForwardDest == ip(address.c_str()) && row.dwForwardMask == mask_of(prefix)) {
        found = true;
        EXPECT_EQ(dotted(row.dwForwardNextHop), via) << line;
        EXPECT_EQ(row.dwForwardIfIndex, if_nametoindex(m[3].str().c_str())) << line;
        EXPECT_EQ(row.dwForwardMetric1, metric) << line;
        EXPECT_EQ(row.dwForwardType, static_cast<DWORD>(via == "0.0.0.0" ? MIB_IPROUTE_TYPE_DIRECT
                                                                         : MIB_IPROUTE_TYPE_INDIRECT))
            << line;
        EXPECT_EQ(row.dwForwardMetric2, 0xFFFFFFFFu);
      }
    }
    EXPECT_TRUE(found) << line;
    ++listed;
  }
  // Each listed route was found above; equal counts then show that the table holds no row the tool
  // does not list.
  EXPECT_EQ(listed, rows.size());
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LE(ntohl(rows[i - 1].dwForwardDest), ntohl(rows[i].dwForwardDest));
  }
}

// The cases run in order in one namespace and build on each other: the second is refused only
// because the first added its route, and the routes left at the end are checked with the ip tool.
TEST_F(IphlpapiTest, CreateIpForwardEntryStatusCodes) {
  struct Case {
    const char* what;
    MIB_IPFORWARDROW row;
    DWORD status;
  };
  MIB_IPFORWARDROW holed = route_row("203.0.113.0", 24, "192.0.2.1", d0_, MIB_IPROUTE_TYPE_INDIRECT, 1);
  // Zero bits between one bits: no prefix length describes this mask, so the row cannot become a
  // kernel route.
  holed.dwForwardMask = ip("255.0.255.0");
  const DWORD d0 = d0_;
  const Case cases[] = {
      {"host route added", route_row("203.0.113.5", 32, "192.0.2.1", d0, MIB_IPROUTE_TYPE_INDIRECT, 1), ERROR_SUCCESS},
      {"same route again", route_row("203.0.113.5", 32, "192.0.2.1", d0, MIB_IPROUTE_TYPE_INDIRECT, 1),
       ERROR_OBJECT_ALREADY_EXISTS},
      {"unknown interface", route_row("203.0.113.6", 32, "192.0.2.1", 9999, MIB_IPROUTE_TYPE_INDIRECT, 1),
       ERROR_NOT_FOUND},
      {"interface 0", route_row("203.0.113.6", 32, "0.0.0.0", 0, MIB_IPROUTE_TYPE_INDIRECT, 1), ERROR_NOT_FOUND},
      {"next hop off every subnet", route_row("203.0.113.7", 32, "10.9.9.9", d0, MIB_IPROUTE_TYPE_INDIRECT, 1),
       ERROR_BAD_ARGUMENTS},
      {"same next hop as a direct route", route_row("203.0.113.7", 32, "10.9.9.9", d0, MIB_IPROUTE_TYPE_DIRECT, 1),
       ERROR_SUCCESS},
      {"mask with a hole", holed, ERROR_INVALID_PARAMETER},
      {"host bits outside the mask", route_row("203.0.113.9", 24, "192.0.2.1", d0, MIB_IPROUTE_TYPE_INDIRECT, 1),
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // A copy, because the call takes a pointer to a row it may write and the cases are const.
    MIB_IPFORWARDROW row = c.row;
    EXPECT_EQ(CreateIpForwardEntry(&row), c.status) << c.what;
  }
  EXPECT_THAT(run("ip -4 route show 203.0.113.5"), HasSubstr("via 192.0.2.1 dev d0"));
  EXPECT_THAT(run("ip -4 route show 203.0.113.5"), HasSubstr("metric 1"));
  EXPECT_THAT(run("ip -4 route show 203.0.113.7"), HasSubstr("via 10.9.9.9 dev d0"));
  EXPECT_THAT(run("ip -4 route show 203.0.113.7"), HasSubstr("onlink"));
  // Both refused rows named this destination, so an empty listing shows that a failed call left no
  // route behind.
  EXPECT_EQ(run("ip -4 route show 203.0.113.6"), "");
}

// The user's routes of the same destination, gateway and interface (other metrics, made by
// the ip tool) stand beside the one made through the call: a delete of that one names its
// metric and protocol, so the kernel never takes a user's route for it.
TEST_F(IphlpapiTest, DeleteIpForwardEntryRemovesOnlyTheRouteItNames) {
  // Three routes to tell apart: the same destination with metric 0, the same with metric 2, and
  // another destination with the very protocol and metric the call uses.
  ASSERT_NO_FATAL_FAILURE(must("ip route add 203.0.113.5/32 via 192.0.2.1 dev d0"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 203.0.113.5/32 via 192.0.2.1 dev d0 metric 2"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 203.0.113.6/32 via 192.0.2.1 dev d0 proto static metric 1"));
  // Taken before the call adds its own route, so the comparison at the end covers the users'
  // routes word for word.
  const std::string users = run("ip -4 route show 203.0.113.5");
  ASSERT_THAT(users, HasSubstr("metric 2"));
  MIB_IPFORWARDROW made = route_row("203.0.113.5", 32, "192.0.2.1", d0_, MIB_IPROUTE_TYPE_INDIRECT, 1);
  ASSERT_EQ(CreateIpForwardEntry(&made), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_THAT(run("ip -4 route show 203.0.113.5"), HasSubstr("proto static metric 1"));

  struct Case {
    const char* what;
    DWORD metric;
    DWORD status;
  };
  const Case cases[] = {
      {"the user's metric, the program's protocol", 2, ERROR_NOT_FOUND},
      {"the metric it was made with", 1, ERROR_SUCCESS},
      {"the same again", 1, ERROR_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // Only the metric varies. With 2 it matches a user's route in all but the protocol, so nothing
    // may be deleted; with 1 it matches the route made above, which can be deleted once.
    MIB_IPFORWARDROW row = route_row("203.0.113.5", 32, "192.0.2.1", d0_, MIB_IPROUTE_TYPE_INDIRECT, c.metric);
    EXPECT_EQ(DeleteIpForwardEntry(&row), c.status) << c.what;
  }
  EXPECT_EQ(run("ip -4 route show 203.0.113.5"), users) << "the user's routes stay";
  EXPECT_THAT(run("ip -4 route show 203.0.113.6"), HasSubstr("via 192.0.2.1")) << "another destination stays";
}

// Rows through the link, as the table in use has them.
size_t rows_through(DWORD ifindex) {
  size_t n = 0;
  // Each call goes through forward_table, whose expectations fail on an empty table, so some other
  // link must still have a route when this one has none.
  for (const MIB_IPFORWARDROW& row : forward_table()) n += row.dwForwardIfIndex == ifindex ? 1 : 0;
  return n;
}

// The default gateway GetAdaptersInfo gives the adapter.
std::string gateway_of(DWORD ifindex) {
  ULONG size = 0;
  // Failures come back as words, not as an assertion, so that a comparison with an address prints
  // what went wrong. The probe answers with ERROR_BUFFER_OVERFLOW here, unlike the route table's
  // ERROR_INSUFFICIENT_BUFFER.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) return "no adapters";
  std::vector<char> bytes(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(bytes.data());
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return "no adapters";
  // The entries are chained by pointers into `bytes`, so the address is copied into the returned
  // string before the buffer goes.
  for (const IP_ADAPTER_INFO* a = list; a != nullptr; a = a->Next)
    if (a->Index == ifindex) return a->GatewayList.IpAddress.String;
  return "no such adapter";
}

// The system takes a carrier's change in a moment of its own; this bounds the wait for it.
template <class Condition>
bool within_seconds(int seconds, Condition condition) {
  // Twenty tries a second, 50 ms apart: 5 seconds make 100 tries. The last check after the loop
  // sees a change that came during the final sleep.
  for (int i = 0; i < seconds * 20; ++i) {
    if (condition()) return true;
    usleep(50 * 1000);
  }
  return condition();
}

// The route the kernel chooses, as the table holds it: the longest prefix first, then the lowest
// metric; a default of a lower metric never beats a narrower route.
TEST_F(IphlpapiTest, BestRouteIsTheOneTheKernelChooses) {
  ASSERT_NO_FATAL_FAILURE(must("ip route add default via 192.0.2.1 dev d0 metric 5"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 0.0.0.0/1 via 192.0.2.2 dev d0 metric 3"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 0.0.0.0/1 via 192.0.2.3 dev d0 metric 2"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 10.1.0.0/16 via 192.0.2.4 dev d0"));
  struct Case {
    const char* dest;
    const char* chosen;
    int prefix;
    const char* next_hop;
    DWORD metric;
  };
  const Case cases[] = {
      {"1.0.0.0", "0.0.0.0", 1, "192.0.2.3", 2},
      {"10.1.2.3", "10.1.0.0", 16, "192.0.2.4", 0},
      {"129.0.0.0", "0.0.0.0", 0, "192.0.2.1", 5},
      {"192.0.2.77", "192.0.2.0", 24, "0.0.0.0", 0},
  };
  for (const Case& c : cases) {
    MIB_IPFORWARDROW row{};
    ASSERT_EQ(GetBestRoute(ip(c.dest), 0, &row), static_cast<DWORD>(ERROR_SUCCESS)) << c.dest;
    EXPECT_EQ(dotted(row.dwForwardDest), c.chosen) << c.dest;
    EXPECT_EQ(row.dwForwardMask, mask_of(c.prefix)) << c.dest;
    EXPECT_EQ(dotted(row.dwForwardNextHop), c.next_hop) << c.dest;
    EXPECT_EQ(row.dwForwardIfIndex, d0_) << c.dest;
    EXPECT_EQ(row.dwForwardMetric1, c.metric) << c.dest;
  }
  MIB_IPFORWARDROW row{};
  // Taking the peer down takes the carrier from d0, while d0 itself stays up and keeps its routes
  // in the kernel.
  ASSERT_NO_FATAL_FAILURE(must("ip link set d0p down"));
  auto out_of_use = [] {
    MIB_IPFORWARDROW chosen{};
    return GetBestRoute(ip("129.0.0.0"), 0, &chosen) == ERROR_NOT_FOUND;
  };
  EXPECT_TRUE(within_seconds(5, out_of_use)) << "a link without carrier takes nothing";
  ASSERT_NO_FATAL_FAILURE(must("ip link set d0p up"));
  ASSERT_NO_FATAL_FAILURE(must("ip route del default via 192.0.2.1 dev d0 metric 5"));
  EXPECT_EQ(GetBestRoute(ip("129.0.0.0"), 0, &row), static_cast<DWORD>(ERROR_NOT_FOUND)) << "no route leads there";
  EXPECT_EQ(GetBestRoute(ip("1.0.0.0"), 0, nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// As a disconnected adapter's routes leave the table in use: the kernel keeps them, marked, and
// they are back with the carrier. The other link's routes stay.
TEST_F(IphlpapiTest, ALinkWithoutCarrierHasNoRoutesInTheTableUntilItsCarrierReturns) {
  // The second link shows that only the routes of the link without carrier leave. Its subnet route
  // also keeps the table from being empty, which rows_through needs.
  ASSERT_NO_FATAL_FAILURE(netns::add_link("d1"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 172.16.7.2/24 dev d1"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add default via 192.0.2.1 dev d0"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add 198.51.100.10/32 via 192.0.2.1 dev d0 metric 1"));
  const DWORD d1 = if_nametoindex("d1");
  ASSERT_EQ(rows_through(d0_), 3u) << "the subnet, the default route and the host route";
  ASSERT_EQ(gateway_of(d0_), "192.0.2.1");

  // The far end down: this end stays up, without carrier.
  ASSERT_NO_FATAL_FAILURE(must("ip link set d0p down"));
  // Waits for the kernel's own mark on the route before the table is read; without the wait the
  // counts below could be taken while the carrier still stands.
  ASSERT_TRUE(within_seconds(5, [] { return run("ip route show default").find("linkdown") != std::string::npos; }));
  EXPECT_EQ(rows_through(d0_), 0u);
  EXPECT_EQ(gateway_of(d0_), "0.0.0.0");
  EXPECT_EQ(rows_through(d1), 1u);

  ASSERT_NO_FATAL_FAILURE(must("ip link set d0p up"));
  // The carrier comes back some time after the command returns, so the count is polled. All three
  // routes return without being added again.
  EXPECT_TRUE(within_seconds(5, [&] { return rows_through(d0_) == 3u; }));
  EXPECT_EQ(gateway_of(d0_), "192.0.2.1");
}

TEST_F(IphlpapiTest, AdaptersInfoMatchesLinksAndAddresses) {
  // Each link is set up for one thing: d0 has two addresses and the gateway, d1 a known hardware
  // address and another mask, d2 no address, tun0 the adapter mark, and tun1 is a TUN device
  // without that mark.
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 192.0.2.11/24 dev d0"));
  ASSERT_NO_FATAL_FAILURE(netns::add_link("d1", "02:11:22:33:44:55"));
  ASSERT_NO_FATAL_FAILURE(must("ip addr add 198.51.100.10/16 dev d1"));
  ASSERT_NO_FATAL_FAILURE(must("ip link add d2 type veth peer name d2p"));
  ASSERT_NO_FATAL_FAILURE(netns::add_adapter("tun0"));
  ASSERT_NO_FATAL_FAILURE(must("ip tuntap add dev tun1 mode tun"));
  ASSERT_NO_FATAL_FAILURE(must("ip route add default via 192.0.2.1"));

  ULONG size = 0;
  ASSERT_EQ(GetAdaptersInfo(nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  // Eight links, counting the three peers. Each structure has room for its first address, so only
  // d0's second address needs an extra IP_ADDR_STRING.
  EXPECT_EQ(size, 8 * sizeof(IP_ADAPTER_INFO) + sizeof(IP_ADDR_STRING));
  std::vector<char> bytes(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(bytes.data());
  ASSERT_EQ(GetAdaptersInfo(list, &size), static_cast<DWORD>(ERROR_SUCCESS));

  std::vector<std::string> names;
  for (const IP_ADAPTER_INFO* a = list; a != nullptr; a = a->Next) {
    // The description carries the link's name, which is what leads back to its index and to the
    // GUID text expected in AdapterName.
    names.push_back(a->Description);
    EXPECT_EQ(a->Index, if_nametoindex(a->Description));
    EXPECT_EQ(std::string(a->AdapterName), guid_of(a->Description));
    EXPECT_TRUE(std::regex_match(std::string(a->AdapterName),
                                 std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")));
    const std::string d(a->Description);
    if (d == "d0") {
      EXPECT_STREQ(a->IpAddressList.IpAddress.String, "192.0.2.10");
      EXPECT_STREQ(a->IpAddressList.IpMask.String, "255.255.255.0");
      // Asserted, not just expected, because the next lines read through the pointer.
      ASSERT_NE(a->IpAddressList.Next, nullptr);
      EXPECT_STREQ(a->IpAddressList.Next->IpAddress.String, "192.0.2.11");
      EXPECT_EQ(a->IpAddressList.Next->Next, nullptr);
      EXPECT_STREQ(a->GatewayList.IpAddress.String, "192.0.2.1");
      EXPECT_EQ(a->DhcpEnabled, 0u);
    } else if (d == "d1") {
      const unsigned char mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
      EXPECT_EQ(a->AddressLength, 6u);
      EXPECT_EQ(memcmp(a->Address, mac, 6), 0);
      EXPECT_STREQ(a->IpAddressList.IpMask.String, "255.255.0.0");
      // The default route goes through d0 only; an adapter without a gateway gives a zero address,
      // not an empty string.
      EXPECT_STREQ(a->GatewayList.IpAddress.String, "0.0.0.0");
      EXPECT_EQ(a->Type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
    } else if (d == "d2") {
      EXPECT_STREQ(a->IpAddressList.IpAddress.String, "0.0.0.0");
      EXPECT_EQ(a->IpAddressList.Next, nullptr);
    } else if (d == "tun0") {
      // A TUN device has no hardware address, yet it is expected to be reported as Ethernet like
      // the others.
      EXPECT_EQ(a->AddressLength, 0u);
      EXPECT_EQ(a->Type, static_cast<UINT>(MIB_IF_TYPE_ETHERNET));
      // The mark decides this flag: tun1 is also a TUN device but lacks the mark, and reports 0.
      EXPECT_EQ(a->DhcpEnabled, 1u);
    } else if (d == "tun1") {
      EXPECT_EQ(a->DhcpEnabled, 0u) << "a TUN device of the user's is no adapter of the program's";
    }
  }
  // Compared in any order, as no order of the list is promised here. Loopback must not be among
  // the names.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("d0", "d0p", "d1", "d1p", "d2", "d2p", "tun0", "tun1"));
  EXPECT_NE(guid_of("d0"), guid_of("d1"));
}

TEST_F(IphlpapiTest, InterfaceInfoNamesLeadBackToTheIndex) {
  ULONG size = 0;
  ASSERT_EQ(GetInterfaceInfo(nullptr, &size), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<char> bytes(size);
  auto* info = reinterpret_cast<IP_INTERFACE_INFO*>(bytes.data());
  ASSERT_EQ(GetInterfaceInfo(info, &size), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(info->NumAdapters, 2) << "d0 and its peer";
  // The order of the two entries is not assumed; the assertion that follows catches the case where
  // neither is d0.
  IP_ADAPTER_INDEX_MAP* d0 = info->Adapter[0].Index == d0_ ? &info->Adapter[0] : &info->Adapter[1];
  ASSERT_EQ(d0->Index, d0_);
  const std::string guid = guid_of("d0");
  // Widening character by character works because the GUID text is plain ASCII.
  const std::wstring expected = L"\\DEVICE\\TCPIP_" + std::wstring(guid.begin(), guid.end());
  EXPECT_EQ(std::wstring(d0->Name), expected);

  ULONG index = 0;
  EXPECT_EQ(GetAdapterIndex(d0->Name, &index), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(index, d0_);
  // Well formed but naming no adapter, so the answer is that the device does not exist, unlike the
  // malformed name below.
  std::wstring other = L"\\DEVICE\\TCPIP_{00000000-0000-0000-0000-000000000000}";
  EXPECT_EQ(GetAdapterIndex(other.data(), &index), static_cast<DWORD>(ERROR_DEV_NOT_EXIST));
  // The prefix \DEVICE\TCPIP_ is 14 characters long, so this leaves the GUID alone. A name without
  // the prefix is refused as a bad parameter, even though its GUID belongs to d0.
  std::wstring bare(expected.begin() + 14, expected.end());
  EXPECT_EQ(GetAdapterIndex(bare.data(), &index), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(IphlpapiTest, LuidRoundTripAndUnknownIndex) {
  NET_LUID luid{};
  ASSERT_EQ(ConvertInterfaceIndexToLuid(d0_, &luid), static_cast<NETIO_STATUS>(ERROR_SUCCESS));
  // The LUID carries the index itself, which is how the conversion back can end at the same link.
  EXPECT_EQ(luid.Info.NetLuidIndex, d0_);
  EXPECT_EQ(luid.Info.IfType, static_cast<ULONG64>(IF_TYPE_ETHERNET_CSMACD));
  NET_IFINDEX back = 0;
  EXPECT_EQ(ConvertInterfaceLuidToIndex(&luid, &back), static_cast<NETIO_STATUS>(ERROR_SUCCESS));
  EXPECT_EQ(back, d0_);
  // No link has index 9999. The answer is ERROR_FILE_NOT_FOUND here, while other calls in these
  // tests answer the same index with ERROR_NOT_FOUND or ERROR_INVALID_PARAMETER.
  EXPECT_EQ(ConvertInterfaceIndexToLuid(9999, &luid), static_cast<NETIO_STATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ConvertInterfaceIndexToLuid(d0_, nullptr), static_cast<NETIO_STATUS>(ERROR_INVALID_PARAMETER));
}

TEST_F(IphlpapiTest, PerAdapterInfoProbe) {
  ULONG size = 0;
  EXPECT_EQ(GetPerAdapterInfo(d0_, nullptr, &size), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  // The size is that of one bare structure, so the variable below is a large enough buffer for the
  // second call.
  EXPECT_EQ(size, sizeof(IP_PER_ADAPTER_INFO));
  IP_PER_ADAPTER_INFO info{};
  EXPECT_EQ(GetPerAdapterInfo(d0_, &info, &size), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GetPerAdapterInfo(9999, &info, &size), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(IphlpapiTest, FlushIpNetTableKeepsPermanentEntries) {
  // Both entries are set by hand, so no traffic is needed. They differ in state: the stale one
  // must go with the flush, the permanent one must stay.
  ASSERT_NO_FATAL_FAILURE(must("ip neigh add 192.0.2.7 lladdr 02:00:00:00:00:07 dev d0 nud stale"));
  ASSERT_NO_FATAL_FAILURE(must("ip neigh add 192.0.2.8 lladdr 02:00:00:00:00:08 dev d0 nud permanent"));
  EXPECT_EQ(FlushIpNetTable(d0_), static_cast<DWORD>(ERROR_SUCCESS));
  const std::string left = run("ip neigh show dev d0");
  EXPECT_THAT(left, Not(HasSubstr("192.0.2.7")));
  EXPECT_THAT(left, HasSubstr("192.0.2.8"));
  EXPECT_EQ(FlushIpNetTable(9999), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
