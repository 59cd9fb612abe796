// The round-trip estimate of a reliable connection and the retransmission
// time-out drawn from it, each sample the local time from a segment's last
// transmission to its acknowledgement.
//
// Thread: none of its own; it belongs to one RelConnection and every call
// runs under that connection's mutex.
#pragma once

#include <cstdint>

namespace kiv {

class RelRttEstimator {
 public:
  // One round trip (ms): not positive counts as 1, beyond a minute as a minute
  // (such a sample is a stale segment, not a round trip).
  void sample(int64_t rttMs);

  int32_t rto() const { return rto_; }
  int32_t minRto() const { return minRto_; }
  void setMinRto(int32_t minRto) { minRto_ = minRto; }

 private:
  int32_t srtt_ = 0;
  int32_t rttVal_ = 0;
  int32_t rto_ = 200;
  int32_t minRto_ = 50;
};

}  // namespace kiv
