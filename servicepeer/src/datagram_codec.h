// The outer layer as the peer sees it: opening a datagram tells why it was
// refused, so that each reason has its own counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace servicepeer {

enum class OuterResult {
  Ok,
  NotOurs,    // too short or no magic: not a datagram of this protocol
  BadCrc,     // our magic, but the data does not match its CRC
  Truncated,  // a length runs past the record, or the data is too short
};

// Deciphers the datagram in place; on Ok, [offset, offset + length) of it
// holds the channel byte and the channel payload. Makes no allocation.
OuterResult openDatagramInPlace(std::string& datagram, size_t& offset, size_t& length);

// The datagram that carries a control packet on channel 0.
std::string controlDatagram(const std::string& packet);

}  // namespace servicepeer
