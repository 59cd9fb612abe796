// The group size (k data shards, m parity shards) an error-correcting
// channel would send with, chosen from the loss the server reports: the
// estimate rises at once and falls by at most 5 points per report.
//
// Thread: none of its own; it belongs to one FecAdaptiveConnection and is
// called under its owner's lock.
#pragma once

#include <cstdint>

namespace btp {

class FecAdaptiveSize {
 public:
  void readLossReport(uint8_t lossPercent);

  uint8_t dataShards() const { return k_; }
  uint8_t parityShards() const { return m_; }
  uint8_t lossEstimate() const { return lossEstimate_; }

 private:
  uint8_t k_ = 7;
  uint8_t m_ = 3;
  uint8_t lossEstimate_ = 30;
};

}  // namespace btp
