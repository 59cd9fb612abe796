// A session's network type and the timing it selects: the round-trip
// estimate (also moved by the init answer and by answers to calls) and the
// shortest resend interval. Guarded by the session's lock; no lock of its own.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

// A network type that the dead test never ends.
constexpr uint8_t kNetworkTypeNeverDead = 255;

struct SessionTiming {
  explicit SessionTiming(uint8_t type) { setNetworkType(type); }

  // The timing defaults of the type.
  void setNetworkType(uint8_t type) {
    networkType = type;
    rttEstimate = type == 3 ? 200 : 400;
    minResendInterval = type == 3 ? 150 : 300;
  }

  // How long a connected session waits before it sends an unacknowledged
  // packet again, the first times: one and a half resend intervals.
  uint64_t retransmitMs() const {
    return (rttEstimate > minResendInterval ? rttEstimate : minResendInterval) * 3 / 2;
  }

  uint8_t networkType;
  uint64_t rttEstimate;        // ms
  uint64_t minResendInterval;  // ms
};

}  // namespace udpcomm
}  // namespace kiv
