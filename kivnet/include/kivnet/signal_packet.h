// What the stream manager hands to the application for a stream: a
// big-endian 14-byte header (the stream's address and a type) and up to
// 1400 data bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kivnet/rel_connection.h"

namespace kiv {

struct SignalPacket {
  static constexpr size_t kHeaderSize = 14;
  static constexpr uint16_t kTypeData = 241;
  static constexpr uint16_t kTypeClose = 243;

  RelStreamAddress address;
  uint16_t type = 0;
  std::string data;

  std::string encode() const;
};

}  // namespace kiv
