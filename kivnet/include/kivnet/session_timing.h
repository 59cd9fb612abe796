// A session's network type and the timing it selects: the shortest resend
// interval, the round-trip estimate, and the one retransmission time that
// a stored packet's first wait is measured in.
//
// The estimate starts at the type's default, is set by the handshake, then
// follows the path up and down: a smoothed mean of the samples and their mean
// deviation, as TCP keeps them. A sample is the time from a packet's only
// send to its acknowledgement. An answer is never a sample (it holds the
// server's work), nor is the acknowledgement of a packet sent again: it may
// answer any of the sends, so it tells nothing of the path and changes no
// wait either.
//
// A packet whose first send waited in vain (not one a later packet's
// acknowledgement made due) doubles the retransmission time as it is now,
// at most to kMaxRetransmitMs, until the next sample: the packets after it
// wait longer and longer, so that on a path that slowed one is soon sent
// once under a wait long enough to be acknowledged, and its sample moves the
// estimate. A packet sent under a shorter time than the current one doubles
// only its own wait: the packets of one wait raise it once between them. A
// packet's own resends are bounded apart from the raise (by kBackOffBoundMs,
// or twice the measured time where that is longer), so a loss that ends is
// noticed soon whatever the raise.
//
// Guarded by the session's lock; no lock of its own.
#pragma once

#include <cstdint>

#include "kivnet/out_packet.h"

namespace kiv {
namespace udpcomm {

// A network type that the dead test never ends.
constexpr uint8_t kNetworkTypeNeverDead = 255;

class SessionTiming {
 public:
  // Weights of a new sample: 1/8 in the mean, 1/4 in the deviation.
  static constexpr int64_t kMeanGain = 8;
  static constexpr int64_t kDeviationGain = 4;
  // No wait for an acknowledgement is longer than this: a quarter of a
  // stored packet's life, so that one first sent under the longest wait is
  // still sent several times before it is given up for its age.
  static constexpr uint64_t kMaxRetransmitMs = uint64_t(kPacketMaxAgeSec) * 1000 / 4;
  // A packet's resends come at most this far apart, or twice the measured
  // retransmission time where that is longer: its sixteen sends stay within
  // seconds on a fast path.
  static constexpr uint64_t kBackOffBoundMs = 500;

  explicit SessionTiming(uint8_t type) { setNetworkType(type); }

  // The type's defaults; the handshake, the samples and the raise start afresh.
  void setNetworkType(uint8_t type);
  // The handshake's time, the first measure of the path: the estimate, with
  // a deviation of half of it.
  void setHandshakeRtt(uint64_t ms);
  // The time from a packet's only send to its acknowledgement.
  void sampleRtt(uint64_t ms);
  // A packet first sent with a wait of `firstWaitMs` got no acknowledgement
  // in that time: the packets sent from now on wait twice the current time,
  // or twice `firstWaitMs` where that was shorter.
  void firstWaitInVain(uint64_t firstWaitMs);
  // How long a packet that last waited `waitedMs` waits after its next send.
  uint64_t resendWaitMs(uint64_t waitedMs) const;
  // The longest a packet's resends wait, raise or not: kBackOffBoundMs, or
  // twice the measured retransmission time where that is longer.
  uint64_t resendBoundMs() const;

  uint8_t networkType() const { return networkType_; }
  uint64_t rttEstimate() const { return uint64_t((meanUs_ + 500) / 1000); }
  // The mean deviation of the samples; half the estimate after the handshake alone.
  uint64_t rttVariationMs() const { return uint64_t((deviationUs_ + 500) / 1000); }
  // The retransmission time of the estimate and deviation alone, without the
  // raise: one and a half resend intervals, or the estimate and four
  // deviations where the path varies more than that. Before the handshake the
  // type's default estimate.
  uint64_t measuredRetransmitMs() const;
  // How long a packet waits for its acknowledgement after its first send:
  // the measured time, or the raise where a wait in vain has set a longer one.
  uint64_t retransmitMs() const;

 private:
  uint8_t networkType_ = 0;
  uint64_t minResendInterval_ = 0;  // ms
  bool measured_ = false;           // by the handshake or a sample
  // In microseconds, so that small steps of the mean add up.
  int64_t meanUs_ = 0;
  int64_t deviationUs_ = 0;
  uint64_t raisedMs_ = 0;  // the retransmission time raised since the last sample; 0: none
};

}  // namespace udpcomm
}  // namespace kiv
