// The engine's routes: bypass host routes, the default-route split, and the DNS block.
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>

#include "tunproxy/dns_block.h"
#include "tunproxy/dns_flush.h"
#include "tunproxy/error_text.h"
#include "tunproxy/log.h"
#include "tunproxy/resolve_host.h"
#include "tunproxy/route_add.h"
#include "tunproxy/tun_operation.h"
#include "tunproxy/windows_version.h"

namespace {

constexpr uint32_t ROUTE_TRACE = 0x45000086;
constexpr uint32_t DNS_BLOCK_TRACE = 0x34000004;
constexpr uint32_t HALF_NETMASK = 0x80000000;
constexpr uint32_t HOST_NETMASK = 0xFFFFFFFF;

// The three routes that take every IPv4 destination and the DNS server into the tunnel.
struct tunnel_route {
  const char* host;
  uint32_t netmask;
};
constexpr tunnel_route TUNNEL_ROUTES[] = {{"0.0.0.0", HALF_NETMASK}, {"128.0.0.0", HALF_NETMASK}, {"8.8.8.8", HOST_NETMASK}};

}  // namespace

bool TunOperation::routeWasAdded(const added_route& route, bool forget) {
  std::lock_guard<std::mutex> g(routesLock_);
  auto it = std::find_if(addedRoutes_.begin(), addedRoutes_.end(), [&](const added_route& r) {
    return r.host == route.host && r.netmask == route.netmask && r.gateway == route.gateway &&
           r.ifIndex == route.ifIndex;
  });
  if (it == addedRoutes_.end()) return false;
  if (forget) addedRoutes_.erase(it);
  return true;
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
  const DWORD status = add_ipv4_route(&route, tt_, ifIndex);
  if (status == NO_ERROR) {
    ENGINE_LOG(ROUTE_TRACE, "set tun by pass route  %s successfully", host.c_str());
    // Only what was added here is deleted later: a route that was there before stays.
    std::lock_guard<std::mutex> g(routesLock_);
    addedRoutes_.push_back({address, netmask, gateway, ifIndex});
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
  const DWORD status = DeleteIpForwardEntry(&row);
  if (status != NO_ERROR && log_level_enabled(M_INFO)) {
    mem_arena arena{};
    log_msg(M_INFO, "ROUTE: route deletion failed using DeleteIpForwardEntry: %s", win32_error_text(status, &arena));
    arena_free(&arena);
  }
  return status;
}

void TunOperation::deleteRoute(const std::string& host, uint32_t netmask, uint32_t gateway, uint32_t ifIndex) {
  uint32_t address = 0;
  if (!resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address)) return;
  if (ifIndex == ADAPTER_INDEX_UNKNOWN) return;
  const added_route route{address, netmask, gateway, ifIndex};
  if (!getInstance()->routeWasAdded(route, true)) return;
  deleteRouteRow(route);
}

bool TunOperation::blockOutsideDns() {
  bool result = true;
  if (tt_ == nullptr) return false;
  const uint32_t gateway = tt_->remote_or_netmask;
  const uint32_t index = tt_->adapter_index;
  for (const tunnel_route& r : TUNNEL_ROUTES) {
    const int status = addRoute(r.host, r.netmask, gateway, index);
    // A route that is already there carries the traffic all the same; any other failure
    // leaves traffic outside the tunnel.
    if (status != 0 && status != static_cast<int>(ERROR_OBJECT_ALREADY_EXISTS)) result = false;
  }
  if (windows_version() > 0) {
    if (wfp_init()) {
      ENGINE_LOG(DNS_BLOCK_TRACE, "Blocking outside DNS");
      if (!wfp_block_dns(index)) {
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
  }
  for (const added_route& route : left) deleteRouteRow(route);
}
