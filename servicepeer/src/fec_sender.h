// The sending end of an error-corrected data channel: every message goes out
// at once as a data shard of the open group; once the group holds k data
// shards, its m Reed-Solomon parity shards follow, so that the receiver can
// rebuild any m lost shards of the group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/reed_solomon.h"

namespace servicepeer {

class FecSender {
 public:
  // The type of a parity shard (the receiver takes any type other than data
  // and loss report for parity).
  static constexpr uint16_t kTypeParity = 242;
  // The longest message a data shard can frame (its length field has 16 bits
  // and the data length takes 2 of them).
  static constexpr size_t kMaxMessage = 0xFFFF - 2;

  FecSender() = default;

  // The group size from the next group on; m may be 0 (no parity).
  void setGroupSize(uint8_t dataShards, uint8_t parityShards);
  // Appends the packets to send for one message: its data shard and, when
  // that fills the group, the group's parity shards. False (nothing appended)
  // for a message longer than kMaxMessage.
  bool send(const std::string& message, std::vector<std::string>& out);
  // Completes the open group: empty data shards (which deliver nothing) fill
  // it and its parity follows. Nothing when no group is open.
  void flush(std::vector<std::string>& out);

  bool groupOpen() const { return !payloads_.empty(); }
  uint16_t groupId() const { return group_; }
  uint8_t dataShards() const { return nextK_; }
  uint8_t parityShards() const { return nextM_; }

 private:
  void addShard(std::string payload, std::vector<std::string>& out);
  void finishGroup(std::vector<std::string>& out);
  std::string packet(uint16_t index, uint16_t type, const std::string& payload);

  uint32_t seq_ = 0;
  uint16_t group_ = 0;
  // The open group's size, fixed when its first shard goes out.
  uint8_t k_ = 7;
  uint8_t m_ = 3;
  uint8_t nextK_ = 7;
  uint8_t nextM_ = 3;
  std::vector<std::string> payloads_;
  size_t longest_ = 0;
  std::unique_ptr<kiv::RsCodec> codec_;
};

}  // namespace servicepeer
