// One login round of the tunnel access client: cancelled by a disconnect (or
// by the disconnect of a later connect), after which its thread changes
// nothing of the login's. Its waits end early when the round is cancelled or
// the client stops.
// Threads: the login thread (waits), the application's and the notification
// thread (cancel).
// Lock: none; its flag is atomic and its event is signalled, never reset.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "handles/scoped_handle.h"

class AccessLoginRound {
 public:
  // `running` and `stopEvent` are the client's and outlive the round.
  // Throws std::runtime_error when its event cannot be made.
  // The round's first attempt waits `delayMs` from `fromMs` on the client's
  // clock (a delay of 0: at once).
  AccessLoginRound(uint64_t fromMs, uint64_t delayMs, const std::atomic<bool>& running, HANDLE stopEvent);
  AccessLoginRound(const AccessLoginRound&) = delete;
  AccessLoginRound& operator=(const AccessLoginRound&) = delete;

  void cancel();
  // Cancelled, or the client stops.
  bool over() const { return !running_ || cancelled_; }
  // Waits up to `ms`; true when the round is over meanwhile.
  bool waitForEnd(DWORD ms) const;
  // Waits out the round's delay on `clock` (waitOutDelay); true when the
  // round is over meanwhile.
  bool waitForStart(const std::function<uint64_t()>& clock, DWORD pollMs) const;

 private:
  const uint64_t fromMs_;
  const uint64_t delayMs_;
  const std::atomic<bool>& running_;
  const HANDLE stopEvent_;
  std::atomic<bool> cancelled_{false};
  ScopedHandle cancelEvent_;
};
