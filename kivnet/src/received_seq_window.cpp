/*
 * Remembers received sequence ids as a ring of bits reaching back from the highest one, to tell
 * repeats from new ids. check only judges; insert records the id and moves the window forward.
 */
#include "kivnet/received_seq_window.h"

namespace kiv {
namespace udpcomm {

// Rounded up to whole words: a span of 100 takes two.
ReceivedSeqWindow::ReceivedSeqWindow(uint32_t span) : bits_((span + 63) / 64, 0), span_(span) {}

bool ReceivedSeqWindow::bit(uint32_t seqId) const {
  uint32_t i = seqId % span_;
  return (bits_[i / 64] >> (i % 64)) & 1u;
}

void ReceivedSeqWindow::setBit(uint32_t seqId, bool value) {
  uint32_t i = seqId % span_;
  uint64_t mask = uint64_t(1) << (i % 64);
  if (value)
    bits_[i / 64] |= mask;
  else
    bits_[i / 64] &= ~mask;
}

ReceivedSeqWindow::Verdict ReceivedSeqWindow::check(uint32_t seqId) const {
  if (!any_) return Verdict::kNew;
  // Serial-number distance, so the window follows the numbering across its wrap.
  int32_t ahead = int32_t(seqId - highest_);
  if (ahead > 0) return uint32_t(ahead) > maxJump() ? Verdict::kTooFarAhead : Verdict::kNew;
  // Too old for the ring to tell, so taken as seen. With span 64 and highest 100, id 37 is still
  // looked up but 36 is not.
  if (uint32_t(-int64_t(ahead)) >= span_) return Verdict::kSeen;
  return bit(seqId) ? Verdict::kSeen : Verdict::kNew;
}

bool ReceivedSeqWindow::insert(uint32_t seqId) {
  if (!any_) {
    any_ = true;
    highest_ = seqId;
    setBit(seqId, true);
    return true;
  }
  int32_t ahead = int32_t(seqId - highest_);
  if (ahead <= 0) {
    // An older id's slot now belongs to a newer one, so it is left alone.
    if (uint32_t(-int64_t(ahead)) < span_) setBit(seqId, true);
    return true;
  }
  if (uint32_t(ahead) > maxJump()) return false;
  // Forget the slots the window slides past.
  for (uint32_t s = highest_ + 1; s != seqId; ++s) setBit(s, false);
  highest_ = seqId;
  setBit(seqId, true);
  return true;
}

void ReceivedSeqWindow::clear() {
  for (uint64_t& word : bits_) word = 0;
  any_ = false;
  highest_ = 0;
}

}  // namespace udpcomm
}  // namespace kiv
