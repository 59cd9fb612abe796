#include "kivnet/access_keep_alive.h"

#include <algorithm>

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
  sealedChangedMs_ = nowMs;
  waitingSinceMs_ = 0;
  firstLook_ = true;
  healthyReported_ = false;
}

AccessKeepAlive::Look AccessKeepAlive::observe(uint64_t nowMs, uint64_t sealedIn, uint64_t datagramsAccepted,
                                               size_t storedPackets) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++looks_;
  Look look;
  if (firstLook_) {
    firstLook_ = false;
    lastSealedIn_ = sealedIn;
    acceptedAtLogin_ = datagramsAccepted;
  }
  if (sealedIn != lastSealedIn_) {
    lastSealedIn_ = sealedIn;
    sealedChangedMs_ = nowMs;
  }
  if (storedPackets == 0)
    waitingSinceMs_ = 0;
  else if (waitingSinceMs_ == 0)
    waitingSinceMs_ = nowMs;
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

bool AccessKeepAlive::serverStopped(uint64_t nowMs) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (waitingSinceMs_ == 0) return false;
  uint64_t quietSince = std::max(waitingSinceMs_, sealedChangedMs_);
  return nowMs >= quietSince && nowMs - quietSince >= kStoppedAfterMs;
}

uint64_t AccessKeepAlive::pingsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pingsSent_;
}

uint64_t AccessKeepAlive::looks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return looks_;
}
