// The access client's keep-alive: one thread per login pings the server
// while the login lasts and ends when the login or its session goes.
#include <winsock2.h>

#include "kivnet/mutex_lock.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"

using kiv::MutexLock;

namespace {

const char kPingMethod[] = ".ping";
const char kPingParam[] = "ping";

}  // namespace

void UdpAccessClient::startKeepAlive() {
  MutexLock lock(mutex_);
  // Counting from the login puts the first ping a full interval later.
  lastPingTime_ = nowSec();
  std::string tag = keepAliveTag_;
  auto self = shared_from_this();
  try {
    startThread([self, tag] { self->keepAliveLoop(tag); });
  } catch (const std::exception& e) {
    log("startKeepAlive: %s", e.what());
  }
}

void UdpAccessClient::keepAliveLoop(const std::string& tag) {
  for (;;) {
    if (waitForStop(options_.keepAlivePollMs)) return;
    Session pingSession;
    {
      MutexLock lock(mutex_);
      // A later login attempt stores its own session's tag, so this older thread ends at its next
      // poll.
      if (keepAliveTag_ != tag) return;
      if (!loggedIn_) {
        keepAliveTag_.clear();
        return;
      }
      if (nowSec() - lastPingTime_ >= pingIntervalSec_) pingSession = sendPing();
    }
    // Called outside the block above, so this function's lock is released before the call goes
    // out.
    if (pingSession) pingSession->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
  }
}

// Sends nothing itself: it stamps the time and returns the session to ping, or null when too soon.
// With a gap of 2 and a last ping at 100, 102 yields null and 103 the session.
UdpAccessClient::Session UdpAccessClient::sendPing() {
  MutexLock lock(mutex_);
  int64_t now = nowSec();
  if (now - lastPingTime_ <= options_.minPingGapSec) return Session();
  lastPingTime_ = now;
  return session_;
}
