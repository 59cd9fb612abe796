/*
 * Paces a session's pings and counts looks and pings, all under one lock, so settings, a login's
 * start and the keep-alive loop may come from different threads.
 */
#include "kivnet/access_keep_alive.h"

void AccessKeepAlive::setPingIntervalSec(int seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  pings_.setIntervalSec(seconds);
}

void AccessKeepAlive::setMinPingGapSec(int64_t seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  pings_.setMinGapSec(seconds);
}

void AccessKeepAlive::begin(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The pacer works in whole seconds, here and in pingDue: 1999 ms counts as second 1.
  pings_.restart(int64_t(nowMs / 1000));
}

bool AccessKeepAlive::pingDue(uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++looks_;
  if (!pings_.takeDue(int64_t(nowMs / 1000))) return false;
  ++pingsSent_;
  return true;
}

uint64_t AccessKeepAlive::pingsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pingsSent_;
}

uint64_t AccessKeepAlive::looks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return looks_;
}
