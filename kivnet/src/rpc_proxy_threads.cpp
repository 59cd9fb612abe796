/*
 * Holds the loops that the proxy's threads run: keep-alive for one session, the sweep of deferred
 * calls and the handling of session notices. Each ends when a stop is signalled or running_ goes
 * false; the keep-alive loop also ends when its session is replaced or logged out.
 */
#include <winsock2.h>

#include "kivnet/kiv_rpc_udp_proxy.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

using udpcomm::SessionNotify;

namespace {

const char kPingMethod[] = ".ping";
const char kPingParam[] = "ping";

}  // namespace

void KivRpcUdpProxy::keepAliveLoop(const std::string& tag) {
  for (;;) {
    if (threads_.waitForStop(options_.keepAlivePollMs)) return;
    Session pingSession;
    {
      MutexLock lock(mutex_.get());
      // Another tag means that this loop's session is no longer the current one.
      if (keepAliveTag_ != tag) return;
      if (!loggedIn_) {
        keepAliveTag_.clear();
        return;
      }
      switch (keepAlive_.look(int64_t(nowMs() / 1000))) {
        case RpcProxyKeepAlive::Look::kIdleLogout:
          // The session itself stays; the next call is deferred and opens a
          // new one, which replaces it.
          loggedIn_ = false;
          keepAliveTag_.clear();
          return;
        case RpcProxyKeepAlive::Look::kPing: pingSession = session_; break;
        case RpcProxyKeepAlive::Look::kNothing: break;
      }
    }
    // Sent after mutex_ is released, on a reference copied under it.
    if (pingSession) pingSession->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
  }
}

void KivRpcUdpProxy::sweepLoop() {
  while (running_) {
    if (threads_.waitForStop(options_.sweepIntervalMs)) return;
    reports_.fail(calls_.takeExpiredDeferred(nowMs()), kRpcNoLoginInTime);
  }
}

void KivRpcUdpProxy::notifyLoop() {
  while (running_) {
    SessionNotify notify;
    // An unsuccessful pop leads back to the check of running_, so a stop is noticed without a
    // notice.
    if (!notifyQueue_.pop(notify)) continue;
    if (!running_) return;
    if (notify.kind == SessionNotify::kSessionClosed) reconnect(notify.connUuid);
  }
}

}  // namespace kiv
