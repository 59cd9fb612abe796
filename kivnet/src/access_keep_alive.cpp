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
  pings_.restart(int64_t(nowMs / 1000));
  loginMs_ = nowMs;
  firstLook_ = true;
  healthyReported_ = false;
}

AccessKeepAlive::Look AccessKeepAlive::observe(uint64_t nowMs, uint64_t datagramsAccepted) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++looks_;
  Look look;
  if (firstLook_) {
    firstLook_ = false;
    acceptedAtLogin_ = datagramsAccepted;
  }
  if (!healthyReported_ && nowMs - loginMs_ >= kHealthyAfterMs && datagramsAccepted > acceptedAtLogin_) {
    healthyReported_ = true;
    look.healthy = true;
  }
  if (pings_.takeDue(int64_t(nowMs / 1000))) {
    ++pingsSent_;
    look.pingDue = true;
  }
  return look;
}

uint64_t AccessKeepAlive::pingsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pingsSent_;
}

uint64_t AccessKeepAlive::looks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return looks_;
}
