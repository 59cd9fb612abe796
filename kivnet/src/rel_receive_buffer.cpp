#include "kivnet/rel_receive_buffer.h"

#include <algorithm>

namespace kiv {

bool RelReceiveBuffer::withinWindow(uint32_t sn) const {
  return int64_t(snDiff(sn, rcvNxt_)) <= int64_t(rcvWnd_) + rcvWnd_ / 2;
}

uint16_t RelReceiveBuffer::freeWindow() const {
  uint64_t held = rcvBuf_.size();
  if (rcvWnd_ <= held) return 2;
  return uint16_t(std::min<uint64_t>(rcvWnd_ - held, 0xFFFF));
}

void RelReceiveBuffer::store(RelSegment& segment) {
  if (snDiff(segment.sn, rcvNxt_) < 0 || rcvBuf_.count(segment.sn)) return;
  rcvBuf_.emplace(segment.sn, std::move(segment));
  while (!rcvBuf_.empty() && rcvBuf_.begin()->first == rcvNxt_) {
    auto first = rcvBuf_.begin();
    if (!first->second.data.empty()) rcvQueue_.emplace(first->first, std::move(first->second));
    rcvBuf_.erase(first);
    ++rcvNxt_;
  }
}

int RelReceiveBuffer::take(std::string& message, uint32_t& droppedSn, uint32_t& droppedFragments) {
  if (rcvQueue_.empty()) return kEmpty;
  const uint32_t fragments = rcvQueue_.begin()->second.frg;
  if (rcvQueue_.size() < size_t(fragments) + 1) return kIncomplete;

  // The message ends at the first piece with no fragments to follow; when
  // the count promised runs out before that, the sender's numbering is
  // broken and those pieces are dropped rather than held for ever.
  auto end = rcvQueue_.begin();
  uint32_t pieces = 0;
  bool whole = false;
  while (pieces <= fragments) {
    ++pieces;
    if ((end++)->second.frg == 0) {
      whole = true;
      break;
    }
  }
  if (!whole) {
    droppedSn = rcvQueue_.begin()->first;
    droppedFragments = fragments;
    rcvQueue_.erase(rcvQueue_.begin(), end);
    return kBroken;
  }
  size_t bytes = 0;
  for (auto it = rcvQueue_.begin(); it != end; ++it) {
    message += it->second.data;
    bytes += it->second.data.size();
  }
  rcvQueue_.erase(rcvQueue_.begin(), end);
  return int(bytes);
}

}  // namespace kiv
