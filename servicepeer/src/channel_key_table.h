// The sessions' data-channel keys by session id, for the inbound lane's
// workers, which open packets without the engine's lock. The engine adds and
// removes entries; workers look them up. Its own lock, a leaf.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "channel_keys.h"

namespace servicepeer {

class ChannelKeyTable {
 public:
  void add(uint64_t sessionId, std::shared_ptr<ChannelKeys> keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_[sessionId] = std::move(keys);
  }
  void remove(uint64_t sessionId) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.erase(sessionId);
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.clear();
  }
  std::shared_ptr<ChannelKeys> find(uint64_t sessionId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = keys_.find(sessionId);
    return it == keys_.end() ? nullptr : it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<ChannelKeys>> keys_;  // guarded by mutex_
};

}  // namespace servicepeer
