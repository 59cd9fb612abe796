// The seqIds a session has accepted from its client, to drop duplicates.
// Bounded: the oldest accepted seqIds are forgotten first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>

namespace servicepeer {

class ReceivedWindow {
 public:
  // Far more than a client keeps unacknowledged (a 10 MiB request is about
  // 8000 fragments).
  static constexpr size_t kCapacity = 16384;

  bool contains(uint32_t seqId) const { return seen_.count(seqId) != 0; }
  void insert(uint32_t seqId) {
    if (!seen_.insert(seqId).second) return;
    order_.push_back(seqId);
    if (order_.size() > kCapacity) {
      seen_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  std::unordered_set<uint32_t> seen_;
  std::deque<uint32_t> order_;
};

}  // namespace servicepeer
