#include "kivnet/session_fail_notices.h"

#include <algorithm>

SessionFailNotices::Verdict SessionFailNotices::onNotice(const std::string& connUuid, uint64_t sealedInAtNotice,
                                                         const Live& live, uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Not the logged-in session, or the server spoke under the key after it.
  if (!live.watched || live.sealedIn > sealedInAtNotice) {
    ++stats_.ignored;
    return Verdict::kIgnore;
  }
  if (live.serverStopped) {
    probeUuid_.clear();
    ++stats_.lost;
    return Verdict::kSessionLost;
  }
  if (probeUuid_ == connUuid || (noticeTaken_ && nowMs - lastTakenMs_ < kMinNoticeGapMs)) {
    ++stats_.ignored;
    return Verdict::kIgnore;
  }
  noticeTaken_ = true;
  lastTakenMs_ = nowMs;
  probeUuid_ = connUuid;
  probeSealedIn_ = sealedInAtNotice;
  probeDeadlineMs_ = nowMs + kProbeWindowMs;
  ++stats_.probes;
  return Verdict::kProbe;
}

SessionFailNotices::Verdict SessionFailNotices::poll(const std::string& connUuid, uint64_t sealedIn,
                                                     uint64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (probeUuid_.empty()) return Verdict::kNone;
  if (probeUuid_ != connUuid) {
    // That session is gone already.
    probeUuid_.clear();
    return Verdict::kNone;
  }
  if (sealedIn > probeSealedIn_) {
    probeUuid_.clear();
    ++stats_.answered;
    return Verdict::kAnswered;
  }
  if (nowMs < probeDeadlineMs_) return Verdict::kNone;
  probeUuid_.clear();
  ++stats_.lost;
  return Verdict::kSessionLost;
}

uint64_t SessionFailNotices::takeLoginDelayMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t delay = nextDelayMs_;
  nextDelayMs_ = std::min(nextDelayMs_ * 2, kMaxLoginDelayMs);
  return delay;
}

void SessionFailNotices::resetBackoff() {
  std::lock_guard<std::mutex> lock(mutex_);
  nextDelayMs_ = kFirstLoginDelayMs;
}

void SessionFailNotices::forgetProbe() {
  std::lock_guard<std::mutex> lock(mutex_);
  probeUuid_.clear();
}

SessionFailNotices::Stats SessionFailNotices::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}
