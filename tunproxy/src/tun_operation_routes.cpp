// The engine's routes: bypass host routes, the default-route split, and the DNS block.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tunproxy/dns_block.h"
#include "tunproxy/address_text.h"
#include "tunproxy/dns_flush.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"
#include "tunproxy/resolve_host.h"
#include "tunproxy/route_add.h"
#include "tunproxy/route_table.h"
#include "tunproxy/tun_operation.h"
#include "tunproxy/windows_version.h"

namespace {

constexpr uint32_t ROUTE_TRACE = 0x45000086;
constexpr uint32_t DNS_BLOCK_TRACE = 0x34000004;
// Metrics tried beside routes of the same destination that are not this program's.
constexpr int OTHER_METRIC_TRIES = 8;

// The three routes that take every IPv4 destination and the DNS server into the tunnel.
constexpr TunOperation::tunnel_route TUNNEL_ROUTES[] = {{"0.0.0.0", 0x00000000, HALF_NETMASK},
                                                        {"128.0.0.0", 0x80000000, HALF_NETMASK},
                                                        {"8.8.8.8", 0x08080808, HOST_NETMASK}};

}  // namespace

bool TunOperation::added_route::isRow(const MIB_IPFORWARDROW& row) const {
  return added_route{ntohl(row.dwForwardDest), ntohl(row.dwForwardMask), ntohl(row.dwForwardNextHop),
                     row.dwForwardIfIndex, row.dwForwardMetric1} == *this;
}

const std::vector<TunOperation::tunnel_route>& TunOperation::tunnelRoutes() {
  static const std::vector<tunnel_route> routes(std::begin(TUNNEL_ROUTES), std::end(TUNNEL_ROUTES));
  return routes;
}

std::vector<TunOperation::added_route> TunOperation::routesAddedAs(uint32_t host, uint32_t netmask, uint32_t gateway,
                                                                   uint32_t ifIndex) {
  std::lock_guard<std::mutex> g(routesLock_);
  std::vector<added_route> found;
  for (const added_route& r : addedRoutes_) {
    if (r.madeAs(host, netmask, gateway, ifIndex)) found.push_back(r);
  }
  return found;
}

std::vector<TunOperation::added_route> TunOperation::serverRoutes() {
  return serverRoutes(tt_ != nullptr ? tt_->adapter_index : ADAPTER_INDEX_UNKNOWN);
}

std::vector<TunOperation::added_route> TunOperation::serverRoutes(uint32_t adapter) {
  std::lock_guard<std::mutex> g(routesLock_);
  std::vector<added_route> found;
  for (const added_route& r : addedRoutes_) {
    if (r.netmask == HOST_NETMASK && r.ifIndex != adapter) found.push_back(r);
  }
  return found;
}

std::vector<uint32_t> TunOperation::serverHosts() {
  std::lock_guard<std::mutex> g(routesLock_);
  return serverHosts_;
}

void TunOperation::forgetRoute(const added_route& route) {
  std::lock_guard<std::mutex> g(routesLock_);
  auto it = std::find(addedRoutes_.begin(), addedRoutes_.end(), route);
  if (it != addedRoutes_.end()) addedRoutes_.erase(it);
}

int TunOperation::addRoute(const std::string& host, uint32_t netmask, uint32_t gateway, uint32_t ifIndex) {
  uint32_t address = 0;
  if (!resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address)) {
    ENGINE_LOG(ROUTE_TRACE, "set tun by pass route %s error", host.c_str());
    return -1;
  }
  route_entry_v4 route{};
  route.flags = RT_DEFINED;
  route.network = address;
  route.netmask = netmask;
  route.gateway = gateway;
  route.metric = 0;
  DWORD metric = 0;
  DWORD status = add_ipv4_route(&route, tt_, ifIndex, &metric);
  // The route there at that metric is someone else's (or one the system still holds of ours
  // that a delete could not remove): removing it later would take what is not ours, and
  // counting it as ours would trust a gateway we did not choose.
  for (int tried = 0; status == ERROR_OBJECT_ALREADY_EXISTS && tried < OTHER_METRIC_TRIES; ++tried) {
    route.flags |= RT_METRIC_DEFINED;
    route.metric = static_cast<int>(metric) + 1;
    status = add_ipv4_route(&route, tt_, ifIndex, &metric);
  }
  if (status == NO_ERROR) {
    ENGINE_LOG(ROUTE_TRACE, "set tun by pass route  %s successfully", host.c_str());
    // Only what was added here is deleted later: a route that was there before stays.
    std::lock_guard<std::mutex> g(routesLock_);
    addedRoutes_.push_back({address, netmask, gateway, ifIndex, metric});
    const bool server = netmask == HOST_NETMASK && (tt_ == nullptr || ifIndex != tt_->adapter_index);
    if (server && std::find(serverHosts_.begin(), serverHosts_.end(), address) == serverHosts_.end())
      serverHosts_.push_back(address);
  }
  return static_cast<int>(status);
}

std::vector<TunOperation::added_route> TunOperation::addedRoutes() {
  std::lock_guard<std::mutex> g(routesLock_);
  return addedRoutes_;
}

