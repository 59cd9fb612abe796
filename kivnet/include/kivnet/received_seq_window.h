// Which control packets of the server a session has already handled: the
// highest seqId seen and a bitmap of the ones below it. A packet older than
// the window counts as handled, so that an old packet replayed late cannot
// be handled a second time.
//
// The window moves forward by at most half its width at a time: a packet
// numbered further ahead is refused rather than taken, since taking it would
// push every packet still to come behind the window, where they would count
// as handled (a forged or faulty packet could mute the session that way).
#pragma once

#include <cstdint>
#include <vector>

namespace kiv {
namespace udpcomm {

class ReceivedSeqWindow {
 public:
  static constexpr uint32_t kDefaultSpan = 1u << 17;

  enum class Verdict { kNew, kSeen, kTooFarAhead };

  explicit ReceivedSeqWindow(uint32_t span = kDefaultSpan);

  // kSeen for a recorded seqId or one behind the window; kTooFarAhead for one
  // more than half the width past the highest recorded; else kNew. An empty
  // window takes anything.
  Verdict check(uint32_t seqId) const;
  bool contains(uint32_t seqId) const { return check(seqId) == Verdict::kSeen; }
  // Records seqId; false (and nothing changes) when it is too far ahead.
  bool insert(uint32_t seqId);
  void clear();
  bool empty() const { return !any_; }
  uint32_t span() const { return span_; }
  uint32_t maxJump() const { return span_ / 2; }

 private:
  bool bit(uint32_t seqId) const;
  void setBit(uint32_t seqId, bool value);

  std::vector<uint64_t> bits_;
  uint32_t span_;
  uint32_t highest_ = 0;
  bool any_ = false;
};

}  // namespace udpcomm
}  // namespace kiv
