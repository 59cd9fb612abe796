#include <errno.h>
#include <time.h>

namespace {

// The last second the Windows runtime converts (the end of the year 3000 in any time zone).
constexpr time_t kLastTime = 32536850399;

void invalidate(struct tm* t) {
  t->tm_sec = t->tm_min = t->tm_hour = t->tm_mday = t->tm_mon = t->tm_year = -1;
  t->tm_wday = t->tm_yday = t->tm_isdst = -1;
}

}  // namespace

extern "C" errno_t localtime_s(struct tm* tmDest, const time_t* sourceTime) {
  if (tmDest == nullptr) return EINVAL;
  if (sourceTime == nullptr || *sourceTime < 0 || *sourceTime > kLastTime) {
    invalidate(tmDest);
    return EINVAL;
  }
  if (localtime_r(sourceTime, tmDest) == nullptr) {
    invalidate(tmDest);
    return EINVAL;
  }
  return 0;
}
