// The session's round-trip estimate: set by the handshake, then following the samples both
// ways; the one retransmission time every wait for an acknowledgement is measured in, and
// its back-off.
#include <gtest/gtest.h>

#include <vector>

#include "kivnet/session_timing.h"

namespace {

using kiv::udpcomm::SessionTiming;

// The estimate after the handshake (`handshakeMs`) and `samples` samples of `sampleMs` each.
SessionTiming after(uint64_t handshakeMs, int samples, uint64_t sampleMs) {
  SessionTiming timing(3);
  timing.setHandshakeRtt(handshakeMs);
  for (int i = 0; i < samples; ++i) timing.sampleRtt(sampleMs);
  return timing;
}

TEST(SessionTiming, TheEstimateFollowsTheRoundTripUpAndDown) {
  struct Case {
    const char* what;
    uint64_t handshakeMs;
    int samples;
    uint64_t sampleMs;
    uint64_t rttMin;
    uint64_t rttMax;
  } cases[] = {
      {"the handshake alone", 50, 0, 0, 50, 50},
      {"one slower sample moves it an eighth of the way", 50, 1, 850, 150, 150},
      {"a round trip that grew from 50 ms to 1.5 s", 50, 40, 1500, 1490, 1500},
      {"one that shrank from 600 ms to 20 ms", 600, 40, 20, 20, 30},
      {"a steady path stays put", 200, 40, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SessionTiming timing = after(c.handshakeMs, c.samples, c.sampleMs);
    EXPECT_GE(timing.rttEstimate(), c.rttMin) << c.what;
    EXPECT_LE(timing.rttEstimate(), c.rttMax) << c.what;
  }
}

TEST(SessionTiming, TheRetransmissionTimeCoversTheEstimateAndHowMuchItVaries) {
  struct Case {
    const char* what;
    SessionTiming timing;
    uint64_t retransmitMs;
  } cases[] = {
      // Nothing measured yet: the type's default estimate.
      {"before the handshake, type 3", SessionTiming(3), 200},
      {"before the handshake, another type", SessionTiming(6), 400},
      // Never below one and a half shortest resend intervals.
      {"a fast steady path", after(10, 40, 10), 225},
      // The handshake's deviation is half of it: the estimate and four of those.
      {"the handshake of 600 ms alone", after(600, 0, 0), 1800},
      {"a steady path of 1.5 s", after(1500, 60, 1500), 2250},
      {"a path that just jumped from 50 ms to 1.5 s", after(50, 1, 1500), 231 + 4 * 381},
      {"samples slower than any time-out", after(50, 200, 10 * 60000), SessionTiming::kMaxRetransmitMs},
  };
  for (const Case& c : cases) EXPECT_EQ(c.timing.retransmitMs(), c.retransmitMs) << c.what;
}

// Each resend of a packet doubles its wait, up to 500 ms or twice its first wait. A packet
// that waited in vain doubles the retransmission time too (at most to its own wait), which
// holds until a sample comes: the packets after a loss wait longer and longer until one is
// acknowledged at its only send. A resend made due by a later packet's acknowledgement
// leaves the retransmission time alone.
TEST(SessionTiming, ResendsBackOffAndATimedOutWaitHoldsUntilASample) {
  SessionTiming timing = after(0, 0, 0);
  ASSERT_EQ(timing.retransmitMs(), 225u);
  struct Step {
    uint64_t firstWaitMs;
    uint64_t waitedMs;
    bool timedOut;
    uint64_t waitMs;
    uint64_t retransmitMs;  // afterwards
  } steps[] = {
      {225, 225, false, 450, 225},
      {225, 225, true, 450, 450},
      {225, 450, true, 500, 500},
      {225, 500, true, 500, 500},
      // The next packet, lost too, starts from there.
      {500, 500, true, 1000, 1000},
      {1000, 1000, true, 2000, 2000},
      // A packet that has long backed off: the retransmission time only doubles.
      {40000, 40000, true, SessionTiming::kMaxRetransmitMs, 4000},
      {60000, 60000, true, SessionTiming::kMaxRetransmitMs, 8000},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(timing.backOff(s.firstWaitMs, s.waitedMs, s.timedOut), s.waitMs) << s.firstWaitMs << " " << s.waitedMs;
    EXPECT_EQ(timing.retransmitMs(), s.retransmitMs) << s.firstWaitMs << " " << s.waitedMs;
  }
  timing.sampleRtt(0);
  EXPECT_EQ(timing.retransmitMs(), 225u);
  // After a sample, a packet sent under the backed-off time doubles only the time as it is now.
  EXPECT_EQ(timing.backOff(8000, 8000, true), 16000u);
  EXPECT_EQ(timing.retransmitMs(), 450u);
}

// The acknowledgement of a packet sent again is no sample. Within the round trip as measured
// after its last send (from half the shortest measure of the path on, less a step of the clock)
// it ends the back-off: the loss is over. Sooner it answers an earlier send on a slower path,
// and later the path may have grown past the retransmission time: the back-off holds.
TEST(SessionTiming, AnAcknowledgementWithinTheMeasuredRoundTripOfAResendEndsTheBackOff) {
  struct Case {
    const char* what;
    uint64_t sinceLastSendMs;
    uint64_t retransmitMs;  // afterwards
  } cases[] = {
      {"sooner than half the shortest measure, by more than a clock step", 23, 540},
      {"by a clock step", 24, 270},
      {"within the measured time", 269, 270},
      {"at the measured time", 270, 540},
      {"later", 700, 540},
  };
  for (const Case& c : cases) {
    // A handshake of 100 ms and a sample of 80: an estimate of 98 ms, its deviation 43.
    SessionTiming timing = after(100, 1, 80);
    ASSERT_EQ(timing.retransmitMs(), 270u) << c.what;
    timing.backOff(270, 270, true);
    ASSERT_EQ(timing.retransmitMs(), 540u) << c.what;
    timing.resentAcknowledged(c.sinceLastSendMs);
    EXPECT_EQ(timing.retransmitMs(), c.retransmitMs) << c.what;
    EXPECT_EQ(timing.rttEstimate(), 98u) << c.what;
  }
}

TEST(SessionTiming, ANewNetworkTypeStartsTheSamplesAndTheBackOffAfresh) {
  SessionTiming timing = after(50, 40, 1500);
  timing.backOff(3000, 3000, true);
  timing.setNetworkType(3);
  EXPECT_EQ(timing.rttEstimate(), 200u);
  EXPECT_EQ(timing.retransmitMs(), 200u);
  timing.setHandshakeRtt(100);
  EXPECT_EQ(timing.rttVariationMs(), 50u);
  timing.sampleRtt(100);
  EXPECT_EQ(timing.rttEstimate(), 100u);
  EXPECT_EQ(timing.rttVariationMs(), 38u);  // 50 + (0 - 50) / 4, rounded
}

}  // namespace
