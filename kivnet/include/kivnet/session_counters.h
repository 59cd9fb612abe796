// What a session dropped on receipt, by reason: input that is not ours never
// stops a session, but it is counted so that it can be seen.
#pragma once

#include <cstdint>

namespace kiv {
namespace udpcomm {

struct SessionCounters {
  uint64_t datagramsIn = 0;
  uint64_t droppedNotOurs = 0;        // no valid outer record
  uint64_t droppedTruncated = 0;      // too short for what it claims to be
  uint64_t droppedWrongKey = 0;       // a seal that does not open with the session key
  uint64_t droppedDuplicate = 0;      // a control packet already handled (acknowledged again)
  uint64_t droppedForeignSource = 0;  // an unsealed control packet from another address
  uint64_t droppedMalformed = 0;      // well framed, but its body cannot be read
  uint64_t droppedNoChannel = 0;      // a data channel nobody receives
  uint64_t droppedChannelData = 0;    // data-channel input with nowhere to go (not connected, no manager, refused)
  uint64_t foreignSourceSeen = 0;     // sealed packets from another address (handled)
  uint64_t reassemblyDiscarded = 0;   // incomplete fragmented messages given up
  uint64_t droppedFarAhead = 0;       // a control packet numbered too far past the received window
  uint64_t droppedAfterEnd = 0;       // a sealed packet after the session ended (its key is gone)
  uint64_t droppedOwnNumber = 0;      // numbered like a packet this client sent: its own, sent back
  uint64_t droppedUnhandled = 0;      // a command type this client does not act on
  uint64_t droppedForeignBudget = 0;  // a sealed packet from another address beyond the answers allowed
  uint64_t droppedWrongShape = 0;     // a sealed body laid out as another command's: a copy, unanswered
  uint64_t sealedIn = 0;              // control packets from the server whose seal opened

  uint64_t droppedTotal() const {
    return droppedNotOurs + droppedTruncated + droppedWrongKey + droppedDuplicate + droppedForeignSource +
           droppedMalformed + droppedNoChannel + droppedChannelData + droppedFarAhead + droppedAfterEnd +
           droppedOwnNumber + droppedUnhandled + droppedForeignBudget + droppedWrongShape;
  }
};

}  // namespace udpcomm
}  // namespace kiv
