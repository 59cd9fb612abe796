// A session's numbering of the packets it sends, and whether a number is one
// it has handed out.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

// Never hands out 0 (it means "none") nor 0xFFFFFFFF, which acknowledgement
// handling treats as invalid: a packet with that number could never be
// acknowledged. After 0xFFFFFFFE comes 1. Not thread-safe: the session's
// mutex guards it.
class SeqIdCounter {
 public:
  explicit SeqIdCounter(uint32_t start) : first_(valid(start) ? start : 1), next_(first_) {}

  uint32_t next() {
    uint32_t id = next_;
    next_ = after(id);
    if (next_ == 1) wrapped_ = true;
    return id;
  }
  uint32_t peek() const { return next_; }

  // Whether next() has returned `id`: the numbers from the start up to the
  // next one, around the wrap once it has been passed.
  bool issued(uint32_t id) const {
    if (!valid(id)) return false;
    if (!wrapped_) return id >= first_ && id < next_;
    return id >= first_ || id < next_;
  }

  static uint32_t after(uint32_t id) { return id >= 0xFFFFFFFEu ? 1 : id + 1; }

 private:
  static bool valid(uint32_t id) { return id != 0 && id != 0xFFFFFFFFu; }
  uint32_t first_;
  uint32_t next_;
  bool wrapped_ = false;
};

// The first number of a client session: from the system's random source, in
// the upper half of the numbers, at least 2^30 below the wrap. A server
// numbers from below 100001 upwards, so the two numberings never meet, and a
// packet carrying a number the client handed out is one of its own.
uint32_t clientFirstSeqId();

}  // namespace udpcomm
}  // namespace kiv
