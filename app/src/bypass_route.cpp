#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>

#include "app/app_log.h"
#include "app/tunnel_controller.h"
#include "tunproxy/default_gateway.h"
#include "tunproxy/resolve_host.h"
#include "tunproxy/tun_operation.h"

std::string TunnelController::bypassHost(const std::string& url) {
  const size_t slash = url.rfind('/');
  std::string host = slash == std::string::npos ? url : url.substr(slash + 1);
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos) host.erase(colon);
  return host;
}

// The route goes through the default gateway as it is now, outside the tunnel (whose routes are
// narrower than a default route); a host that is not a dotted IPv4 address gets none (the
// engine refuses it). Without its route a server's own traffic would go into the tunnel it
// carries, so a route that cannot be made is a failure.
bool TunnelController::addBypassRoute(const std::string& url) {
  route_gateway_info gateway{};
  if (!currentGateway(&gateway)) {
    APP_LOG(kAppLogError, "[TunnelController] no gateway for the bypass route of %s", bypassHost(url).c_str());
    return false;
  }
  return addBypassRouteVia(url, gateway);
}

bool TunnelController::addBypassRouteVia(const std::string& url, const route_gateway_info& gateway) {
  const std::string host = bypassHost(url);
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  uint32_t address = 0;
  if (resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address) &&
      !engine->routesAddedAs(address, HOST_NETMASK, gateway.gateway_addr, gateway.adapter_index).empty())
    return true;
  // A route of the same destination already there (the user's, another program's) is not
  // this connection's: the engine makes this one beside it, and only this one is removed.
  const int status = engine->addRoute(host, HOST_NETMASK, gateway.gateway_addr, gateway.adapter_index);
  if (status != 0) {
    APP_LOG(kAppLogError, "[TunnelController] no bypass route for %s (status %d)", host.c_str(), status);
    return false;
  }
  saveRouteRecord();
  return true;
}

// The system's default gateway now; the engine's record of it follows, so that it never names
// a gateway the network has left. False when there is none: the record keeps the last one.
bool TunnelController::currentGateway(route_gateway_info* gateway) {
  capture_default_gateway(gateway);
  if ((gateway->flags & RGI_ADDR_DEFINED) == 0) return false;
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  if (engine->gatewayInfo_ != nullptr) *engine->gatewayInfo_ = *gateway;
  return true;
}

void TunnelController::deleteBypassRoute(const std::string& url) { deleteServerRoutes(bypassHost(url)); }

// Only the routes the engine made for the host are removed, each through the gateway it was made
// with. One whose delete failed stays the engine's, and the record's, until it is gone: the
// engine's list is the only account of them, so nothing here can forget it first.
void TunnelController::deleteServerRoutes(const std::string& host) {
  uint32_t address = 0;
  if (!resolve_host_ipv4(GETADDR_HOST_ORDER, host.c_str(), &address)) return;
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  bool deleted = false;
  for (const TunOperation::added_route& route : engine->serverRoutes()) {
    if (route.host != address) continue;
    deleted = true;
    if (!TunOperation::deleteRoute(host, HOST_NETMASK, route.gateway, route.ifIndex))
      APP_LOG(kAppLogError, "[TunnelController] the route to server %s cannot be removed now; it stays in the record",
              host.c_str());
  }
  if (deleted) saveRouteRecord();
}