DWORD TunOperation::deleteRouteRow(const added_route& route) {
  MIB_IPFORWARDROW row{};
  row.dwForwardDest = htonl(route.host);
  row.dwForwardMask = htonl(route.netmask);
  row.dwForwardPolicy = 0;
  row.dwForwardNextHop = htonl(route.gateway);
  row.dwForwardIfIndex = route.ifIndex;
  // Named as it was made, so that the user's route of the same destination, gateway and
  // interface (another metric or protocol) is never the one removed.
  row.dwForwardMetric1 = route.metric;
  row.dwForwardProto = MIB_IPPROTO_NETMGMT;
  const DWORD status = DeleteIpForwardEntry(&row);
  if (status != NO_ERROR && log_level_enabled(M_INFO)) {
    mem_arena arena{};
    log_msg(M_INFO, "ROUTE: route deletion failed using DeleteIpForwardEntry: %s", win32_error_text(status, &arena));
    arena_free(&arena);
  }
  return status;
}

bool TunOperation::deleteRoute(const std::string& host, uint32_t netmask, uint32_t gateway, uint32_t ifIndex) {
  uint32_t address = 0;
  if (!resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address)) return true;
  if (ifIndex == ADAPTER_INDEX_UNKNOWN) return true;
  TunOperation& engine = *getInstance();
  bool gone = true;
  for (const added_route& route : engine.routesAddedAs(address, netmask, gateway, ifIndex)) {
    const DWORD status = deleteRouteRow(route);
    if (route_gone(status))
      engine.forgetRoute(route);
    else
      gone = false;
  }
  return gone;
}

bool TunOperation::routeInTable(const MIB_IPFORWARDTABLE* table, uint32_t host, uint32_t netmask, uint32_t gateway,
                                uint32_t ifIndex) {
  if (table == nullptr) return false;
  for (const added_route& r : routesAddedAs(host, netmask, gateway, ifIndex)) {
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
      if (r.isRow(table->table[i])) return true;
    }
  }
  return false;
}

bool TunOperation::keepTunnelRoutes(std::vector<std::string>* remade) {
  remade->clear();
  if (tt_ == nullptr) return false;
  const uint32_t gateway = tt_->remote_or_netmask;
  const uint32_t index = tt_->adapter_index;
  mem_arena arena{};
  // No table at all is a table without these routes.
  const MIB_IPFORWARDTABLE* table = get_route_table(&arena);
  bool kept = true;
  for (const tunnel_route& r : TUNNEL_ROUTES) {
    if (routeInTable(table, r.network, r.netmask, gateway, index)) continue;
    // Not in the table: gone, and out of the record with it.
    for (const added_route& gone : routesAddedAs(r.network, r.netmask, gateway, index)) forgetRoute(gone);
    const int status = addRoute(r.host, r.netmask, gateway, index);
    if (status == 0) {
      int bits = 0;
      for (uint32_t m = r.netmask; m != 0; m <<= 1) ++bits;
      remade->push_back(std::string(r.host) + "/" + std::to_string(bits));
    } else {
      ENGINE_LOG(M_WARN, "the tunnel's route %s cannot be made again (status %d)", r.host, status);
      kept = false;
    }
  }
  arena_free(&arena);
  return kept;
}

bool TunOperation::blockOutsideDns() {
  bool result = true;
  if (tt_ == nullptr) return false;
  const uint32_t gateway = tt_->remote_or_netmask;
  const uint32_t index = tt_->adapter_index;
  for (const tunnel_route& r : TUNNEL_ROUTES) {
    // Every failure leaves traffic outside the tunnel; a route of the same destination that is
    // there already is not this one (addRoute makes this one beside it).
    if (addRoute(r.host, r.netmask, gateway, index) != 0) result = false;
  }
  if (windows_version() > 0) {
    if (wfp_init()) {
      ENGINE_LOG(DNS_BLOCK_TRACE, "Blocking outside DNS");
      if (!wfp_block_dns(index, tt_->local_addr)) {
        ENGINE_LOG(M_FATAL, "Blocking DNS failed!");
        result = false;
      }
    } else {
      result = false;
    }
  }
  dns_flush_resolver_cache();
  return result;
}

void TunOperation::unblockOutsideDns() {
  if (windows_version() > 0) wfp_uninit();
  if (tt_ != nullptr) {
    for (const tunnel_route& r : TUNNEL_ROUTES) {
      deleteRoute(r.host, r.netmask, tt_->remote_or_netmask, tt_->adapter_index);
    }
  }
  // Bypass routes the application did not delete (its server list may have changed since
  // it added them) go with the tunnel.
  std::vector<added_route> left;
  {
    std::lock_guard<std::mutex> g(routesLock_);
    left.swap(addedRoutes_);
    serverHosts_.clear();
  }
  // One that cannot be deleted now stays known, and in the record, for the next try.
  std::vector<added_route> kept;
  for (const added_route& route : left) {
    const DWORD status = deleteRouteRow(route);
    if (!route_gone(status)) kept.push_back(route);
  }
  std::lock_guard<std::mutex> g(routesLock_);
  addedRoutes_.insert(addedRoutes_.end(), kept.begin(), kept.end());
}
