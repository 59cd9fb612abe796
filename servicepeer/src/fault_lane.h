// Seeded drop, duplication and reordering of the datagrams of one direction.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "servicepeer/fault_config.h"

namespace servicepeer {

struct Datagram {
  std::string bytes;
  sockaddr_in address{};  // source (inbound) or destination (outbound)
};

struct LaneCounters {
  uint64_t dropped = 0;
  uint64_t duplicated = 0;
  uint64_t reordered = 0;
};

class FaultLane {
 public:
  // `salt` keeps the two directions' draws apart under one seed.
  void configure(const DirectionFaults& faults, uint64_t seed, uint64_t salt, uint32_t holdMs);

  // Appends what leaves the lane now (nothing, the datagram, or it twice,
  // followed by any datagrams it overtook).
  void pass(Datagram datagram, uint64_t nowMs, std::vector<Datagram>& out);
  // Releases held datagrams whose hold time is over.
  void releaseDue(uint64_t nowMs, std::vector<Datagram>& out);
  // When the next held datagram is due; UINT64_MAX when none is held.
  uint64_t nextDueMs() const;
  void clear() { held_.clear(); }

  const LaneCounters& counters() const { return counters_; }
  void resetCounters() { counters_ = LaneCounters(); }

 private:
  bool draw(double fraction);

  struct Held {
    Datagram datagram;
    uint64_t dueMs;
  };
  DirectionFaults faults_;
  uint32_t holdMs_ = 20;
  std::mt19937_64 rng_;
  std::deque<Held> held_;
  LaneCounters counters_;
};

}  // namespace servicepeer
