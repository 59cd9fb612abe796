// The tunnel's own datagrams never enter the tunnel. The tunnel's routes cover the whole
// address space, and a server's host route around them comes and goes with the network (a
// link that drops takes it along): a datagram to a server that followed the routing table
// meanwhile would go into the adapter, be sealed and sent again, and feed on itself. So the
// access sessions' sockets keep to the physical network's interface whatever the table says
// (IP_UNICAST_IF): while that network is away their sends fail at once, and the login's retry
// takes it from there. A socket whose own address went (a lease renewed with another address)
// is of no use on any network: it is replaced at once.
// The sessions' header brings winsock2.h, which must come before the windows.h of ours.
#include <winsock2.h>

#include "app/app_log.h"
#include "app/tunnel_controller.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "tunproxy/route.h"

bool TunnelController::keepSessionsOn(const route_gateway_info& gateway) {
  if ((gateway.flags & RGI_IFACE_DEFINED) == 0 || gateway.adapter_index == 0) {
    APP_LOG(kAppLogError, "[TunnelController] the default gateway's interface is not known: the tunnel's sessions "
                          "keep to the one they had");
    return false;
  }
  if (gateway.adapter_index != sessionInterface_) {
    APP_LOG(kAppLogInfo, "[TunnelController] the tunnel's sessions keep to interface %u",
            static_cast<unsigned>(gateway.adapter_index));
    sessionInterface_ = gateway.adapter_index;
  }
  UdpAccessClient::getInstance()->setUnicastInterface(gateway.adapter_index);
  return true;
}

void TunnelController::followAddressChange() {
  std::shared_ptr<UdpAccessClient> access = UdpAccessClient::getInstance();
  if (!access->loggedIn()) return;
  std::shared_ptr<kiv::udpcomm::UdpClientSession> session = access->session();
  if (session != nullptr) session->followLocalAddress();
}
