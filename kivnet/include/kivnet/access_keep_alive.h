// The access client's keep-alive bookkeeping for the logged-in session:
// when the next ping is due.
//
// Holds no session and calls nothing: the keep-alive thread asks it at each
// look, with the time on the client's clock.
// Threads: the keep-alive thread (looks), the application's thread (the ping
// interval).
// Lock: mutex_, a leaf (nothing is called while it is held).
#pragma once

#include <cstdint>
#include <mutex>

#include "kivnet/ping_schedule.h"

class AccessKeepAlive {
 public:
  void setPingIntervalSec(int seconds);
  void setMinPingGapSec(int64_t seconds);
  // A login: the ping clock starts afresh.
  void begin(uint64_t nowMs);
  // One look at the session: whether a ping is due now (it counts as sent).
  bool pingDue(uint64_t nowMs);
  uint64_t pingsSent() const;
  uint64_t looks() const;

 private:
  mutable std::mutex mutex_;
  kiv::PingSchedule pings_;  // guarded by mutex_
  uint64_t pingsSent_ = 0;   // guarded by mutex_
  uint64_t looks_ = 0;       // guarded by mutex_
};
