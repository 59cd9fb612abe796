// A session's key exchange and every way it ends: the init packet and its
// answer, the server's key change, session-failed notices, the server's
// close, the client's close, time-outs and destroy's share of the state.
// Threads: the owner's thread (start, close), the read threads (answers and
// notices), the resend thread and the send paths (the session is over).
// Lock: none of its own; guarded by the session's lock, which the public
// operations take (recursively when held). Callbacks are deferred until the
// lock is released (SessionMutex::defer).
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "kivnet/key_exchange.h"
#include "kivnet/packet_header.h"
#include "kivnet/session_acks.h"
#include "kivnet/session_calls.h"
#include "kivnet/session_context.h"
#include "kivnet/session_notices.h"

namespace kiv {
namespace udpcomm {

constexpr int kSessionStartTimeoutMs = 5000;
// The round-trip estimate the init answer may set at most.
constexpr uint64_t kRttCapMs = 600;

class SessionLifecycle {
 public:
  SessionLifecycle(SessionContext& context, SessionCalls& calls, SessionAcks& acks, SessionNotices& notices)
      : context_(context), calls_(calls), acks_(acks), notices_(notices) {}

  // Key exchange, waiting up to kSessionStartTimeoutMs for the answer.
  bool start(SessionNotices::OwnerQueue* ownerQueue);
  void asyncStartSession();
  void closeSession();
  // What destroy ends of the conversation: calls, the start, the owner, the keys (lock held).
  void destroyed();

  // Handlers of the receive path (lock held).
  void sessionInitRsp(const UdpPacketHeader& header, const std::string& fields, SOCKET socket);
  void processServerEccPubkeyChange(const UdpPacketHeader& header, const uint8_t* body, size_t length);
  // Whether a key-change answer with this header names the init in flight:
  // only such an answer is acknowledged (it is not sealed, so anything sent
  // back at the client could otherwise draw an answer).
  bool answersInitInFlight(const UdpPacketHeader& header) const;
  void processSessionFailNotice(const UdpPacketHeader& header, const uint8_t* body, size_t length,
                                uint64_t sealedIn);
  void processSessionFail(const UdpPacketHeader& header);
  void processSessionClose(const UdpPacketHeader& header);
  void processSessionTimeouted();

  // The session is over: wipes its keys now (SessionKeys::wipe), or, while a
  // received packet is being handled, once its acknowledgement and the ones
  // held before it are out (lock held).
  void wipeKeys();
  void retireKeys();

  uint64_t establishedSec() const { return establishedTime_; }

 private:
  void startFailed();

  SessionContext& context_;
  SessionCalls& calls_;
  SessionAcks& acks_;
  SessionNotices& notices_;
  KeyExchange exchange_;          // guarded by the session's lock
  bool timedOut_ = false;         // guarded by the session's lock
  uint64_t establishedTime_ = 0;  // guarded by the session's lock; s
};

}  // namespace udpcomm
}  // namespace kiv
