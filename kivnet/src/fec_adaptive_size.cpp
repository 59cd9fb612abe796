/*
 * Picks data and parity shard counts from a smoothed loss estimate.
 */
#include "kivnet/fec_adaptive_size.h"

namespace btp {

namespace {

struct GroupSize {
  uint8_t highestEstimate;
  uint8_t dataShards;
  uint8_t parityShards;
};

constexpr GroupSize kGroupSizes[] = {{0, 10, 0}, {5, 9, 1}, {15, 8, 2}, {25, 7, 3}, {35, 6, 4}, {255, 5, 5}};

}  // namespace

void FecAdaptiveSize::readLossReport(uint8_t loss) {
  // A rise counts at once, a fall by at most 5 per report: from 30, a report of 0 gives 25, which
  // selects 7 data and 3 parity shards.
  if (lossEstimate_ > 5 && loss < lossEstimate_ - 5)
    lossEstimate_ = uint8_t(lossEstimate_ - 5);
  else
    lossEstimate_ = loss;
  for (const GroupSize& size : kGroupSizes) {
    if (lossEstimate_ <= size.highestEstimate) {
      k_ = size.dataShards;
      m_ = size.parityShards;
      break;
    }
  }
}

}  // namespace btp
