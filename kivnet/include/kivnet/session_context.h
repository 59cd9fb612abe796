// What the control-side parts of one session (SessionCalls, SessionAcks,
// SessionNotices, SessionLifecycle, SessionReceive) share: the values of the
// conversation they all read or move, the session's clock, the send of
// control packets, and the ways back into the session that more than one of
// them needs. UdpClientSession builds it before its parts and it outlives them.
// Threads: any thread that holds the session's lock (SessionMutex); send takes it.
// Lock: none of its own. What it refers to and seq/connTag are guarded by the
// session's lock; the clock and the hooks are fixed at construction.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kivnet/address_look_pace.h"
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
  std::function<void()> endSession;                     // the session is over
  std::function<void(uint8_t, bool)> resetNet;          // network type, reopen
  std::function<void()> followLocalAddress;             // UdpClientSession::followLocalAddress
  bool followDeferred = false;  // guarded by mutex; a look at the local address awaits the unlock
  AddressLookPace lookPace;     // guarded by mutex; the looks asked by sends, on GetTickCount64

  uint64_t nowMs() const { return clock(); }
  // Control packets on channel 0 under the outer layer, in order; equal ones
  // leave as one segmented send. False when there is no socket (the session
  // then looks for its local address again, followLocalAddressSoon) or a send
  // failed, which is handled as sendFailed says when asked.
  bool send(const std::string* const* packets, size_t count, bool endSessionOnError);
  // A send failed with `wsaError` (lock held). A datagram lost while the network is away
  // (SocketSet::datagramLost), or on a socket whose address the computer no longer has, only
  // loses the datagram: the session looks again where it should send from
  // (followLocalAddressSoon). Any other failure ends the session.
  void sendFailed(int wsaError);
  // followLocalAddress once the lock is released (the caller may sit deep inside one that holds
  // it, and a new socket's reader takes the resend manager's lock); one at a time, as often as
  // lookPace lets (lock held).
  void followLocalAddressSoon();
  std::string serverHostPort() const { return identity.host + ":" + std::to_string(identity.port); }
};

}  // namespace udpcomm
}  // namespace kiv
