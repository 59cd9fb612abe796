// When a keep-alive's next ping is due: once the interval has passed since
// the last ping, and never closer to it than the minimum gap (strictly more).
// A value of its owner: no lock of its own, so its owner's lock guards it.
#pragma once

#include <cstdint>

namespace kiv {

class PingSchedule {
 public:
  void setIntervalSec(int seconds) { intervalSec_ = seconds; }
  void setMinGapSec(int64_t seconds) { minGapSec_ = seconds; }
  // A login: the interval counts from `nowSec`.
  void restart(int64_t nowSec) { lastPingSec_ = nowSec; }
  // True when a ping is due at `nowSec`, which then counts as its time.
  bool takeDue(int64_t nowSec) {
    int64_t since = nowSec - lastPingSec_;
    if (since < intervalSec_ || since <= minGapSec_) return false;
    lastPingSec_ = nowSec;
    return true;
  }

 private:
  int intervalSec_ = 30;
  int64_t minGapSec_ = 2;
  int64_t lastPingSec_ = 0;
};

}  // namespace kiv
