/*
 * Runs the background loops of the proxy: one pings the current session or logs it out when idle,
 * one fails deferred calls whose time ran out before a login, and one connects again when the
 * current session closes. They share their state under mutex_, and send pings and report failures
 * after releasing it. keepAliveTag_ names the session being kept alive; a keep-alive loop ends
 * once the tag differs from its own.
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

void KivRpcUdpProxy::startKeepAlive() {
  MutexLock lock(mutex_);
  lastPingTime_ = nowSec();
  std::string tag = keepAliveTag_;
  // The thread's copy of self keeps the proxy alive for as long as the loop runs.
  auto self = shared_from_this();
  startThread([self, tag] { self->keepAliveLoop(tag); });
}

void KivRpcUdpProxy::keepAliveLoop(const std::string& tag) {
  for (;;) {
    if (waitForStop(options_.keepAlivePollMs)) return;
    Session pingSession;
    {
      MutexLock lock(mutex_);
      if (keepAliveTag_ != tag) return;
      if (loggedIn_) {
        int64_t now = nowSec();
        if (lastCallTime_ == 0) lastCallTime_ = now;
        if (now - lastCallTime_ > options_.idleLogoutSec) {
          // The session itself stays; the next call is deferred and opens a
          // new one, which replaces it.
          loggedIn_ = false;
          // With the tag cleared this loop ends at its next poll, and notifyLoop() ignores the
          // close of the idle session.
          keepAliveTag_.clear();
        } else if (now - lastPingTime_ >= pingIntervalSec_) {
          pingSession = sendPing();
        }
      } else {
        keepAliveTag_.clear();
      }
    }
    if (pingSession) pingSession->asyncSendRpc(kPingMethod, kPingParam, options_.pingTimeoutMs, nullptr);
  }
}

// Chooses the session but sends nothing; the caller does that without the lock. It locks mutex_
// while keepAliveLoop() already holds it, so the mutex must be recursive.
KivRpcUdpProxy::Session KivRpcUdpProxy::sendPing() {
  MutexLock lock(mutex_);
  int64_t now = nowSec();
  // With an interval of 5 and a gap of 10, a ping goes out from second 11 on, not at 5.
  if (now - lastPingTime_ <= options_.minPingGapSec) return Session();
  lastPingTime_ = now;
  return session_;
}

void KivRpcUdpProxy::sweepLoop() {
  while (running_) {
    if (waitForStop(options_.sweepIntervalMs)) return;
    checkDeferredTimeouts();
  }
}

void KivRpcUdpProxy::checkDeferredTimeouts() {
  Callbacks expired;
  {
    MutexLock lock(mutex_);
    uint64_t now = nowMs();
    for (auto it = deferredCalls_.begin(); it != deferredCalls_.end();) {
      const DeferRpcObject& call = *it->second;
      if (int64_t(call.createTime) + call.timeoutMs <= int64_t(now)) {
        if (call.callback) expired.push_back(call.callback);
        it = deferredCalls_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& callback : expired) reportFailure(callback, kRpcNoLoginInTime);
}

void KivRpcUdpProxy::notifyLoop() {
  while (running_) {
    SessionNotify notify;
    if (!notifyQueue_.pop(notify)) continue;
    if (!running_) return;
    if (notify.kind != SessionNotify::kSessionClosed) continue;
    MutexLock lock(mutex_);
    // The close of a session already replaced carries another tag and must not start a connect.
    if (!keepAliveTag_.empty() && notify.connUuid == keepAliveTag_) connect();
  }
}

}  // namespace kiv
