// What a flow's batches need, and the one rule by which a batch reused keeps its room: up to
// kRoomSlack times the flow's recent need (its lane's, OrderedLane), so that a steady flow
// allocates nothing and a burst's room goes with the burst.
// Thread: none of its own (a value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv {

// A batch's items and their bytes, or the most a recent batch held (0 where a flow does not
// count them).
struct LaneNeed {
  static constexpr size_t kRoomSlack = 4;

  size_t items = 0;
  size_t bytes = 0;

  LaneNeed atLeast(const LaneNeed& other) const {
    return LaneNeed{items > other.items ? items : other.items, bytes > other.bytes ? bytes : other.bytes};
  }

  // Whether `room` (items or bytes) is far above `need` of the same kind.
  static bool farAbove(size_t room, size_t need) { return room > kRoomSlack * need; }

  // Cuts a batch's buffers, each of which keeps room of its own, back to `keep` where they are
  // far more than the items needed. Whether it cut them.
  template <class Buffer>
  bool cutItems(std::vector<Buffer>& buffers, size_t keep) const {
    if (!farAbove(buffers.size(), items)) return false;
    buffers.resize(keep);
    buffers.shrink_to_fit();
    return true;
  }
  // Frees an emptied byte buffer's room where it is far above the bytes needed.
  void cutBytes(std::vector<uint8_t>& buffer) const {
    if (farAbove(buffer.capacity(), bytes)) std::vector<uint8_t>().swap(buffer);
  }
};

}  // namespace kiv
