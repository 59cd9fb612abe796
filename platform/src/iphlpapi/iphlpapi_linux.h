// Linux side of the IP helper: routes, links, addresses and neighbours read
// and changed over rtnetlink. Functions return 0 or a positive errno value.
#ifndef HARLUNE_IPHLPAPI_LINUX_H
#define HARLUNE_IPHLPAPI_LINUX_H

#include <cstdint>
#include <string>
#include <vector>

namespace iphlpapi_linux {

// IPv4 values in network byte order.
struct route_row {
  uint32_t dest;
  uint32_t mask;
  uint32_t next_hop;  // 0 for a route without gateway
  uint32_t ifindex;
  uint32_t metric;
  uint8_t protocol;  // RTPROT_*
};

struct link_address {
  uint32_t local;
  uint32_t mask;
  bool permanent;  // not handed out with a lifetime
  bool secondary;
};

struct link_info {
  uint32_t ifindex;
  std::string name;
  std::vector<uint8_t> hw_address;
  unsigned int arp_type;
  bool loopback;
  bool own_adapter;  // a TUN device with the program's adapter mark (adapter_mark.h)
  std::vector<link_address> addresses;  // primary addresses first
};

struct route_change {
  uint32_t dest;
  uint32_t mask;
  uint32_t next_hop;
  uint32_t ifindex;
  uint32_t metric;
  // RTPROT_*. A delete names the protocol and the metric the route was made with, so that the
  // kernel never takes another route of the same destination, gateway and interface for it;
  // RTPROT_UNSPEC there (or a metric of 0) matches any.
  uint8_t protocol;
  bool onlink;  // the next hop need not lie in one of the interface's subnets
};

// The unicast routes of the main table in use: next hops on a link without carrier left out.
int read_routes(std::vector<route_row>* rows);
int read_links(std::vector<link_info>* links);
int add_route(const route_change& route);
int delete_route(const route_change& route);
int flush_neighbours(uint32_t ifindex);
// The route the kernel would choose for a packet to `dest` (policy rules and every table
// included), as the table holds it: its prefix, metric, first next hop and interface. ENETUNREACH
// when no route leads there or the one chosen goes by a link without carrier, ESRCH when the one
// chosen is not a unicast route.
int best_route(uint32_t dest, route_row* row);

// True when an interface with that index exists; its ARP hardware type too.
bool link_exists(uint32_t ifindex, unsigned int* arp_type);

}  // namespace iphlpapi_linux

#endif
