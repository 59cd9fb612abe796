// The tunnel's own datagrams never enter the tunnel. The tunnel's routes cover the whole
// address space, and a server's host route around them comes and goes with the network (a
// link that drops takes it along): a datagram to a server that followed the routing table
// meanwhile would go into the adapter, be sealed and sent again, and feed on itself. So the
// access sessions' sockets keep to the physical network's interface whatever the table says
// (IP_UNICAST_IF): while that network is away their sends fail at once, and the login's retry
// takes it from there. A socket not bound where the system now sends from (a lease renewed with
// another address) is replaced at once.
// The sessions' header brings winsock2.h, which must come before the windows.h of ours.
#include <winsock2.h>

#include "app/app_log.h"
#include "app/tunnel_controller.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_access_client.h"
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

// Every session, the service calls' as well as the tunnel's: a socket bound where the system
// sent from before a change would send from an address the new route does not belong to (the
// tunnel's own, out of the physical link, once the link's address is back).
void TunnelController::followAddressChange() {
  kiv::udpcomm::ResendPacketSessionMgr::getInstance().followLocalAddresses();
}
