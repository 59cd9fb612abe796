// Sessions to the service's servers as the RPC proxy and the tunnel access
// client open and drop them. Free functions: they hold no state and take no
// lock of their own (the session's and the resend manager's only), so their
// callers must not hold a lock the session's threads take.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/library_log.h"

namespace kiv {
namespace udpcomm {
class UdpClientSession;
}

// A session to `host`:`port` under the service key, carrying the device key,
// mode 22 and network type 3, its lines going to `log` (empty: discarded), on
// `clock` (empty: the system's tick count), its sockets keeping to the
// interface `unicastInterface` names as each opens (empty: as the routing
// table says, UdpSessionConfig::unicastInterface). Not started.
std::shared_ptr<udpcomm::UdpClientSession> makeServiceSession(const std::string& serverKey, const std::string& host,
                                                              int port, const LogLineCallback& log,
                                                              std::function<uint64_t()> clock = nullptr,
                                                              std::function<uint32_t()> unicastInterface = nullptr);

// A session that was replaced: nothing of it is resent any more, and it ends.
void dropReplacedSession(const std::shared_ptr<udpcomm::UdpClientSession>& session);

}  // namespace kiv
