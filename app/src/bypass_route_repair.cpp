// The servers' host routes follow the network while the tunnel is open. A link that goes down
// takes every route through it, the host routes among them, and a network that comes back (or
// another one) brings only its own default route: without the host routes the access login's
// datagrams would go into the tunnel itself and never arrive. Only the host routes are made
// again; the tunnel's own routes and the DNS block stay as they are throughout, so nothing
// leaves outside the tunnel meanwhile.
#include <winsock2.h>
#include <iphlpapi.h>

#include <algorithm>

#include "app/app_log.h"
#include "app/constants.h"
#include "app/kivnet_facade.h"
#include "app/main_window_handle.h"
#include "app/tunnel_controller.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/session_config.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "tunproxy/address_text.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/resolve_host.h"
#include "tunproxy/route.h"
#include "tunproxy/route_table.h"

namespace {

constexpr DWORD kHostMask = 0xFFFFFFFF;

// Whether the system's table holds the host route through that gateway and interface.
bool routeInPlace(const MIB_IPFORWARDTABLE* table, uint32_t address, uint32_t gateway, uint32_t ifIndex) {
  if (table == nullptr) return false;
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_IPFORWARDROW& row = table->table[i];
    if (row.dwForwardDest == htonl(address) && row.dwForwardMask == kHostMask &&
        row.dwForwardNextHop == htonl(gateway) && row.dwForwardIfIndex == ifIndex)
      return true;
  }
  return false;
}

}  // namespace

void TunnelController::repairBypassRoutes() {
  if (!readerThread) return;
  route_gateway_info gateway{};
  if (!currentGateway(&gateway)) {
    // Nothing to route through: the network is away. The login keeps trying in the tunnel's
    // routes, and the next change that brings a default route back comes here again.
    APP_LOG(kAppLogInfo, "[TunnelController] no default gateway: the servers' routes wait for the network");
    if (!networkAway_) tellMainWindow(kTunnelNetworkAway);
    networkAway_ = true;
    return;
  }
  keepSessionsOn(gateway);
  mem_arena arena{};
  const MIB_IPFORWARDTABLE* table = get_route_table(&arena);
  bool moved = false;
  bool missing = false;
  for (const std::string& url : kiv::AllotDnsMapping::getInstance().getServerList(tunnelAccessUrl)) {
    const std::string host = bypassHost(url);
    // A server named otherwise never had a route of its own.
    uint32_t address = 0;
    if (!resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address)) continue;
    auto made = std::find_if(bypassRoutes_.begin(), bypassRoutes_.end(),
                             [&](const BypassRoute& route) { return route.host == host; });
    if (made != bypassRoutes_.end() && made->gateway == gateway.gateway_addr &&
        made->ifIndex == gateway.adapter_index && routeInPlace(table, address, made->gateway, made->ifIndex))
      continue;
    // The stale route goes first (the system may have taken it already), and its line in the
    // record with it.
    if (made != bypassRoutes_.end()) {
      moved = moved || made->gateway != gateway.gateway_addr || made->ifIndex != gateway.adapter_index;
      deleteBypassRoute(url);
    }
    if (addBypassRouteVia(url, gateway))
      APP_LOG(kAppLogInfo, "[TunnelController] the route to server %s goes through %s again", host.c_str(),
              ipv4_text(gateway.gateway_addr, 0, &arena));
    else
      missing = true;
  }
  arena_free(&arena);
  if (moved) followMovedNetwork();
  // A session that was lost meanwhile tells of its new login's outcome itself.
  if (networkAway_ && !missing) {
    networkAway_ = false;
    tellMainWindow(UdpAccessClient::getInstance()->loggedIn() ? kTunnelNetworkBack : kTunnelNetworkBackLoggingIn);
  }
}

// Sent, not posted: this is the UI thread, and the window is to show the state as it is now.
void TunnelController::tellMainWindow(WPARAM kind) {
  HWND window = publishedMainWindowHandle();
  if (window != nullptr) SendMessageW(window, WM_TUNNEL_LOGIN_RESULT, kind, 0);
}

// The access session's socket is bound to the address it had on the network it left, where the
// servers' answers no longer arrive: it takes a socket on the new network and tells the server
// of its new address, as it does when its own address changes. A session that is logging in
// anew opens its socket on the new network by itself.
void TunnelController::followMovedNetwork() {
  std::shared_ptr<UdpAccessClient> access = UdpAccessClient::getInstance();
  if (!access->loggedIn()) return;
  std::shared_ptr<kiv::udpcomm::UdpClientSession> session = access->session();
  if (session == nullptr) return;
  APP_LOG(kAppLogInfo, "[TunnelController] the default route moved: the access session follows it");
  session->resetNet(kiv::udpcomm::UdpSessionConfig().networkType, true);
}
