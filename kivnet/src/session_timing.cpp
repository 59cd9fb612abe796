#include "kivnet/session_timing.h"

#include <algorithm>

namespace kiv {
namespace udpcomm {

void SessionTiming::sampleRtt(uint64_t sampleMs) {
  const int64_t sampleUs = int64_t(std::min<uint64_t>(sampleMs, kMaxRetransmitMs)) * 1000;
  if (!sampled_) {
    // The estimate so far is the handshake's sample, which the init answer set.
    sampled_ = true;
    meanUs_ = int64_t(rttEstimate) * 1000;
    deviationUs_ = meanUs_ / 2;
  }
  const int64_t error = sampleUs - meanUs_;
  deviationUs_ += ((error < 0 ? -error : error) - deviationUs_) / kDeviationGain;
  meanUs_ += error / kMeanGain;
  rttEstimate = uint64_t((meanUs_ + 500) / 1000);
}

uint64_t SessionTiming::rttVariationMs() const {
  return sampled_ ? uint64_t((deviationUs_ + 500) / 1000) : rttEstimate / 2;
}

uint64_t SessionTiming::retransmitMs() const {
  const uint64_t resend = (rttEstimate > minResendInterval ? rttEstimate : minResendInterval) * 3 / 2;
  const uint64_t varying = rttEstimate + 4 * rttVariationMs();
  return std::min(std::max(resend, varying), kMaxRetransmitMs);
}

}  // namespace udpcomm
}  // namespace kiv
