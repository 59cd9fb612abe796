// The outer layer as the peer sees it: opening a datagram tells why it was
// refused, so that each reason has its own counter.
#pragma once

#include <cstdint>
#include <string>

namespace servicepeer {

enum class OuterResult {
  Ok,
  NotOurs,    // too short or no magic: not a datagram of this protocol
  BadCrc,     // our magic, but the data does not match its CRC
  Truncated,  // a length runs past the record, or the data is too short
};

// On Ok, `data` holds the channel byte and the channel payload; otherwise
// what it holds is of no use.
OuterResult openDatagram(const std::string& datagram, std::string& data);

// The datagram that carries a control packet on channel 0.
std::string controlDatagram(const std::string& packet);

}  // namespace servicepeer
