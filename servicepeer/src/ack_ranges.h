// Acknowledgement ranges of the seqIds received in one batch.
#pragma once

#include <cstdint>
#include <vector>

#include "kivnet/control_bodies.h"

namespace servicepeer {

// Sorted, merged inclusive ranges, split into groups that fit one packet.
// 0xFFFFFFFF is never named: the client stops reading an ack packet at a
// range that holds it, and 0 is no seqId.
std::vector<std::vector<kiv::udpcomm::AckRange>> ackRangePackets(std::vector<uint32_t> seqIds);

}  // namespace servicepeer
