// A session's table of data-channel receivers (one per channel id), whether a
// tunnel packet was ever sent, and the reliable-channel manager of channels
// 33 and 34.
//
// Thread: any thread with the session's lock held, which guards every field
// but the receiver bits: those are atomic, so that a read thread can drop a
// datagram for a channel that never had a receiver before it opens it or
// takes any lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kivnet/callbacks.h"

namespace kiv {

class RelSessionMgr;

namespace udpcomm {

constexpr int kChannelCount = 256;

class DataChannels {
 public:
  DataChannels() : receivers_(kChannelCount) {}

  // `receiver` serves every channel a receiver serves.
  void setReceiver(const std::shared_ptr<KivDataChannelBase>& receiver);
  // Null when the channel has none; `channelId` in 0..255.
  const std::shared_ptr<KivDataChannelBase>& at(uint8_t channelId) const { return receivers_[channelId]; }
  void clear();
  // Lock not needed: whether the channel ever had a receiver.
  bool mayHaveReceiver(uint8_t channelId) const {
    return (everHad_[channelId / 32].load(std::memory_order_acquire) >> (channelId % 32)) & 1u;
  }

  void markActive() { active_ = true; }
  bool active() const { return active_; }
  const std::shared_ptr<RelSessionMgr>& relSessionMgr() const { return relSessionMgr_; }
  void setRelSessionMgr(std::shared_ptr<RelSessionMgr> manager) { relSessionMgr_ = std::move(manager); }

 private:
  std::vector<std::shared_ptr<KivDataChannelBase>> receivers_;  // guarded by the session's lock
  // One bit per channel that ever had a receiver; atomic, no lock.
  std::atomic<uint32_t> everHad_[kChannelCount / 32] = {};
  bool active_ = false;                          // guarded by the session's lock
  std::shared_ptr<RelSessionMgr> relSessionMgr_;  // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
