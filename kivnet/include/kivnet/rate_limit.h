// At most a fixed number of events in each interval of a caller's clock: what
// a session does for datagrams that anybody can send (an answer, a log line)
// stays bounded however many come.
// Threads: any. Lock: none; its owner guards it.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

class RateLimit {
 public:
  RateLimit(uint32_t perInterval, uint64_t intervalMs) : perInterval_(perInterval), intervalMs_(intervalMs) {}

  // True when one more event may happen at `nowMs`; it then counts. A clock
  // that goes back starts a new interval.
  bool allow(uint64_t nowMs) {
    if (nowMs < windowStart_ || nowMs - windowStart_ >= intervalMs_) {
      windowStart_ = nowMs;
      used_ = 0;
    }
    if (used_ >= perInterval_) {
      ++refused_;
      return false;
    }
    ++used_;
    return true;
  }
  // Events refused since the last call, so that the next one allowed can tell them.
  uint64_t takeRefused() {
    uint64_t n = refused_;
    refused_ = 0;
    return n;
  }

 private:
  const uint32_t perInterval_;
  const uint64_t intervalMs_;
  uint64_t windowStart_ = 0;
  uint32_t used_ = 0;
  uint64_t refused_ = 0;
};

}  // namespace udpcomm
}  // namespace kiv
