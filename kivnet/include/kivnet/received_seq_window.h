// Which control packets of the server a session has already handled: the
// highest seqId seen and a bitmap of the ones below it. A packet older than
// the window counts as handled, so that an old packet replayed late cannot
// be handled a second time.
#pragma once

#include <cstdint>
#include <vector>

namespace kiv {
namespace udpcomm {

class ReceivedSeqWindow {
 public:
  static constexpr uint32_t kDefaultSpan = 1u << 17;

  explicit ReceivedSeqWindow(uint32_t span = kDefaultSpan);

  bool contains(uint32_t seqId) const;
  void insert(uint32_t seqId);
  void clear();
  bool empty() const { return !any_; }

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
