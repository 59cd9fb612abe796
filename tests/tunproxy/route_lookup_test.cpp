// Lookups over hand-made tables, as the system would hand them out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdio>
#include <vector>

#include "log_fixture.h"
#include "tunproxy/adapter_lookup.h"
#include "tunproxy/route_table.h"
#include "tunproxy/tun_operation_probe.h"

namespace {

using ::testing::HasSubstr;

// One row for table_of, in host byte order. In the probe test the metric serves as a mark: 1 for
// rows to ask about, 0 for rows that only take addresses away.
struct Route {
  uint32_t dest;
  uint32_t mask;
  DWORD metric;
};

// Builds the table in a byte buffer, which the caller has to keep alive while it uses pointers
// into it. Addresses are stored in network order, and row i gets interface index i + 1, so the
// first row has index 1.
std::vector<char> table_of(const std::vector<Route>& routes) {
  // The table struct already contains its first row, so this leaves room for one row more than
  // needed, and an empty list still gives a whole, valid table.
  std::vector<char> bytes(sizeof(MIB_IPFORWARDTABLE) + routes.size() * sizeof(MIB_IPFORWARDROW));
  auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(bytes.data());
  table->dwNumEntries = static_cast<DWORD>(routes.size());
  for (size_t i = 0; i < routes.size(); ++i) {
    table->table[i].dwForwardDest = htonl(routes[i].dest);
    table->table[i].dwForwardMask = htonl(routes[i].mask);
    table->table[i].dwForwardIfIndex = static_cast<DWORD>(i + 1);
    table->table[i].dwForwardMetric1 = routes[i].metric;
  }
  return bytes;
}

// Gives the position of the chosen row, or -1 for none. A pointer would not do, because the buffer
// it points into is gone on return.
int best_row(const std::vector<Route>& routes) {
  std::vector<char> bytes = table_of(routes);
  const auto* table = reinterpret_cast<const MIB_IPFORWARDTABLE*>(bytes.data());
  const MIB_IPFORWARDROW* best = find_best_default_route(table);
  return best == nullptr ? -1 : static_cast<int>(best - table->table);
}

class RouteLookupTest : public LogFixture {};

TEST_F(RouteLookupTest, BestDefaultRouteHasTheLowestMetric) {
  // The first row has the lowest metric, 0, but is a /24 and so no default route; of the other
  // two, 10 beats 25.
  EXPECT_EQ(best_row({{0xC0000200, 0xFFFFFF00, 0}, {0, 0, 25}, {0, 0, 10}}), 2);
  EXPECT_EQ(best_row({{0, 0, 10}, {0, 0, 10}}), 0) << "a tie keeps the earlier row";
  EXPECT_EQ(best_row({{0xC0000200, 0xFFFFFF00, 1}, {0, 0x80000000, 1}}), -1);
  EXPECT_EQ(best_row({}), -1);
  EXPECT_EQ(find_best_default_route(nullptr), nullptr);
}

TEST_F(RouteLookupTest, RowsTracedFromLevelSeven) {
  set_debug_level(7);
  best_row({{0xCB007100, 0xFFFFFF00, 3}, {0, 0, 25}});
  EXPECT_THAT(log_text(), HasSubstr(" GDGR: route[0] 203.0.113.0/255.255.255.0 i=1 m=3 tid:"));
  // best is the zero-based row, while i in the line above is the interface index, one higher for
  // the same row; lm is the metric of the best row.
  EXPECT_THAT(log_text(), HasSubstr(" GDGR: best=1 lm=25 tid:"));
}

// Adapters with dotted address and mask texts, linked as the system links them.
class AdapterList {
 public:
  void add(DWORD index, std::vector<std::pair<const char*, const char*>> addresses) {
    entries_.push_back({index, std::move(addresses)});
  }

