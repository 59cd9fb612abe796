// The loss measurement of an error-correcting channel: the packets' counters
// seen since the last report give the share of packets lost, reported to the
// server every 3 s as a one-byte loss-report packet.
//
// Thread: none of its own; it belongs to one FecAdaptiveConnection and is
// called under its owner's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace btp {

class FecLossMeter {
 public:
  static constexpr uint32_t kReportIntervalMs = 3000;

  explicit FecLossMeter(uint32_t nowMs) : reportTime_(nowMs) {}

  void count(uint32_t seq);
  // Once 3 s have passed since the last window: appends a report when the
  // window saw at least 3 packets over more than one counter value, and
  // starts a new window.
  void report(uint32_t nowMs, std::vector<std::string>& out);

 private:
  uint16_t reportCounter_ = 0;
  uint32_t reportTime_;
  uint32_t lowestSeq_ = 0xFFFFFFFFu;
  uint32_t highestSeq_ = 0;
  uint32_t receivedCount_ = 0;
};

}  // namespace btp
