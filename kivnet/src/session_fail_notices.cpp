/*
 * Checks a claim that the session has failed before the session is given up. notice() opens a
 * check and asks for a first probe; follow(), called repeatedly with the current time, asks for
 * further probes until sealedIn has grown or the check's length has run out. Both just return a
 * Step, which the caller acts on, and follow() ends a check by setting sessionId_ to 0.
 */
#include "kivnet/session_fail_notices.h"

#include <algorithm>

namespace kiv {
namespace udpcomm {

FailNoticeStats FailNoticeCounters::read() const {
  FailNoticeStats stats;
  stats.ignored = ignored.load();
  stats.checks = checks.load();
  stats.answered = answered.load();
  stats.lost = lost.load();
  return stats;
}

uint64_t SessionFailNotices::checkMs(uint64_t retransmitMs) {
  return std::max(kShortLossMs, kRetransmitsPerCheck * retransmitMs);
}

uint64_t SessionFailNotices::probeGapMs(uint64_t checkMs, uint64_t resendBoundMs) {
  return std::max<uint64_t>(1, std::min(checkMs / kProbesPerCheck, resendBoundMs));
}

SessionFailNotices::Step SessionFailNotices::notice(uint64_t sessionId, uint64_t sealedIn, uint64_t nowMs,
                                                    uint64_t retransmitMs, uint64_t resendBoundMs) {
  if (checking() || (noticeTaken_ && nowMs - lastTakenMs_ < kMinNoticeGapMs))
    return Step::kIgnored;
  noticeTaken_ = true;
  lastTakenMs_ = nowMs;
  sessionId_ = sessionId;
  sealedIn_ = sealedIn;
  startMs_ = nowMs;
  lengthMs_ = checkMs(retransmitMs);
  probeGapMs_ = probeGapMs(lengthMs_, resendBoundMs);
  probesSent_ = 1;
  return Step::kProbe;
}

SessionFailNotices::Step SessionFailNotices::follow(uint64_t sessionId, uint64_t sealedIn, uint64_t nowMs) {
  if (!checking()) return Step::kNone;
  if (sessionId != sessionId_) {
    sessionId_ = 0;
    return Step::kNone;
  }
  // Tested before the time limit, so an answer seen late still counts as answered, not lost.
  if (sealedIn > sealedIn_) {
    sessionId_ = 0;
    return Step::kAnswered;
  }
  uint64_t elapsed = nowMs > startMs_ ? nowMs - startMs_ : 0;
  if (elapsed >= lengthMs_) {
    sessionId_ = 0;
    return Step::kLost;
  }
  // The first probe is counted already, so the next is due one gap after the start. With a gap of
  // 100, a call at 250 ms sends the second probe and the following call the third: a late caller
  // catches up one probe per call.
  if (elapsed >= probesSent_ * probeGapMs_) {
    ++probesSent_;
    return Step::kProbe;
  }
  return Step::kNone;
}

}  // namespace udpcomm
}  // namespace kiv