  // The returned list points into this object: it is valid until the next build or until the
  // object goes. An empty list is null.
  IP_ADAPTER_INFO* build() {
    // Both vectors get their full size before any pointer is taken; growing them later would move
    // the elements and break the Next links.
    infos_.assign(entries_.size(), IP_ADAPTER_INFO{});
    // Nodes for second and later addresses, shared by all adapters of the list, so together they
    // can have 16 of them.
    extra_.assign(16, IP_ADDR_STRING{});
    size_t spare = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      IP_ADAPTER_INFO& info = infos_[i];
      info.Index = entries_[i].index;
      snprintf(info.AdapterName, sizeof(info.AdapterName), "{GUID-%u}", static_cast<unsigned>(info.Index));
      info.Next = i + 1 < entries_.size() ? &infos_[i + 1] : nullptr;
      IP_ADDR_STRING* slot = &info.IpAddressList;
      for (size_t a = 0; a < entries_[i].addresses.size(); ++a) {
        if (a > 0) {
          slot->Next = &extra_[spare++];
          slot = slot->Next;
        }
        snprintf(slot->IpAddress.String, sizeof(slot->IpAddress.String), "%s", entries_[i].addresses[a].first);
        snprintf(slot->IpMask.String, sizeof(slot->IpMask.String), "%s", entries_[i].addresses[a].second);
      }
    }
    return infos_.empty() ? nullptr : infos_.data();
  }

 private:
  struct Entry {
    DWORD index;
    std::vector<std::pair<const char*, const char*>> addresses;
  };
  std::vector<Entry> entries_;
  std::vector<IP_ADAPTER_INFO> infos_;
  std::vector<IP_ADDR_STRING> extra_;
};

constexpr uint32_t GATEWAY = 0xC0000201;  // 192.0.2.1

TEST_F(RouteLookupTest, MostSpecificSubnetWins) {
  AdapterList adapters;
  adapters.add(7, {{"192.0.0.5", "255.255.0.0"}});
  adapters.add(9, {{"10.0.0.1", "255.0.0.0"}, {"192.0.2.5", "255.255.255.0"}});
  adapters.add(11, {{"0.0.0.0", "0.0.0.0"}});
  int count = -1;
  uint32_t netmask = 0;
  EXPECT_EQ(adapter_index_of_ip(adapters.build(), GATEWAY, &count, &netmask), 9u);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(netmask, 0xFFFFFF00u);
}

TEST_F(RouteLookupTest, EqualSubnetsAreCounted) {
  AdapterList adapters;
  adapters.add(7, {{"192.0.2.5", "255.255.255.0"}});
  adapters.add(9, {{"192.0.2.6", "255.255.255.0"}});
  int count = 0;
  // On a tie the earlier adapter is returned, and the count of 2 tells the caller that the choice
  // was not unique. The netmask pointer may be null.
  EXPECT_EQ(adapter_index_of_ip(adapters.build(), GATEWAY, &count, nullptr), 7u);
  EXPECT_EQ(count, 2);
}

TEST_F(RouteLookupTest, NoSubnetHoldsTheAddress) {
  AdapterList adapters;
  adapters.add(7, {{"198.51.100.5", "255.255.255.0"}});
  // An empty address text and one that is no address hold nothing, whatever their masks say.
  adapters.add(8, {{"", "255.255.255.0"}, {"bogus", "255.0.0.0"}});
  // The outputs start at values other than 0, so the zeros expected below show that the lookup
  // writes them even when nothing matches.
  int count = -1;
  uint32_t netmask = 1;
  EXPECT_EQ(adapter_index_of_ip(adapters.build(), GATEWAY, &count, &netmask), ADAPTER_INDEX_UNKNOWN);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(netmask, 0u);
  EXPECT_EQ(adapter_index_of_ip(nullptr, GATEWAY, &count, &netmask), ADAPTER_INDEX_UNKNOWN);
}

TEST_F(RouteLookupTest, AddressesOfAnEntry) {
  AdapterList adapters;
  adapters.add(3, {{"192.0.2.5", "255.255.255.0"}, {"198.51.100.9", "255.255.255.128"}});
  const IP_ADAPTER_INFO* list = adapters.build();
  uint32_t ip = 0;
  uint32_t netmask = 0;
  EXPECT_TRUE(adapter_ip_netmask(list, 1, &ip, &netmask));
  EXPECT_EQ(ip, 0xC6336409u);
  EXPECT_EQ(netmask, 0xFFFFFF80u);
  EXPECT_FALSE(adapter_ip_netmask(list, 2, &ip, &netmask));
  EXPECT_EQ(ip, 0u);
  uint32_t highest = 7;
  EXPECT_TRUE(adapter_subnet_holds(&highest, list, 0xC6336401));
  EXPECT_EQ(highest, 0xFFFFFF80u);
  EXPECT_FALSE(adapter_subnet_holds(&highest, list, 0xC63364F0));
  EXPECT_FALSE(adapter_subnet_holds(&highest, nullptr, 0xC6336401));
}

