// The live counts behind SessionCounters: atomics that the read threads and
// the send paths bump without any lock, read together by a snapshot.
// Threads: any. Lock: none (each count is atomic on its own).
#pragma once

#include <atomic>
#include <cstdint>

#include "kivnet/session_counters.h"

namespace kiv {
namespace udpcomm {

struct SessionCounterSet {
  std::atomic<uint64_t> datagramsIn{0}, droppedNotOurs{0}, droppedTruncated{0}, droppedWrongKey{0},
      droppedDuplicate{0}, droppedForeignSource{0}, droppedMalformed{0}, droppedNoChannel{0}, droppedChannelData{0},
      foreignSourceSeen{0}, droppedFarAhead{0}, droppedAfterEnd{0}, droppedOwnNumber{0}, droppedUnhandled{0}, droppedForeignBudget{0},
      droppedWrongShape{0},
      sealedIn{0};

  // Every count but reassemblyDiscarded, which the call table keeps.
  SessionCounters snapshot() const;
};

}  // namespace udpcomm
}  // namespace kiv
