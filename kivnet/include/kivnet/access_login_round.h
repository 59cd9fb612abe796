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

#include "common/scoped_handle.h"

class AccessLoginRound {
 public:
  // `running` and `stopEvent` are the client's and outlive the round.
  // Throws std::runtime_error when its event cannot be made.
  AccessLoginRound(uint64_t notBeforeMs, const std::atomic<bool>& running, HANDLE stopEvent);
  AccessLoginRound(const AccessLoginRound&) = delete;
  AccessLoginRound& operator=(const AccessLoginRound&) = delete;

  void cancel();
  // Cancelled, or the client stops.
  bool over() const { return !running_ || cancelled_; }
  // Waits up to `ms`; true when the round is over meanwhile.
  bool waitForEnd(DWORD ms) const;
  // Waits until `clock` reaches the round's first attempt, looking at it
  // every `pollMs` so that a clock driven by hand is followed as well as the
  // real one; true when the round is over meanwhile.
  bool waitForStart(const std::function<uint64_t()>& clock, DWORD pollMs) const;

 private:
  // The round's first attempt waits until then (client clock, ms); 0: at once.
  const uint64_t notBeforeMs_;
  const std::atomic<bool>& running_;
  const HANDLE stopEvent_;
  std::atomic<bool> cancelled_{false};
  ScopedHandle cancelEvent_;
};
