// A session's state at one moment, for its owners' watch and for tests: the
// values they read together under one hold of the session's lock.
// Thread: any; a plain value, copied out by UdpClientSession::snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/session_counters.h"
#include "kivnet/session_fail_notices.h"

namespace kiv {

class RelSessionMgr;

namespace udpcomm {

struct SessionSnapshot {
  uint64_t sessionId = 0;  // 0 while there is no session
  std::string serverKey;   // the server's public key, as a key change left it
  uint64_t rttEstimate = 0;
  size_t storedPackets = 0;      // control packets waiting for an acknowledgement
  size_t pendingCalls = 0;       // calls waiting for an answer
  size_t reassemblyEntries = 0;  // fragmented messages not yet complete
  bool dataChannelActive = false;  // a tunnel packet was sent while connected
  std::shared_ptr<RelSessionMgr> relSessionMgr;  // channels 33 and 34; empty when none
  SessionCounters counters;
  FailNoticeStats failNotices;  // the checks of session-failed notices, where they are counted

  bool connected() const { return sessionId != 0; }
};

}  // namespace udpcomm
}  // namespace kiv
