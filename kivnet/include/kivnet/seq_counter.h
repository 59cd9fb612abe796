// A session's numbering of the packets it sends.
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
  explicit SeqIdCounter(uint32_t start) : next_(valid(start) ? start : 1) {}

  uint32_t next() {
    uint32_t id = next_;
    next_ = after(id);
    return id;
  }
  uint32_t peek() const { return next_; }

  static uint32_t after(uint32_t id) { return id >= 0xFFFFFFFEu ? 1 : id + 1; }

 private:
  static bool valid(uint32_t id) { return id != 0 && id != 0xFFFFFFFFu; }
  uint32_t next_;
};

}  // namespace udpcomm
}  // namespace kiv
