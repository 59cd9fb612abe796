// One packet of an error-correcting channel: a 14-byte little-endian header
// (sender's counter, group, shard index, k, m, type, payload length) and
// its payload.
//
// Thread: a value; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace btp {

struct FecPacket {
  static constexpr size_t kHeaderSize = 14;
  static constexpr uint16_t kTypeData = 241;
  static constexpr uint16_t kTypeLossReport = 243;

  uint32_t seq = 0;
  uint16_t group = 0;
  uint16_t index = 0;
  uint8_t dataShards = 0;
  uint8_t parityShards = 0;
  uint16_t type = 0;
  uint16_t length = 0;
  std::string payload;

  // False when fewer than 14 bytes are given; reads the header only.
  bool readHeader(const uint8_t* bytes, size_t size);
  // Returns the position after the header.
  uint8_t* writeHeader(uint8_t* destination) const;
  // Header (with `length` taken from the payload) and payload.
  std::string encode() const;
};

}  // namespace btp
