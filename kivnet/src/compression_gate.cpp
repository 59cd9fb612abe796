#include "kivnet/compression_gate.h"

namespace kiv {
namespace udpcomm {

bool CompressionGate::shouldTry() {
  uint32_t left = restLeft_.load(std::memory_order_relaxed);
  while (left > 0) {
    if (restLeft_.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return false;
  }
  return true;
}

void CompressionGate::record(bool shrank) {
  if (shrank) {
    misses_.store(0, std::memory_order_relaxed);
    return;
  }
  if (misses_.fetch_add(1, std::memory_order_relaxed) + 1 < kMissesBeforeRest) return;
  // One more miss after the rest is enough to rest again.
  misses_.store(kMissesBeforeRest - 1, std::memory_order_relaxed);
  restLeft_.store(kRestPackets, std::memory_order_relaxed);
}

}  // namespace udpcomm
}  // namespace kiv
