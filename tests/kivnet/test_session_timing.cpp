// The session's round-trip estimate: set by the handshake, then following the answers to
// calls both ways, and the retransmission time the check of a notice is measured in.
#include <gtest/gtest.h>

#include <vector>

#include "kivnet/session_timing.h"

namespace {

using kiv::udpcomm::SessionTiming;

// The estimate after the handshake (`handshakeMs`, as the init answer sets it) and
// `samples` answers of `sampleMs` each.
SessionTiming after(uint64_t handshakeMs, int samples, uint64_t sampleMs) {
  SessionTiming timing(3);
  timing.rttEstimate = handshakeMs;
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
      {"one slower answer moves it an eighth of the way", 50, 1, 850, 150, 150},
      {"a round trip that grew from 50 ms to 1.5 s", 50, 40, 1500, 1490, 1500},
      {"one that shrank from 600 ms to 20 ms", 600, 40, 20, 20, 30},
      {"a steady path stays put", 200, 40, 200, 200, 200},
  };
  for (const Case& c : cases) {
    SessionTiming timing = after(c.handshakeMs, c.samples, c.sampleMs);
    EXPECT_GE(timing.rttEstimate, c.rttMin) << c.what;
    EXPECT_LE(timing.rttEstimate, c.rttMax) << c.what;
  }
}

TEST(SessionTiming, TheRetransmissionTimeCoversTheEstimateAndHowMuchItVaries) {
  struct Case {
    const char* what;
    SessionTiming timing;
    uint64_t retransmitMs;
  } cases[] = {
      // Never below one and a half shortest resend intervals.
      {"a fast steady path", after(10, 40, 10), 225},
      // The handshake's deviation is half of it: the estimate and four of those.
      {"the handshake of 600 ms alone", after(600, 0, 0), 1800},
      {"a steady path of 1.5 s", after(1500, 60, 1500), 2250},
      {"a path that just jumped from 50 ms to 1.5 s", after(50, 1, 1500), 231 + 4 * 381},
      {"answers slower than any time-out", after(50, 200, 10 * 60000), SessionTiming::kMaxRetransmitMs},
  };
  for (const Case& c : cases) EXPECT_EQ(c.timing.retransmitMs(), c.retransmitMs) << c.what;
}

TEST(SessionTiming, ANewNetworkTypeStartsTheSamplesAfresh) {
  SessionTiming timing = after(50, 40, 1500);
  timing.setNetworkType(3);
  EXPECT_EQ(timing.rttEstimate, 200u);
  timing.rttEstimate = 100;  // the next handshake
  EXPECT_EQ(timing.rttVariationMs(), 50u);
  timing.sampleRtt(100);
  EXPECT_EQ(timing.rttEstimate, 100u);
  EXPECT_EQ(timing.rttVariationMs(), 38u);  // 50 + (0 - 50) / 4, rounded
}

}  // namespace
