// The incoming groups of an error-correcting channel: data shards are
// delivered as they arrive; once any k shards of a group are in, its missing
// data shards are rebuilt and delivered and the group is done. Quiet groups
// expire; incomplete groups together hold at most 8 MiB of payload.
//
// Thread: none of its own; it belongs to one FecAdaptiveConnection and is
// called under its owner's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/fec_group.h"
#include "kivnet/callback_log.h"
#include "kivnet/fec_packet.h"

namespace btp {

class FecGroupTable {
 public:
  static constexpr uint32_t kGroupQuietMs = 5000;
  static constexpr size_t kHeldBytesLimit = 8u << 20;

  // `log` is the owner's callback, read at each line.
  explicit FecGroupTable(const kiv::CallbackLog& log) : log_(log) {}

  // Drops the groups that had no shard for more than 5 s.
  void expire(uint32_t nowMs);
  // A shard (data or parity) of a group: data for the channel's receiver go
  // to `delivered`, rebuilt data after the shard's own.
  void input(const std::shared_ptr<FecPacket>& packet, uint32_t nowMs, std::vector<std::string>& delivered);

  size_t groupCount() const { return groups_.size(); }
  size_t heldBytes() const { return heldBytes_; }
  uint64_t rebuiltCount() const { return rebuiltCount_; }

 private:
  bool acceptable(const FecPacket& packet) const;
  void finish(FecGroup& group);
  void rebuild(FecGroup& group, std::vector<std::string>& rebuilt);
  void deliver(const std::string& payload, std::vector<std::string>& delivered, bool rebuilt);

  const kiv::CallbackLog& log_;
  std::map<uint16_t, FecGroup> groups_;
  size_t heldBytes_ = 0;
  uint64_t rebuiltCount_ = 0;
};

}  // namespace btp
