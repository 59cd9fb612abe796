// What the peer has seen, sent and dropped; a snapshot for tests.
#pragma once

#include <cstdint>

namespace servicepeer {

struct PeerCounters {
  // Datagrams on the socket (before inbound faults / after outbound faults).
  uint64_t datagramsIn = 0;
  uint64_t datagramsOut = 0;

  // Dropped on receipt, by reason.
  uint64_t droppedNotOurs = 0;      // too short for the outer layer, or no magic
  uint64_t droppedBadCrc = 0;       // outer record with a CRC mismatch
  uint64_t droppedTruncated = 0;    // a length or field runs past the end
  uint64_t droppedWrongKey = 0;     // init for a key we do not hold, or a seal that does not open
  uint64_t droppedDuplicate = 0;    // control packet already accepted (acknowledged again)
  uint64_t droppedUnknownSession = 0;
  uint64_t droppedMalformed = 0;    // well framed but unusable (bad compressed payload, bad sizes)
  uint64_t droppedSilent = 0;       // received in silent mode

  // Sessions.
  uint64_t sessionsCreated = 0;
  uint64_t initsRepeated = 0;       // a resent init answered with the same answer
  uint64_t keyChangesSent = 0;      // cmdtype 3
  uint64_t sessionsExpired = 0;
  uint64_t sessionsClosedByClient = 0;
  uint64_t sessionsClosedByPeer = 0;  // 19, 2 or 23 sent
  uint64_t clientAddressChanges = 0;  // client 14 received, or a sealed packet from a new address
  // Session-failed notices (2) for datagrams of sessions the peer does not
  // hold, and those held back by the per-source limit.
  uint64_t unknownSessionNotices = 0;
  uint64_t unknownSessionNoticesHeldBack = 0;

  // Calls.
  uint64_t callsHandled = 0;        // 4 / 7-8 dispatched
  uint64_t oneWayHandled = 0;       // 5 / 9-10 dispatched
  uint64_t fragmentedRequests = 0;  // requests joined from fragments
  uint64_t unknownMethods = 0;
  uint64_t handlerErrors = 0;
  uint64_t responsesSent = 0;       // 6 / 23 (each fragmented reply counts once)
  uint64_t failuresSent = 0;        // 16
  uint64_t fragmentedRepliesSent = 0;
  uint64_t notificationsSent = 0;

  // Acknowledgements and resends.
  uint64_t acksSent = 0;            // cmdtype 13 packets
  uint64_t acksReceived = 0;
  uint64_t packetsAcked = 0;        // stored packets removed by a client ack
  uint64_t resends = 0;
  uint64_t unacknowledgeable = 0;   // client seqId 0xFFFFFFFF: handled, but no ack range may name it
  uint64_t sendErrors = 0;
  uint64_t packetsGivenUp = 0;      // 16 sends or 30 s without an ack

  // Data channels.
  uint64_t channelPacketsIn = 0;
  uint64_t channelPacketsOut = 0;

  // Injected faults.
  uint64_t injectedDropIn = 0, injectedDuplicateIn = 0, injectedReorderIn = 0;
  uint64_t injectedDropOut = 0, injectedDuplicateOut = 0, injectedReorderOut = 0;

  // Every drop on receipt, whatever its reason.
  uint64_t droppedTotal() const {
    return droppedNotOurs + droppedBadCrc + droppedTruncated + droppedWrongKey + droppedDuplicate +
           droppedUnknownSession + droppedMalformed + droppedSilent;
  }
};

}  // namespace servicepeer
