/*
 * Hands out login delays that double with each take up to kMaxLoginDelayMs, until reset returns to
 * the first.
 */
#include "kivnet/access_login_backoff.h"

#include <algorithm>

uint64_t AccessLoginBackoff::takeLoginDelayMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t delay = nextDelayMs_;
  nextDelayMs_ = std::min(nextDelayMs_ * 2, kMaxLoginDelayMs);
  return delay;
}

void AccessLoginBackoff::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  nextDelayMs_ = kFirstLoginDelayMs;
}
