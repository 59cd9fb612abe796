// What a session-failed notice leads to, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include "kivnet/session_fail_notices.h"

namespace {

using Verdict = SessionFailNotices::Verdict;

SessionFailNotices::Live liveSession(uint64_t sealedIn, bool stopped = false) {
  SessionFailNotices::Live live;
  live.watched = true;
  live.sealedIn = sealedIn;
  live.serverStopped = stopped;
  return live;
}

TEST(SessionFailNotices, TheFirstLookAtANoticeDecidesWhatItMeans) {
  struct Case {
    const char* what;
    SessionFailNotices::Live live;
    uint64_t sealedAtNotice;
    Verdict verdict;
  } cases[] = {
      {"another session than the logged-in one", SessionFailNotices::Live(), 5, Verdict::kIgnore},
      {"a sealed packet came after the notice", liveSession(6), 5, Verdict::kIgnore},
      {"nothing sealed since: check with the server", liveSession(5), 5, Verdict::kProbe},
      {"the server had stopped answering before it", liveSession(5, true), 5, Verdict::kSessionLost},
      {"stopped, but it spoke after the notice", liveSession(6, true), 5, Verdict::kIgnore},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionFailNotices notices;
    EXPECT_EQ(notices.onNotice("s1", c.sealedAtNotice, c.live, 10000), c.verdict);
  }
}

TEST(SessionFailNotices, ACheckEndsWithTheServersSealedAnswerOrAfterTwoSecondsOfSilence) {
  SessionFailNotices notices;
  ASSERT_EQ(notices.onNotice("s1", 5, liveSession(5), 10000), Verdict::kProbe);
  EXPECT_EQ(notices.poll("s1", 5, 11999), Verdict::kNone);
  EXPECT_EQ(notices.poll("s1", 6, 11999), Verdict::kAnswered);
  // The check is over: nothing more comes of it.
  EXPECT_EQ(notices.poll("s1", 6, 20000), Verdict::kNone);

  ASSERT_EQ(notices.onNotice("s1", 6, liveSession(6), 20000), Verdict::kProbe);
  EXPECT_EQ(notices.poll("s1", 6, 21999), Verdict::kNone);
  EXPECT_EQ(notices.poll("s1", 6, 22000), Verdict::kSessionLost);
  EXPECT_EQ(notices.poll("s1", 6, 22100), Verdict::kNone);

  SessionFailNotices::Stats stats = notices.stats();
  EXPECT_EQ(stats.probes, 2u);
  EXPECT_EQ(stats.answered, 1u);
  EXPECT_EQ(stats.lost, 1u);
}

TEST(SessionFailNotices, NoticesAreTakenAtMostOneASecondAndNotWhileACheckRuns) {
  SessionFailNotices notices;
  ASSERT_EQ(notices.onNotice("s1", 1, liveSession(1), 10000), Verdict::kProbe);
  EXPECT_EQ(notices.onNotice("s1", 1, liveSession(1), 10500), Verdict::kIgnore) << "the check runs";
  ASSERT_EQ(notices.poll("s1", 2, 10600), Verdict::kAnswered);
  EXPECT_EQ(notices.onNotice("s1", 2, liveSession(2), 10999), Verdict::kIgnore) << "within a second";
  EXPECT_EQ(notices.onNotice("s1", 2, liveSession(2), 11000), Verdict::kProbe);
  // A check of a session that is no longer the live one is dropped.
  EXPECT_EQ(notices.poll("s2", 2, 20000), Verdict::kNone);
  EXPECT_EQ(notices.onNotice("s2", 0, liveSession(0), 20000), Verdict::kProbe);
  EXPECT_EQ(notices.stats().ignored, 2u);
}

TEST(SessionFailNotices, LoginsAfterLossesWaitLongerEachTimeUntilASessionIsHealthy) {
  SessionFailNotices notices;
  std::vector<uint64_t> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(notices.takeLoginDelayMs());
  EXPECT_EQ(delays, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
  notices.resetBackoff();
  EXPECT_EQ(notices.takeLoginDelayMs(), 1000u);
}

}  // namespace