TEST_F(RouteLookupTest, FindByIndex) {
  AdapterList adapters;
  adapters.add(3, {{"192.0.2.5", "255.255.255.0"}});
  // An adapter that really carries the unknown index, so the null below comes from refusing that
  // index and not from a search that found nothing.
  adapters.add(ADAPTER_INDEX_UNKNOWN, {});
  const IP_ADAPTER_INFO* list = adapters.build();
  EXPECT_EQ(find_adapter_by_index(list, 3), list);
  EXPECT_EQ(find_adapter_by_index(list, ADAPTER_INDEX_UNKNOWN), nullptr) << "the unknown index matches nothing";
  EXPECT_EQ(find_adapter_by_index(list, 4), nullptr);
}

}  // namespace

// Where the system is asked about each share of the table a route carries: its first address
// beyond its narrower routes and the ranges that are not the internet. Here the rows of metric 1
// are the ones asked about (outside the tunnel, or a half), those of metric 0 only take their
// share away from the wider ones.
TEST(RouteProbes, AskOncePerShareBeyondNarrowerRoutesAndWhatIsNotTheInternet) {
  // Masks of a half (/1), a quarter (/2) and a single host (/32).
  constexpr uint32_t H = 0x80000000, Q = 0xC0000000, HOST = 0xFFFFFFFF;
  const std::vector<address_range> lan{{0xC0000200, 0xC00002FF}};  // 192.0.2.0/24
  struct Case {
    const char* what;
    std::vector<Route> routes;
    std::vector<uint32_t> probes;
  };
  const Case cases[] = {
      {"no routes", {}, {}},
      {"the halves, and a default they leave nothing of", {{0, H, 1}, {H, H, 1}, {0, 0, 1}}, {0x01000000, 0x80000000}},
      {"four quarters under the halves",
       {{0, H, 1}, {H, H, 1}, {0, Q, 1}, {0x40000000, Q, 1}, {0x80000000, Q, 1}, {0xC0000000, Q, 1}},
       {0x01000000, 0x40000000, 0x80000000, 0xC0000000}},
      {"one internet host", {{0, H, 1}, {H, H, 1}, {0xC633640B, HOST, 1}}, {0x01000000, 0x80000000, 0xC633640B}},
      {"private, the LAN's own and multicast routes are not the internet",
       {{0x0A320000, 0xFFFF0000, 1},
        {0xAC110000, 0xFFFF0000, 1},
        {0xC0000200, 0xFFFFFF00, 1},
        {0xE0000000, 0xF0000000, 1}},
       {}},
      {"a route into the tunnel takes its share from the half", {{0, H, 1}, {0x01000000, 0xFF000000, 0}}, {0x02000000}},
      {"narrower routes that leave a half nothing", {{H, H, 1}, {0x80000000, Q, 0}, {0xC0000000, 0xE0000000, 1}},
       {0xC0000000}},
      {"the lower half but loopback and this network",
       {{0, H, 1}, {0x01000000, 0xFF000000, 0}, {0x02000000, 0xFE000000, 0}, {0x04000000, 0xFC000000, 0},
        {0x08000000, 0xF8000000, 0}, {0x10000000, 0xF0000000, 0}, {0x20000000, 0xE0000000, 0},
        {0x40000000, 0xE0000000, 0}, {0x60000000, 0xF0000000, 0}, {0x70000000, 0xF8000000, 0},
        {0x78000000, 0xFC000000, 0}, {0x7C000000, 0xFE000000, 0}, {0x7E000000, 0xFF000000, 0}},
       {}},
  };
  std::vector<address_range> outside = non_internet_ranges();
  outside.insert(outside.end(), lan.begin(), lan.end());
  for (const Case& c : cases) {
    std::vector<char> bytes = table_of(c.routes);
    std::vector<uint32_t> got;
    for (const route_probe& p : route_probes(reinterpret_cast<const MIB_IPFORWARDTABLE*>(bytes.data()), outside,
                                             [](const MIB_IPFORWARDROW& row) { return row.dwForwardMetric1 == 1; }))
      got.push_back(p.destination);
    // Comparing the vectors checks the order of the probes as well as their number.
    EXPECT_EQ(got, c.probes) << c.what;
  }
  // Even with a predicate that accepts every row, a null table gives no probes.
  EXPECT_TRUE(route_probes(nullptr, outside, [](const MIB_IPFORWARDROW&) { return true; }).empty());
}
