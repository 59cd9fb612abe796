/*
 * Builds a configured client session for the service and retires one that has been replaced. The
 * configuration must be complete before the session is constructed from it, while the log callback
 * is set on the finished object. Retiring takes the session off the resend manager first and
 * destroys it second; a null pointer is ignored.
 */
#include <winsock2.h>

#include "kivnet/service_session.h"

#include "kivnet/client_info.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

using udpcomm::UdpClientSession;

std::shared_ptr<UdpClientSession> makeServiceSession(const std::string& serverKey, const std::string& host, int port,
                                                     const LogLineCallback& log,
                                                     std::function<uint64_t()> clock,
                                                     std::function<uint32_t()> unicastInterface) {
  udpcomm::UdpSessionConfig config;
  config.clock = std::move(clock);
  config.unicastInterface = std::move(unicastInterface);
  config.deviceKey = deviceKeyHolder();
  config.mode = 22;
  config.networkType = 3;
  auto session = std::make_shared<UdpClientSession>(serverKey, host, uint16_t(port), config);
  // An empty callback is replaced by discardLogLine, so the logger gets a target either way.
  session->logger().setCallback(log ? log : LogLineCallback(discardLogLine));
  return session;
}

void dropReplacedSession(const std::shared_ptr<UdpClientSession>& session) {
  if (!session) return;
  udpcomm::ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
  session->destroy();
}

}  // namespace kiv
