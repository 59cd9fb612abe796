// localtime_s: the checked conversion to local time.
#include <errno.h>
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

namespace {

class LocalTimeTest : public ::testing::Test {
 protected:
  // The zone belongs to the whole process, so TZ is copied before setenv can invalidate the
  // pointer getenv gave. hadZone_ tells an unset TZ from an empty one, since TearDown must remove
  // the first and set the second.
  void SetUp() override {
    const char* zone = getenv("TZ");
    saved_ = zone ? zone : "";
    hadZone_ = zone != nullptr;
    setenv("TZ", "UTC0", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone_) setenv("TZ", saved_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool hadZone_ = false;
};

TEST_F(LocalTimeTest, ConvertsTheTimesTheRuntimeAccepts) {
  struct tm t {};
  const time_t moment = 951782400;  // 2000-02-29 00:00:00 UTC
  ASSERT_EQ(localtime_s(&t, &moment), 0);
  EXPECT_EQ(t.tm_year, 100);
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 29);
  EXPECT_EQ(t.tm_wday, 2);
  // The last second accepted. tm_year counts from 1900, so 1101 is the year 3001.
  const time_t last = 32536850399;
  EXPECT_EQ(localtime_s(&t, &last), 0);
  EXPECT_EQ(t.tm_year, 1101);
}

TEST_F(LocalTimeTest, RefusesWhatItCannotConvert) {
  const time_t before = -1, after = 32536850400;
  // One second before the epoch, one second past the last accepted time, and no source at all must
  // fail alike.
  for (const time_t* source : {&before, &after, static_cast<const time_t*>(nullptr)}) {
    struct tm t {};
    t.tm_gmtoff = 7;
    EXPECT_EQ(localtime_s(&t, source), EINVAL);
    EXPECT_EQ(t.tm_year, -1);
    EXPECT_EQ(t.tm_mday, -1);
    EXPECT_EQ(t.tm_isdst, -1);
    EXPECT_EQ(t.tm_gmtoff, 7) << "fields the runtime does not have are left alone";
  }
  const time_t now = 0;
  EXPECT_EQ(localtime_s(nullptr, &now), EINVAL);
}

}  // namespace
