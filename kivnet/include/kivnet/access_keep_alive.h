// The access client's keep-alive bookkeeping for the logged-in session: when
// the next ping is due, and whether the session carried traffic long enough
// to count as healthy.
//
// Holds no session and calls nothing: the keep-alive thread hands it what it
// saw of the session at each look, with the time on the client's clock.
// Threads: the keep-alive thread (looks), the application's thread (the ping
// interval).
// Lock: mutex_, a leaf (nothing is called while it is held).
#pragma once

#include <cstdint>
#include <mutex>

#include "kivnet/ping_schedule.h"

class AccessKeepAlive {
 public:
  // A session that carried traffic this long resets the relogin back-off.
  static constexpr uint64_t kHealthyAfterMs = 60000;

  struct Look {
    bool pingDue = false;
    bool healthy = false;  // true once per login, the first time it holds
  };

  void setPingIntervalSec(int seconds);
  void setMinPingGapSec(int64_t seconds);
  // A login: the ping clock and the traffic watch start afresh.
  void begin(uint64_t nowMs);
  // One look at the session: the datagrams it accepted so far.
  Look observe(uint64_t nowMs, uint64_t datagramsAccepted);
  uint64_t pingsSent() const;
  uint64_t looks() const;

 private:
  mutable std::mutex mutex_;
  kiv::PingSchedule pings_;        // guarded by mutex_
  uint64_t loginMs_ = 0;           // guarded by mutex_
  uint64_t acceptedAtLogin_ = 0;   // guarded by mutex_
  bool firstLook_ = true;          // guarded by mutex_
  bool healthyReported_ = false;   // guarded by mutex_
  uint64_t pingsSent_ = 0;         // guarded by mutex_
  uint64_t looks_ = 0;             // guarded by mutex_
};
