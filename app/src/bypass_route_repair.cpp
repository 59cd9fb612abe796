// The servers' host routes follow the network while the tunnel is open. A link that goes down
// takes every route through it, the host routes among them, and a network that comes back (or
// another one) brings only its own default route: without the host routes the access login's
// datagrams would go into the tunnel itself and never arrive. Only the host routes are made
// again; the tunnel's own routes and the DNS block stay as they are throughout, so nothing
// leaves outside the tunnel meanwhile.
// This file is the policy: how often routes are made again, and when the connection ends.
// Whether the tunnel carries the traffic, and where a server's datagrams go, the engine judges
// (TunOperation::tunnelRoutesChosen, TunOperation::serverPath).
#include <winsock2.h>
#include <iphlpapi.h>

#include <set>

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
#include "tunproxy/log_budget.h"
#include "tunproxy/mem_arena.h"
#include "tunproxy/resolve_host.h"
#include "tunproxy/route.h"
#include "tunproxy/route_table.h"
#include "tunproxy/tun_operation.h"

void TunnelController::repairBypassRoutes() {
  if (!readerThread) return;
  keepTunnelRoutes();
  if (!readerThread) return;
  route_gateway_info gateway{};
  if (!currentGateway(&gateway)) {
    // No default route, but the servers' own routes may still lead out (the link is up and
    // they were kept): then what flows decides, and the tunnel is not away.
    if (serverPathKept()) {
      APP_LOG(kAppLogInfo, "[TunnelController] no default gateway, but the servers' routes still lead out");
      if (networkAway_) {
        networkAway_ = false;
        tellMainWindow(UdpAccessClient::getInstance()->loggedIn() ? kTunnelNetworkBack : kTunnelNetworkBackLoggingIn);
      }
      return;
    }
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
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  // Back on the network that was left: its gateway is the current one again.
  if (leftGateway_ == gateway.gateway_addr && leftIfIndex_ == gateway.adapter_index) leftGateway_ = leftIfIndex_ = 0;
  bool moved = false;
  bool missing = false;
  bool reachable = false;  // a server's traffic goes through the current network
  int routed = 0;          // servers with a route of their own
  // Servers on one host (other ports) share its route: it is looked after once, or the route
  // just made for the first would be missing from the table read before it, for the next.
  std::set<std::string> handled;
  for (const std::string& url : kiv::AllotDnsMapping::getInstance().getServerList(tunnelAccessUrl)) {
    const std::string host = bypassHost(url);
    if (!handled.insert(host).second) continue;
    // A server named otherwise never had a route of its own.
    uint32_t address = 0;
    if (!resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address)) continue;
    ++routed;
    const bool inPlace =
        engine->routeInTable(table, address, HOST_NETMASK, gateway.gateway_addr, gateway.adapter_index);
    if (!inPlace) {
      // The stale routes go first (the system may have taken them already), and their lines in
      // the record with them.
      bool made = false;
      for (const TunOperation::added_route& route : engine->serverRoutes()) {
        if (route.host != address) continue;
        made = true;
        if (route.gateway != gateway.gateway_addr || route.ifIndex != gateway.adapter_index) {
          moved = true;
          leftGateway_ = route.gateway;
          leftIfIndex_ = route.ifIndex;
        }
      }
      if (made) deleteServerRoutes(host);
      if (!addBypassRouteVia(url, gateway)) {
        APP_LOG(kAppLogError, "[TunnelController] server %s cannot be reached: no route to it through %s",
                host.c_str(), ipv4_text(gateway.gateway_addr, 0, &arena));
        missing = true;
        continue;
      }
    }
    if (!routeTakenToLeftNetwork(host, address, gateway, !inPlace)) {
      reachable = true;
      if (!inPlace)
        APP_LOG(kAppLogInfo, "[TunnelController] the route to server %s goes through %s again", host.c_str(),
                ipv4_text(gateway.gateway_addr, 0, &arena));
    }
  }
  arena_free(&arena);
  if (moved) followMovedNetwork();
  if (!reachable && routed > 0) {
    // Every server's traffic leaves by the network the default route has left: nothing of the
    // tunnel gets through, whatever the session believes.
    if (!networkAway_) {
      APP_LOG(kAppLogWarning, "[TunnelController] no server can be reached through the current network");
      tellMainWindow(kTunnelNetworkAway);
    }
    networkAway_ = true;
    return;
  }
  // A session that was lost meanwhile tells of its new login's outcome itself.
  if (networkAway_ && !missing) {
    networkAway_ = false;
    tellMainWindow(UdpAccessClient::getInstance()->loggedIn() ? kTunnelNetworkBack : kTunnelNetworkBackLoggingIn);
  }
}

bool TunnelController::serverPathKept() {
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  for (const std::string& url : kiv::AllotDnsMapping::getInstance().getServerList(tunnelAccessUrl)) {
    uint32_t address = 0;
    if (!resolve_host_ipv4(GETADDR_HOST_ORDER, bypassHost(url).c_str(), &address)) continue;
    if (engine->serverPath(address).out) return true;
  }
  return false;
}

