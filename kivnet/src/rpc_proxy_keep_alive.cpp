/*
 * Decides at each look() whether the connection is due for an idle logout, a ping or nothing, from
 * the last noted call and the schedule in pings_. All times are in seconds.
 */
#include "kivnet/rpc_proxy_keep_alive.h"

namespace kiv {

using Lock = std::lock_guard<std::mutex>;

void RpcProxyKeepAlive::configure(int pingIntervalSec, int64_t minPingGapSec, int64_t idleLogoutSec) {
  Lock lock(mutex_);
  pings_.setIntervalSec(pingIntervalSec);
  pings_.setMinGapSec(minPingGapSec);
  idleLogoutSec_ = idleLogoutSec;
  pings_.restart(0);
  lastCallTime_ = 0;
}

void RpcProxyKeepAlive::begin(int64_t nowSec) {
  Lock lock(mutex_);
  pings_.restart(nowSec);
}

void RpcProxyKeepAlive::noteCall(int64_t nowSec) {
  Lock lock(mutex_);
  lastCallTime_ = nowSec;
}

RpcProxyKeepAlive::Look RpcProxyKeepAlive::look(int64_t nowSec) {
  Lock lock(mutex_);
  // Zero stands for no call yet: idle time then counts from this first look.
  if (lastCallTime_ == 0) lastCallTime_ = nowSec;
  if (nowSec - lastCallTime_ > idleLogoutSec_) return Look::kIdleLogout;
  return pings_.takeDue(nowSec) ? Look::kPing : Look::kNothing;
}

}  // namespace kiv
