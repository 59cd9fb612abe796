// The control channel of the receive path: a control packet's header,
// command types the client does not act on, sealed packets numbered like its
// own and closes or final answers whose body is laid out as another kind (all
// dropped unanswered), the seal, packets from other addresses (a few whose
// seal opened answered each second), duplicates and packets far ahead of the
// window, the record and the acknowledgement, and the handlers of answers,
// failure answers, notifications and fragments. The key exchange's handlers are
// SessionLifecycle's; acknowledgements of sent packets go to the store.
// Threads: the read threads.
// Lock: none of its own; processPacket takes the session's lock for the
// whole packet. Callbacks are deferred until it is released.
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kivnet/held_acks.h"
#include "kivnet/packet_header.h"
#include "kivnet/rate_limit.h"
#include "kivnet/session_acks.h"
#include "kivnet/session_calls.h"
#include "kivnet/session_context.h"
#include "kivnet/session_counter_set.h"
#include "kivnet/session_lifecycle.h"
#include "kivnet/session_notices.h"

namespace kiv {
namespace udpcomm {

class SessionReceive {
 public:
  // Sealed packets from an address other than the server's handled (and so
  // answered) each second, counted once their seal opened; the rest are
  // dropped as if lost.
  static constexpr uint32_t kForeignAnswersPerSecond = 10;

  SessionReceive(SessionContext& context, SessionLifecycle& lifecycle, SessionCalls& calls, SessionAcks& acks,
                 SessionNotices& notices, SessionCounterSet& counters)
      : context_(context),
        lifecycle_(lifecycle),
        calls_(calls),
        acks_(acks),
        heldAcks_(context, acks),
        notices_(notices),
        counters_(counters) {}

  // A control packet without its channel byte.
  void processPacket(const uint8_t* packet, size_t length, const SOCKADDR_IN& source, SOCKET socket);

 private:
  // Duplicates and packets too far ahead; false when the packet is dropped (lock held).
  bool admitted(const UdpPacketHeader& header, uint64_t liveSessionId, SOCKET socket);
  void dispatch(const UdpPacketHeader& header, const std::string& fields, const uint8_t* body, size_t bodyLength,
                SOCKET socket);
  void processRpcRsp(const UdpPacketHeader& header, const std::string& fields);
  void processRpcFailRsp(const std::string& fields);
  void processRpcNtf(const UdpPacketHeader& header, const std::string& fields);
  void processSessionFragData(const UdpPacketHeader& header, const std::string& fields);
  // The server saw the client at a new address: the session answers once a second at most.
  void processSessionNatIpChanged(const UdpPacketHeader& header);

  SessionContext& context_;
  SessionLifecycle& lifecycle_;
  SessionCalls& calls_;
  SessionAcks& acks_;
  HeldAcks heldAcks_;  // what the read thread holds back, flushed as the packet is done
  SessionNotices& notices_;
  SessionCounterSet& counters_;
  uint64_t lastAddressChange_ = 0;  // guarded by the session's lock; seconds
  RateLimit foreignAnswers_{kForeignAnswersPerSecond, 1000};  // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