// A route the program did not make, chosen for the server before its own on the interface the
// sessions keep to, takes the server's traffic; the log says so when the program's was just made
// (or the route it takes changed). It counts as taking the traffic away only when it leads to the
// gateway the network has left: a route of the user's through another way that works (beside
// another VPN) is theirs to choose. Routes of other interfaces take none of it, since the access
// sessions keep to the interface of the default route.
bool TunnelController::routeTakenToLeftNetwork(const std::string& host, uint32_t address,
                                               const route_gateway_info& gateway, bool justMade) {
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  const std::vector<TunOperation::added_route> own =
      engine->routesAddedAs(address, HOST_NETMASK, gateway.gateway_addr, gateway.adapter_index);
  if (own.empty()) return false;
  const TunOperation::server_path path = engine->serverPath(address);
  if (path.status != NO_ERROR || path.ours || !path.out || path.chosen.dwForwardIfIndex != gateway.adapter_index)
    return false;
  const MIB_IPFORWARDROW& other = path.chosen;
  const bool toLeftNetwork =
      leftGateway_ != 0 && ntohl(other.dwForwardNextHop) == leftGateway_ && other.dwForwardIfIndex == leftIfIndex_;
  if (justMade) {
    mem_arena arena{};
    APP_LOG(kAppLogWarning, "[TunnelController] the route to server %s through %s is made (metric %lu), but a route "
            "this program did not make (through %s on interface %lu, metric %lu) comes before it: the server's "
            "traffic goes there%s", host.c_str(), ipv4_text(gateway.gateway_addr, 0, &arena),
            static_cast<unsigned long>(own.back().metric), ipv4_text(ntohl(other.dwForwardNextHop), 0, &arena),
            static_cast<unsigned long>(other.dwForwardIfIndex), static_cast<unsigned long>(other.dwForwardMetric1),
            toLeftNetwork ? ", to the network the default route has left" : "");
    arena_free(&arena);
  }
  return toLeftNetwork;
}

void TunnelController::keepTunnelRoutes() {
  if (!readerThread) return;
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  std::vector<std::string> remade;
  const bool kept = engine->keepTunnelRoutes(&remade);
  if (!remade.empty()) saveRouteRecord();
  if (!kept) {
    APP_LOG(kAppLogError, "[TunnelController] the tunnel's routes cannot be made again: the connection ends, its "
            "traffic would leave outside the tunnel");
    endConnection("the routes into the tunnel could not be made again", kTrafficNotKeptInsideKey);
    return;
  }
  if (remadeTooOften(remade)) {
    APP_LOG(kAppLogError, "[TunnelController] a route of the tunnel's was made again %zu times within %llu ms: "
            "another program keeps removing them; the connection ends rather than fight it",
            RouteFight::kRemadeLimit + 1, static_cast<unsigned long long>(RouteFight::kWindowMs));
    endConnection("another program keeps removing the routes into the tunnel", kOtherProgramRoutesKey);
    return;
  }
  // In place is not enough: the system must choose them over every other program's.
  if (judge_.running()) {
    judge_.ask();
    return;
  }
  std::string taker;
  if (!engine->tunnelRoutesChosen(&taker)) endForRouteTaken(taker);
}

void TunnelController::tunnelJudged() {
  if (!readerThread) return;
  const TunnelJudgeThread::outcome judged = judge_.result();
  if (!judged.chosen) endForRouteTaken(judged.taker);
}

void TunnelController::endForRouteTaken(const std::string& taker) {
  APP_LOG(kAppLogError, "[TunnelController] another program's route takes the traffic before the tunnel's (%s): the "
          "connection ends", taker.c_str());
  endConnection("another program's routes take the traffic before the tunnel's", kOtherProgramRoutesKey);
}

bool TunnelController::remadeTooOften(const std::vector<std::string>& remade) {
  if (remade.empty()) return false;
  if (routeFight_.remade(remade, GetTickCount64())) return true;
  uint64_t leftOut = 0;
  if (remadeLines_.take(&leftOut))
    APP_LOG(kAppLogWarning, "[TunnelController] the tunnel's routes were removed by another program; made again (%llu "
            "time(s) since the last line)", static_cast<unsigned long long>(leftOut + 1));
  return false;
}

// The window learns of it once the connection is down: posted, so that the watch that called
// here has returned before the window stops what is left.
void TunnelController::endConnection(const char* why, const wchar_t* key) {
  stop();
  lastError_ = why;
  lastErrorKey_ = key;
  HWND window = publishedMainWindowHandle();
  if (window != nullptr && !PostMessageW(window, WM_TUNNEL_LOGIN_RESULT, kTunnelProtectionLost, 0))
    APP_LOG(kAppLogError, "[TunnelController] cannot tell the main window that the connection ended (error %lu)",
            static_cast<unsigned long>(GetLastError()));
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
