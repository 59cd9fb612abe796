// A session's network type and the timing it selects: the shortest resend
// interval, the round-trip estimate, and the one retransmission time that
// every wait for an acknowledgement is measured in (a stored packet's first
// wait, the resend pass's waits, the check of a session-failed notice).
//
// The estimate starts at the type's default, is set by the handshake, then
// follows the path up and down: a smoothed mean of the samples and their mean
// deviation, as TCP keeps them. A sample is the time from a packet's only
// send to its acknowledgement. An answer is never a sample (it holds the
// server's work), nor is the acknowledgement of a packet sent again (it may
// answer any of the sends). A packet sent again waits twice as long each
// time, up to a bound. One that waited in vain (not one a later packet's
// acknowledgement made due) also doubles the retransmission time, at most to
// its own wait, until the next sample: a path whose round trip outgrew the
// retransmission time is sampled again once the waits outgrow it in turn.
// An acknowledgement that comes within the round trip as measured after a
// resend ends that back-off: the loss is over, and the packets after it wait
// as the samples say again.
//
// Guarded by the session's lock; no lock of its own.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

// A network type that the dead test never ends.
constexpr uint8_t kNetworkTypeNeverDead = 255;

class SessionTiming {
 public:
  // Weights of a new sample: 1/8 in the mean, 1/4 in the deviation.
  static constexpr int64_t kMeanGain = 8;
  static constexpr int64_t kDeviationGain = 4;
  // No wait for an acknowledgement is longer than this.
  static constexpr uint64_t kMaxRetransmitMs = 60000;
  // A packet's back-off stops here, or at twice its first wait where that is
  // longer: its sixteen sends stay within seconds on a fast path, and the
  // waits of the packets after it can still outgrow a slower round trip.
  static constexpr uint64_t kBackOffBoundMs = 500;
  // The tick count moves in steps of up to this: two times it reads can be
  // this much closer than the events they time.
  static constexpr uint64_t kClockStepMs = 16;

  explicit SessionTiming(uint8_t type) { setNetworkType(type); }

  // The type's defaults; the handshake, the samples and the back-off start afresh.
  void setNetworkType(uint8_t type);
  // The handshake's time, the first measure of the path: the estimate, with
  // a deviation of half of it.
  void setHandshakeRtt(uint64_t ms);
  // The time from a packet's only send to its acknowledgement.
  void sampleRtt(uint64_t ms);
  // A packet that first waited `firstWaitMs`, and last `waitedMs`, was sent
  // again: how long it waits now. `timedOut`: it waited in vain.
  uint64_t backOff(uint64_t firstWaitMs, uint64_t waitedMs, bool timedOut);
  // A packet sent again was acknowledged `sinceLastSendMs` after its last
  // send. No sample: either send may be the one acknowledged. Within the
  // round trip as measured (from half the shortest measure of the path, as
  // no path gets twice as fast as it ever was, less a step of the clock, to
  // the retransmission time without the back-off) it is the last send that
  // arrived: the path answers as it did, the loss is over, and the back-off
  // ends with it. Sooner, an earlier send was acknowledged late; later, the
  // path may have outgrown the retransmission time: the back-off holds.
  void resentAcknowledged(uint64_t sinceLastSendMs);

  uint8_t networkType() const { return networkType_; }
  uint64_t rttEstimate() const { return uint64_t((meanUs_ + 500) / 1000); }
  // The mean deviation of the samples; half the estimate after the handshake alone.
  uint64_t rttVariationMs() const { return uint64_t((deviationUs_ + 500) / 1000); }
  // How long a packet waits for its acknowledgement after its first send.
  // Before the handshake the type's default is the wait. Then one and a half
  // resend intervals, or the estimate and four deviations where the path
  // varies more than that; or the last back-off, until a sample follows it.
  uint64_t retransmitMs() const;

 private:
  // The retransmission time of the estimate and deviation alone, before any back-off.
  uint64_t measuredRetransmitMs() const;

  uint8_t networkType_ = 0;
  uint64_t minResendInterval_ = 0;  // ms
  bool measured_ = false;           // by the handshake or a sample
  // In microseconds, so that small steps of the mean add up.
  int64_t meanUs_ = 0;
  int64_t deviationUs_ = 0;
  uint64_t floorMs_ = 0;      // the shortest measure of the path: the handshake or a sample
  uint64_t backedOffMs_ = 0;  // the retransmission time backed off since the last sample; 0: none
};

}  // namespace udpcomm
}  // namespace kiv
