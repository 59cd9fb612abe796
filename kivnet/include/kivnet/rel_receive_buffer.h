// The receive side of a reliable connection: segments that came out of
// order wait here until the gap before them fills, then queue in order until
// a whole message can be taken.
//
// Thread: none of its own; it belongs to one RelConnection and every call
// runs under that connection's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "kivnet/rel_segment.h"

namespace kiv {

class RelReceiveBuffer {
 public:
  // What take() found when it returned no message.
  static constexpr int kEmpty = -1;
  static constexpr int kIncomplete = -2;
  // The first message's pieces ran out before its last one: they are dropped
  // (`droppedSn`, `droppedFragments` say which) and take() may be tried again.
  static constexpr int kBroken = -3;

  // Segments as far ahead as half a window beyond the window are still kept.
  bool withinWindow(uint32_t sn) const;
  // Stores a data or close segment at or above next(); a duplicate is dropped.
  void store(RelSegment& segment);
  // Appends the first whole message: its byte count, or one of the codes above.
  int take(std::string& message, uint32_t& droppedSn, uint32_t& droppedFragments);
  // Our free window as advertised in every segment sent.
  uint16_t freeWindow() const;

  uint32_t next() const { return rcvNxt_; }
  uint32_t window() const { return rcvWnd_; }
  void setWindow(uint32_t window) { rcvWnd_ = window; }
  size_t outOfOrder() const { return rcvBuf_.size(); }
  size_t queued() const { return rcvQueue_.size(); }

 private:
  friend class RelConnectionInspector;  // tests

  using SegmentMap = std::map<uint32_t, RelSegment, SnLess>;

  uint32_t rcvNxt_ = 0;
  uint32_t rcvWnd_ = 1024;
  SegmentMap rcvBuf_;
  SegmentMap rcvQueue_;
};

}  // namespace kiv
