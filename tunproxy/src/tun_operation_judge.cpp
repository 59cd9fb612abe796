// The one judge of whether the tunnel carries the traffic: for the internet as a whole, and for
// each of the tunnel's servers. Everything that decides it is asked of the system (GetBestRoute:
// on Linux the kernel's own lookup, rules and every table included); the table only says where
// to ask. What the application does about the answers (end the connection, make a server's
// route again) is its policy, not judged there again.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tunproxy/adapter_lookup.h"
#include "tunproxy/address_text.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/route_table.h"
#include "tunproxy/tun_operation.h"
#include "tunproxy/tun_operation_probe.h"

namespace {

bool holds(uint32_t network, uint32_t netmask, uint32_t address) { return (address & netmask) == (network & netmask); }

// The subnets of the computer's own addresses: the LAN it stands in, whatever range it uses.
void add_own_subnets(std::vector<address_range>* outside, mem_arena* arena) {
  for (const IP_ADAPTER_INFO* a = get_adapter_info_list(arena); a != nullptr; a = a->Next) {
    int n = 0;
    for (const IP_ADDR_STRING* s = &a->IpAddressList; s != nullptr; s = s->Next, ++n) {
      uint32_t ip = 0;
      uint32_t netmask = 0;
      if (!adapter_ip_netmask(a, n, &ip, &netmask) || ip == 0 || netmask == 0) continue;
      outside->push_back({ip & netmask, (ip & netmask) | ~netmask});
    }
  }
}

std::string route_text(const MIB_IPFORWARDROW& row, uint32_t destination, mem_arena* arena) {
  return std::string(ipv4_text(ntohl(row.dwForwardDest), 0, arena)) + "/" +
         ipv4_text(ntohl(row.dwForwardMask), 0, arena) + " via " + ipv4_text(ntohl(row.dwForwardNextHop), 0, arena) +
         " on interface " + std::to_string(row.dwForwardIfIndex) + " metric " + std::to_string(row.dwForwardMetric1) +
         ", for " + ipv4_text(destination, 0, arena);
}

}  // namespace

bool TunOperation::tunnelRoutesChosen(std::string* taker) {
  taker->clear();
  if (tt_ == nullptr) return false;
  const uint32_t adapter = tt_->adapter_index;
  const uint32_t gateway = tt_->remote_or_netmask;
  mem_arena arena{};
  const MIB_IPFORWARDTABLE* table = get_route_table(&arena);
  std::vector<address_range> outside = non_internet_ranges();
  add_own_subnets(&outside, &arena);
  // The servers themselves are reached outside the tunnel by design, whichever route holds them.
  for (const uint32_t server : serverHosts()) outside.push_back({server, server});
  const auto isHalf = [](const MIB_IPFORWARDROW& row) {
    return ntohl(row.dwForwardMask) == HALF_NETMASK;
  };
  // A route into the tunnel carries nothing outside; the halves are asked about all the same,
  // since a rule or another table may take what they hold before the main table is read.
  const std::vector<route_probe> probes = route_probes(
      table, outside, [&](const MIB_IPFORWARDROW& row) { return row.dwForwardIfIndex != adapter || isHalf(row); });
  bool chosen = true;
  for (const route_probe& probe : probes) {
    MIB_IPFORWARDROW best{};
    const DWORD status = GetBestRoute(htonl(probe.destination), 0, &best);
    // Dropped (no route, an unreachable or blackhole route): nothing of it leaves outside.
    if (status == ERROR_NOT_FOUND) continue;
    if (status == NO_ERROR && best.dwForwardIfIndex == adapter) continue;
    if (status == NO_ERROR) {
      // One of the tunnel's routes that would hold it is gone: a removal, which keepTunnelRoutes
      // makes good, not another's route chosen before it.
      mem_arena now{};
      const MIB_IPFORWARDTABLE* current = get_route_table(&now);
      bool removed = false;
      for (const tunnel_route& r : tunnelRoutes()) {
        if (holds(r.network, r.netmask, probe.destination) &&
            !routeInTable(current, r.network, r.netmask, gateway, adapter))
          removed = true;
      }
      arena_free(&now);
      if (removed) continue;
      *taker = route_text(best, probe.destination, &arena);
    } else {
      *taker = std::string("the system cannot say which route it chooses for ") +
               ipv4_text(probe.destination, 0, &arena) + " (status " + std::to_string(status) + ")";
    }
    chosen = false;
    break;
  }
  arena_free(&arena);
  return chosen;
}

TunOperation::server_path TunOperation::serverPath(uint32_t server) {
  server_path path;
  path.status = GetBestRoute(htonl(server), 0, &path.chosen);
  if (path.status != NO_ERROR) return path;
  const uint32_t adapter = tt_ != nullptr ? tt_->adapter_index : ADAPTER_INDEX_UNKNOWN;
  path.out = path.chosen.dwForwardIfIndex != adapter;
  std::lock_guard<std::mutex> g(routesLock_);
  path.ours = std::any_of(addedRoutes_.begin(), addedRoutes_.end(),
                          [&](const added_route& r) { return r.isRow(path.chosen); });
  return path;
}
