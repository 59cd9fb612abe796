// The check of a session-failed notice, step by step on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kivnet/session_fail_notices.h"

namespace {

using kiv::udpcomm::SessionFailNotices;
using Step = SessionFailNotices::Step;

constexpr uint64_t kId = 77;
constexpr uint64_t kStart = 1000000;

// Probes go out a quarter of the check apart, or as far apart as a packet's resends where that
// is closer.
TEST(SessionFailNotices, ACheckLastsSeveralRetransmissionsAndNeverLessThanAShortLoss) {
  struct Case {
    uint64_t retransmitMs;
    uint64_t resendBoundMs;
    uint64_t checkMs;
    uint64_t probeGapMs;
  } cases[] = {{225, 500, 3000, 500}, {750, 1500, 3000, 750}, {900, 1800, 3600, 900}, {2000, 4000, 8000, 2000}};
  for (const Case& c : cases) {
    EXPECT_EQ(SessionFailNotices::checkMs(c.retransmitMs), c.checkMs) << c.retransmitMs;
    EXPECT_EQ(SessionFailNotices::probeGapMs(c.checkMs, c.resendBoundMs), c.probeGapMs) << c.retransmitMs;
  }
}

// What each look finds, from the notice on: the probes spread over the check, then the verdict.
TEST(SessionFailNotices, ProbesGoOutEvenlyAndOnlyAWholeCheckWithoutASealedAnswerLosesTheSession) {
  struct Case {
    const char* what;
    uint64_t retransmitMs;
    uint64_t answeredAtMs;  // a sealed packet from then on; 0: never
    uint64_t verdictAtMs;   // when the check ends
    Step verdict;
    std::vector<uint64_t> probesAtMs;
  } cases[] = {
      {"silence on a short path", 225, 0, 3000, Step::kLost, {0, 500, 1000, 1500, 2000, 2500}},
      {"silence on a long path", 900, 0, 3600, Step::kLost, {0, 900, 1800, 2700}},
      {"an answer after a 2.5 s loss", 225, 2600, 2600, Step::kAnswered, {0, 500, 1000, 1500, 2000, 2500}},
      {"an answer at once", 225, 10, 10, Step::kAnswered, {0}},
      {"an answer just before the end", 900, 3590, 3590, Step::kAnswered, {0, 900, 1800, 2700}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionFailNotices check;
    // A packet's resends come at most 500 ms, or twice the retransmission time, apart.
    ASSERT_EQ(check.notice(kId, 5, kStart, c.retransmitMs, std::max<uint64_t>(500, 2 * c.retransmitMs)), Step::kProbe);
    std::vector<uint64_t> probes{0};
    Step verdict = Step::kNone;
    uint64_t at = 10;
    for (; at <= 10000 && verdict == Step::kNone; at += 10) {
      uint64_t sealed = c.answeredAtMs != 0 && at >= c.answeredAtMs ? 6 : 5;
      Step step = check.follow(kId, sealed, kStart + at);
      if (step == Step::kProbe)
        probes.push_back(at);
      else
        verdict = step;
    }
    EXPECT_EQ(verdict, c.verdict);
    EXPECT_EQ(at - 10, c.verdictAtMs);
    EXPECT_EQ(probes, c.probesAtMs);
    EXPECT_FALSE(check.checking());
    EXPECT_EQ(check.follow(kId, 5, kStart + 20000), Step::kNone) << "the check is over";
  }
}

TEST(SessionFailNotices, NoticesAreTakenAtMostOneASecondAndNotWhileACheckRuns) {
  SessionFailNotices check;
  ASSERT_EQ(check.notice(kId, 1, kStart, 225, 500), Step::kProbe);
  EXPECT_EQ(check.notice(kId, 1, kStart + 500, 225, 500), Step::kIgnored) << "the check runs";
  ASSERT_EQ(check.follow(kId, 2, kStart + 600), Step::kAnswered);
  EXPECT_EQ(check.notice(kId, 2, kStart + 999, 225, 500), Step::kIgnored) << "within a second";
  EXPECT_EQ(check.notice(kId, 2, kStart + 1000, 225, 500), Step::kProbe);
  // A session that ended, or was replaced by a new exchange, drops its check.
  EXPECT_EQ(check.follow(0, 2, kStart + 5000), Step::kNone);
  EXPECT_FALSE(check.checking());
  ASSERT_EQ(check.notice(kId, 2, kStart + 6000, 225, 500), Step::kProbe);
  EXPECT_EQ(check.follow(kId + 1, 2, kStart + 10000), Step::kNone);
  EXPECT_FALSE(check.checking());
}

}  // namespace
