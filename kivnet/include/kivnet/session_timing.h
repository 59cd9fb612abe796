// A session's network type and the timing it selects: the round-trip
// estimate and the shortest resend interval. The estimate starts at the
// type's default, is set by the init answer (the handshake's time, the first
// sample) and then follows the answers to calls, growing as well as
// shrinking: a smoothed mean of the samples and their mean deviation, as
// TCP keeps them, so that a path whose round trip grew after login is
// followed. Guarded by the session's lock; no lock of its own.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

// A network type that the dead test never ends.
constexpr uint8_t kNetworkTypeNeverDead = 255;

struct SessionTiming {
  // Weights of a new sample: 1/8 in the mean, 1/4 in the deviation.
  static constexpr int64_t kMeanGain = 8;
  static constexpr int64_t kDeviationGain = 4;
  // A retransmission time is never taken longer than this.
  static constexpr uint64_t kMaxRetransmitMs = 60000;

  explicit SessionTiming(uint8_t type) { setNetworkType(type); }

  // The timing defaults of the type; the samples start afresh.
  void setNetworkType(uint8_t type) {
    networkType = type;
    rttEstimate = type == 3 ? 200 : 400;
    minResendInterval = type == 3 ? 150 : 300;
    sampled_ = false;
  }

  // One round trip measured on the answer to a call.
  void sampleRtt(uint64_t sampleMs);
  // The mean deviation of the samples; half the estimate until a call was
  // answered (the handshake is the only sample then).
  uint64_t rttVariationMs() const;

  // How long a connected session waits before it sends an unacknowledged
  // packet again, the first times: one and a half resend intervals, or the
  // estimate and four deviations where the path varies more than that.
  uint64_t retransmitMs() const;

  uint8_t networkType;
  uint64_t rttEstimate;        // ms; written by the init answer too
  uint64_t minResendInterval;  // ms

 private:
  // In microseconds, so that small steps of the mean add up.
  bool sampled_ = false;
  int64_t meanUs_ = 0;
  int64_t deviationUs_ = 0;
};

}  // namespace udpcomm
}  // namespace kiv
