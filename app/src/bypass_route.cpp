#include <windows.h>
#include <iphlpapi.h>

#include <algorithm>

#include "app/app_log.h"
#include "app/tunnel_controller.h"
#include "tunproxy/default_gateway.h"
#include "tunproxy/tun_operation.h"

namespace {

constexpr uint32_t kHostNetmask = 0xFFFFFFFF;

}  // namespace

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
  const bool known = std::any_of(bypassRoutes_.begin(), bypassRoutes_.end(),
                                 [&](const BypassRoute& route) { return route.host == host; });
  if (known) return true;
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  // A route of the same destination already there (the user's, another program's) is not
  // this connection's: the engine makes this one beside it, and only this one is removed.
  const int status = engine->addRoute(host, kHostNetmask, gateway.gateway_addr, gateway.adapter_index);
  if (status != 0) {
    APP_LOG(kAppLogError, "[TunnelController] no bypass route for %s (status %d)", host.c_str(), status);
    return false;
  }
  bypassRoutes_.push_back(BypassRoute{host, gateway.gateway_addr, gateway.adapter_index});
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

// Only a route this connection added is removed, with the gateway it was added through. One
// whose delete failed is no longer this connection's server route, but the engine keeps it, and
// the record with it, until it is gone.
void TunnelController::deleteBypassRoute(const std::string& url) {
  const std::string host = bypassHost(url);
  auto it = std::find_if(bypassRoutes_.begin(), bypassRoutes_.end(),
                         [&](const BypassRoute& route) { return route.host == host; });
  if (it == bypassRoutes_.end()) return;
  if (!TunOperation::deleteRoute(it->host, kHostNetmask, it->gateway, it->ifIndex))
    APP_LOG(kAppLogError, "[TunnelController] the route to server %s cannot be removed now; it stays in the record",
            host.c_str());
  bypassRoutes_.erase(it);
  saveRouteRecord();
}
