// Whether a sender tries to compress its next data-channel payload.
//
// Most tunnel traffic is already enciphered and never shrinks, so trying to
// compress it only costs the core; a raw payload (flag 0) is always valid on
// the wire. After kMissesBeforeRest attempts in a row that did not shrink, the
// gate rests for kRestPackets payloads (they go raw), then lets one attempt
// through: a miss rests again at once, a payload that shrank opens the gate
// until the next run of misses. Receivers see only valid payloads either way.
//
// Threads: any number at once (the workers sealing one session's packets);
// the counters are atomic and the decision is a heuristic, so concurrent
// callers may see a rest start or end one payload early or late.
#pragma once

#include <atomic>
#include <cstdint>

namespace kiv {
namespace udpcomm {

class CompressionGate {
 public:
  static constexpr uint32_t kMissesBeforeRest = 8;
  static constexpr uint32_t kRestPackets = 64;

  // For one payload big enough to compress: true to try.
  bool shouldTry();
  // The outcome of an attempt that shouldTry allowed.
  void record(bool shrank);

 private:
  std::atomic<uint32_t> misses_{0};
  std::atomic<uint32_t> restLeft_{0};
};

}  // namespace udpcomm
}  // namespace kiv
