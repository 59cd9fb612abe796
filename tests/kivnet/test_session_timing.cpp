// The session's round-trip estimate: set by the handshake, then following the samples both
// ways; the retransmission time a stored packet first waits, its raise after a wait in vain,
// and the back-off of a packet's resends.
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

// A packet's resends double their wait, up to 500 ms or twice the measured retransmission
// time, however long its first wait was raised: a loss that ends is noticed soon.
TEST(SessionTiming, ResendsDoubleTheirWaitUpToABoundOfTheMeasuredTimeAlone) {
  struct Case {
    const char* what;
    SessionTiming timing;
    uint64_t waitedMs;
    uint64_t waitMs;
  } cases[] = {
      {"a fast path's first wait", after(0, 0, 0), 225, 450},
      {"then at the bound", after(0, 0, 0), 450, 500},
      {"at the bound", after(0, 0, 0), 500, 500},
      {"after a first wait raised past the bound", after(0, 0, 0), 1800, 500},
      {"a path measured at 600 ms", after(600, 0, 0), 1800, 3600},
      {"a handshake of a minute, capped", after(60000, 0, 0), 60000, SessionTiming::kMaxRetransmitMs},
  };
  for (const Case& c : cases) EXPECT_EQ(c.timing.resendWaitMs(c.waitedMs), c.waitMs) << c.what;
}

// A packet whose only send waited in vain doubles the retransmission time as it is now (a
// packet sent under a shorter time only its own wait, so the packets of one wait raise it once
// between them), at most to a quarter of a stored packet's life; the raise holds until a
// sample, and the measured time and the resends' bound ignore it. After a sample, a packet sent
// under the old raise doubles only the time the sample brought back.
TEST(SessionTiming, AFirstWaitInVainDoublesTheCurrentTimeUntilASample) {
  static_assert(SessionTiming::kMaxRetransmitMs == 7500, "a quarter of a stored packet's 30 s");
  SessionTiming timing = after(0, 0, 0);
  ASSERT_EQ(timing.retransmitMs(), 225u);
  struct Step {
    uint64_t firstWaitMs;
    uint64_t retransmitMs;  // afterwards
  } steps[] = {
      {225, 450},
      {225, 450},  // another packet sent under the same time
      {450, 900},
      {900, 1800},
      {225, 1800},   // a packet from before the raise lowers nothing
      {3600, 3600},  // nor does one with a longer wait double more than the time as it is
      {3600, 7200},
      {7200, SessionTiming::kMaxRetransmitMs},
      {SessionTiming::kMaxRetransmitMs, SessionTiming::kMaxRetransmitMs},
  };
  for (const Step& s : steps) {
    timing.firstWaitInVain(s.firstWaitMs);
    EXPECT_EQ(timing.retransmitMs(), s.retransmitMs) << s.firstWaitMs;
    EXPECT_EQ(timing.measuredRetransmitMs(), 225u) << s.firstWaitMs;
    EXPECT_EQ(timing.resendWaitMs(s.retransmitMs), SessionTiming::kBackOffBoundMs) << s.firstWaitMs;
  }
  timing.sampleRtt(0);
  EXPECT_EQ(timing.retransmitMs(), 225u);
  timing.firstWaitInVain(SessionTiming::kMaxRetransmitMs);
  EXPECT_EQ(timing.retransmitMs(), 450u);
}

TEST(SessionTiming, ANewNetworkTypeStartsTheSamplesAndTheBackOffAfresh) {
  SessionTiming timing = after(50, 40, 1500);
  timing.firstWaitInVain(3000);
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
