#include "kivnet/session_timing.h"

#include <algorithm>

namespace kiv {
namespace udpcomm {

void SessionTiming::setNetworkType(uint8_t type) {
  networkType_ = type;
  minResendInterval_ = type == 3 ? 150 : 300;
  meanUs_ = (type == 3 ? 200 : 400) * 1000;
  deviationUs_ = meanUs_ / 2;
  measured_ = false;
  raisedMs_ = 0;
}

void SessionTiming::setHandshakeRtt(uint64_t ms) {
  measured_ = true;
  meanUs_ = int64_t(std::min(ms, kMaxRetransmitMs)) * 1000;
  deviationUs_ = meanUs_ / 2;
  raisedMs_ = 0;
}

void SessionTiming::sampleRtt(uint64_t ms) {
  if (!measured_) {
    setHandshakeRtt(ms);
    return;
  }
  const int64_t sampleUs = int64_t(std::min(ms, kMaxRetransmitMs)) * 1000;
  const int64_t error = sampleUs - meanUs_;
  deviationUs_ += ((error < 0 ? -error : error) - deviationUs_) / kDeviationGain;
  meanUs_ += error / kMeanGain;
  raisedMs_ = 0;
}

void SessionTiming::firstWaitInVain(uint64_t firstWaitMs) {
  // Twice the time as it is now, not twice a wait a sample has since brought
  // down: a packet sent under a stale raise would put it back. A packet sent
  // before the last raise doubles only its own, shorter wait, so the packets
  // sent under one time raise it once between them, however many a loss took.
  raisedMs_ = std::max(raisedMs_, std::min(2 * std::min(firstWaitMs, retransmitMs()), kMaxRetransmitMs));
}

uint64_t SessionTiming::resendWaitMs(uint64_t waitedMs) const { return std::min(2 * waitedMs, resendBoundMs()); }

uint64_t SessionTiming::resendBoundMs() const {
  return std::min(std::max(kBackOffBoundMs, 2 * measuredRetransmitMs()), kMaxRetransmitMs);
}

uint64_t SessionTiming::measuredRetransmitMs() const {
  const uint64_t interval = std::max(rttEstimate(), minResendInterval_);
  uint64_t wait = interval;
  if (measured_) wait = std::max(interval * 3 / 2, rttEstimate() + 4 * rttVariationMs());
  return std::min(wait, kMaxRetransmitMs);
}

uint64_t SessionTiming::retransmitMs() const {
  // Both are within kMaxRetransmitMs already.
  return std::max(measuredRetransmitMs(), raisedMs_);
}

}  // namespace udpcomm
}  // namespace kiv
