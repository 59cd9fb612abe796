// The RPC proxy's keep-alive bookkeeping for the logged-in session: when the
// next ping is due, and when the login has gone unused long enough to be
// dropped (pings do not count as use). Holds no session and calls nothing:
// the proxy's keep-alive thread asks it at each look and acts on the answer.
// Threads: the keep-alive thread (looks), the application's thread (calls),
// the connect thread (a login).
// Lock: mutex_, a leaf. The proxy's mutex may be held when it is taken.
#pragma once

#include <cstdint>
#include <mutex>

#include "kivnet/ping_schedule.h"

namespace kiv {

class RpcProxyKeepAlive {
 public:
  enum class Look { kNothing, kPing, kIdleLogout };

  void configure(int pingIntervalSec, int64_t minPingGapSec, int64_t idleLogoutSec);
  // A login: the ping interval counts from `nowSec`.
  void begin(int64_t nowSec);
  // A call went out at `nowSec`.
  void noteCall(int64_t nowSec);
  Look look(int64_t nowSec);

 private:
  std::mutex mutex_;
  PingSchedule pings_;         // guarded by mutex_
  int64_t lastCallTime_ = 0;   // guarded by mutex_; s, 0: no call yet
  int64_t idleLogoutSec_ = 60;  // guarded by mutex_
};

}  // namespace kiv
