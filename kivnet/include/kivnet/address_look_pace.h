// How often a session's sends may make it look again where it should send from (a socket and a
// route lookup of the system's each time). While the system has no address on the way to the
// server, every send asks, and the looks are spaced ever further apart, up to kLongestGapMs:
// the system's word of a change makes the session look at once anyway (followLocalAddresses),
// so the spaced looks only catch what no word came for. A look that has a socket to judge, or
// the system's word, brings the gap back to kShortestGapMs.
//
// Threads: the session's, under its lock.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

class AddressLookPace {
 public:
  static constexpr uint64_t kShortestGapMs = 100;
  static constexpr uint64_t kLongestGapMs = 1000;

  // Whether a look asked at `nowMs` is due (and then counted as made); `withoutSocket` says the
  // session still has no socket, so the last look found no address.
  bool due(uint64_t nowMs, bool withoutSocket);
  // The system told of a change: the next looks come at the shortest gap again.
  void networkChanged() { gapMs_ = kShortestGapMs; }

 private:
  bool looked_ = false;
  uint64_t lastMs_ = 0;
  uint64_t gapMs_ = kShortestGapMs;
};

}  // namespace udpcomm
}  // namespace kiv
