// How long an owner of sessions (the tunnel login, the RPC proxy, the
// cluster allocation) waits before it opens the session that replaces one
// the server closed or that was lost: a first connect does not wait; after
// losses in a row 1, 2, 4 ... s, at most kMaxDelayMs; back to the least once a
// session has lasted kLastedMs (up and logged in, on the owner's clock)
// before it ended, or once the owner says a session did its work (reset).
// An attacker who ends every session soon after it starts therefore gets a
// new one at most every kMaxDelayMs.
//
// Threads: whichever threads of its owner see sessions come up and end.
// Lock: mutex_, a leaf (nothing is called while it is held).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>

namespace kiv {

class ReconnectBackoff {
 public:
  static constexpr uint64_t kFirstDelayMs = 1000;
  static constexpr uint64_t kMaxDelayMs = 30000;
  // Longer than the longest wait: a session that lasts this long costs an
  // attacker as much time as the back-off would.
  static constexpr uint64_t kLastedMs = 30000;

  // The owner's session came up (logged in) at `nowMs`.
  void sessionUp(uint64_t nowMs);
  // A session ended at `nowMs` and the owner replaces it: the wait before the
  // next one. The one after waits twice as long, unless the session that
  // came up last lasted.
  uint64_t delayAfterLoss(uint64_t nowMs);
  // A session did what it was opened for: the next loss waits the least.
  void reset();

 private:
  std::mutex mutex_;
  uint64_t nextDelayMs_ = kFirstDelayMs;  // guarded by mutex_
  bool up_ = false;                       // guarded by mutex_
  uint64_t upMs_ = 0;                     // guarded by mutex_
};

// Waits until `clock` has moved `delayMs` forward from `fromMs` (when the
// wait was decided), looking at it at least every `pollMs`, so that a clock a test drives is followed as well as the
// real one; a step back of the clock counts as no time, so that a wall clock
// set back does not stretch the wait. `stopWithin(ms)` waits up to `ms` and
// says whether the wait must end at once. True when it ended that way.
bool waitOutDelay(uint64_t fromMs, uint64_t delayMs, const std::function<uint64_t()>& clock, DWORD pollMs,
                  const std::function<bool(DWORD)>& stopWithin);

}  // namespace kiv
