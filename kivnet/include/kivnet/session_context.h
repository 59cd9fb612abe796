// What the control-side parts of one session (SessionCalls, SessionAcks,
// SessionNotices, SessionLifecycle, SessionReceive) share: the values of the
// conversation they all read or move, the session's clock, and the ways back
// into the session that more than one of them needs. UdpClientSession builds
// it before its parts and it outlives them.
// Threads: any thread that holds the session's lock (SessionMutex).
// Lock: none of its own. What it refers to and seq/connTag are guarded by the
// session's lock; the clock and the hooks are fixed at construction.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kivnet/seq_counter.h"
#include "kivnet/session_identity.h"
#include "kivnet/session_keys.h"
#include "kivnet/session_log.h"
#include "kivnet/session_mutex.h"
#include "kivnet/session_timing.h"
#include "kivnet/socket_set.h"

namespace kiv {
namespace udpcomm {

struct SessionContext {
  using Clock = std::function<uint64_t()>;
  // Control packets on channel 0, in order, together where the system allows.
  using Send = std::function<bool(const std::string* const* packets, size_t count, bool endSessionOnError)>;

  SessionLog& log;
  SessionMutex& mutex;
  SessionIdentity& identity;  // fixed but for appName
  SessionKeys& keys;
  SessionTiming& timing;
  SocketSet& sockets;
  uint64_t& sessionId;   // 0 while there is no session
  const bool& destroyed;
  SeqIdCounter seq;      // guarded by mutex
  std::string connTag;   // guarded by mutex; the connection a stored packet belongs to
  Clock clock;           // fixed; milliseconds that only move forward
  // Ways back into the session (lock held or not: each takes it).
  Send send;                                            // control packets
  std::function<void()> endSession;                     // the session is over
  std::function<void(uint8_t, bool)> resetNet;          // network type, reopen

  uint64_t nowMs() const { return clock(); }
  std::string serverHostPort() const { return identity.host + ":" + std::to_string(identity.port); }
};

}  // namespace udpcomm
}  // namespace kiv
