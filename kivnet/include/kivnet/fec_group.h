// One group of an error-correcting channel: its k and m, whether it is done,
// when its latest shard came, its longest payload and the shards held.
//
// Thread: a value; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "kivnet/fec_packet.h"

namespace btp {

struct FecGroup {
  uint8_t dataShards = 0;
  uint8_t parityShards = 0;
  bool done = false;
  uint32_t time = 0;
  uint16_t longest = 0;
  std::map<uint16_t, std::shared_ptr<FecPacket>> shards;

  // The payload bytes of the shards held.
  size_t payloadBytes() const;
};

}  // namespace btp
