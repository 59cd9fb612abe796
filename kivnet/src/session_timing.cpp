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
  floorMs_ = 0;
  backedOffMs_ = 0;
}

void SessionTiming::setHandshakeRtt(uint64_t ms) {
  measured_ = true;
  floorMs_ = std::min(ms, kMaxRetransmitMs);
  meanUs_ = int64_t(floorMs_) * 1000;
  deviationUs_ = meanUs_ / 2;
  backedOffMs_ = 0;
}

void SessionTiming::sampleRtt(uint64_t ms) {
  if (!measured_) {
    setHandshakeRtt(ms);
    return;
  }
  floorMs_ = std::min(floorMs_, ms);
  const int64_t sampleUs = int64_t(std::min(ms, kMaxRetransmitMs)) * 1000;
  const int64_t error = sampleUs - meanUs_;
  deviationUs_ += ((error < 0 ? -error : error) - deviationUs_) / kDeviationGain;
  meanUs_ += error / kMeanGain;
  backedOffMs_ = 0;
}

uint64_t SessionTiming::backOff(uint64_t firstWaitMs, uint64_t waitedMs, bool timedOut) {
  const uint64_t bound = std::min(std::max(kBackOffBoundMs, 2 * firstWaitMs), kMaxRetransmitMs);
  const uint64_t wait = std::max(std::min(2 * waitedMs, bound), waitedMs);
  // Twice the retransmission time as it is now, not twice this packet's own
  // first wait: a sample since that packet's send has brought it back down.
  if (timedOut) backedOffMs_ = std::max(backedOffMs_, std::min(wait, 2 * retransmitMs()));
  return wait;
}

void SessionTiming::resentAcknowledged(uint64_t sinceLastSendMs) {
  const bool asSoonAsThePathCan = sinceLastSendMs + kClockStepMs >= floorMs_ / 2;
  if (measured_ && asSoonAsThePathCan && sinceLastSendMs < measuredRetransmitMs()) backedOffMs_ = 0;
}

uint64_t SessionTiming::measuredRetransmitMs() const {
  const uint64_t interval = std::max(rttEstimate(), minResendInterval_);
  uint64_t wait = interval;
  if (measured_) wait = std::max(interval * 3 / 2, rttEstimate() + 4 * rttVariationMs());
  return std::min(wait, kMaxRetransmitMs);
}

uint64_t SessionTiming::retransmitMs() const {
  // Both are within kMaxRetransmitMs already: a back-off never waits longer.
  return std::max(measuredRetransmitMs(), backedOffMs_);
}

}  // namespace udpcomm
}  // namespace kiv
