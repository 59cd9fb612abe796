// Seeded fault injection on the peer's datagrams, per direction.
#pragma once

#include <cstdint>

namespace servicepeer {

struct DirectionFaults {
  // Fractions in [0, 1], drawn independently per datagram from the seed.
  double drop = 0;
  double duplicate = 0;
  // A reordered datagram is held back until the next datagram of the same
  // direction has passed (or reorderHoldMs has elapsed).
  double reorder = 0;
};

struct FaultConfig {
  DirectionFaults inbound;   // client to peer
  DirectionFaults outbound;  // peer to client
  uint64_t seed = 1;
  uint32_t reorderHoldMs = 20;
  // Receives everything, answers nothing (no init answer, no ack, no reply,
  // no resend).
  bool silent = false;
  // Answers calls and inits but never sends an acknowledgement.
  bool noAck = false;
};

}  // namespace servicepeer
