/*
 * Copies the live counters into a plain struct for reading. Each one is loaded separately and no
 * lock is taken here, so a datagram arriving midway can show up in a drop counter but not in
 * datagramsIn, which was read first.
 */
#include "kivnet/session_counter_set.h"

namespace kiv {
namespace udpcomm {

// A counter added to the set needs its own line here to reach the snapshot.
SessionCounters SessionCounterSet::snapshot() const {
  SessionCounters c;
  c.datagramsIn = datagramsIn.load();
  c.droppedNotOurs = droppedNotOurs.load();
  c.droppedTruncated = droppedTruncated.load();
  c.droppedWrongKey = droppedWrongKey.load();
  c.droppedDuplicate = droppedDuplicate.load();
  c.droppedForeignSource = droppedForeignSource.load();
  c.droppedMalformed = droppedMalformed.load();
  c.droppedNoChannel = droppedNoChannel.load();
  c.droppedChannelData = droppedChannelData.load();
  c.foreignSourceSeen = foreignSourceSeen.load();
  c.droppedFarAhead = droppedFarAhead.load();
  c.droppedAfterEnd = droppedAfterEnd.load();
  c.droppedOwnNumber = droppedOwnNumber.load();
  c.droppedUnhandled = droppedUnhandled.load();
  c.droppedForeignBudget = droppedForeignBudget.load();
  c.droppedWrongShape = droppedWrongShape.load();
  c.sealedIn = sealedIn.load();
  return c;
}

}  // namespace udpcomm
}  // namespace kiv
