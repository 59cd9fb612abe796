/*
 * Gives the delay before the next reconnect, doubling it after each loss up to a cap, and sits out
 * such a delay in short waits that can be stopped.
 */
#include "kivnet/reconnect_backoff.h"

#include <algorithm>

namespace kiv {

void ReconnectBackoff::sessionUp(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  up_ = true;
  upMs_ = nowMs;
}

uint64_t ReconnectBackoff::delayAfterLoss(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only a session that lasted kLastedMs restarts the delays; a clock that went back does not
  // count as lasting.
  if (up_ && nowMs >= upMs_ && nowMs - upMs_ >= kLastedMs) nextDelayMs_ = kFirstDelayMs;
  up_ = false;
  uint64_t delay = nextDelayMs_;
  nextDelayMs_ = std::min(nextDelayMs_ * 2, kMaxDelayMs);
  return delay;
}

void ReconnectBackoff::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  nextDelayMs_ = kFirstDelayMs;
  up_ = false;
}

bool waitOutDelay(uint64_t fromMs, uint64_t delayMs, const std::function<uint64_t()>& clock, DWORD pollMs,
                  const std::function<bool(DWORD)>& stopWithin) {
  uint64_t waited = 0;
  uint64_t last = fromMs;
  for (;;) {
    uint64_t now = clock();
    // Only forward steps count: readings of 100, 50 and 70 add 20.
    if (now > last) waited += now - last;
    last = now;
    if (waited >= delayMs) return false;
    uint64_t left = delayMs - waited;
    if (stopWithin(DWORD(std::min<uint64_t>(left, pollMs)))) return true;
  }
}

}  // namespace kiv
