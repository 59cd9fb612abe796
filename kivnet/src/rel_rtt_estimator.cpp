/*
 * Smooths round-trip samples into a mean and a deviation, and derives from them the retransmission
 * timeout that the send buffer uses.
 */
#include "kivnet/rel_rtt_estimator.h"

#include <algorithm>
#include <cstdlib>

namespace kiv {

namespace {

constexpr int32_t kMaxRtoMs = 2000;
constexpr int64_t kMaxRttSampleMs = 60000;

}  // namespace

void RelRttEstimator::sample(int64_t rttMs) {
  const int32_t rtt = int32_t(std::min(std::max<int64_t>(rttMs, 1), kMaxRttSampleMs));
  if (srtt_ == 0) {
    srtt_ = rtt;
    rttVal_ = rtt / 2;
  } else {
    int32_t delta = std::abs(rtt - srtt_);
    rttVal_ = (3 * rttVal_ + delta) / 4;
    srtt_ = std::max((7 * srtt_ + rtt) / 8, 1);
  }
  // Samples of 100 and then 180 give a mean of 110 and a deviation of 57, so the timeout is 110 +
  // 228 = 338 ms before clamping.
  int32_t rto = srtt_ + std::max(1, 4 * rttVal_);
  rto_ = std::min(std::max(rto, minRto_), kMaxRtoMs);
}

}  // namespace kiv
