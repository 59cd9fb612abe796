// A session's calls and the control packets it keeps until they are
// acknowledged: calls with their time-outs and their split into fragments,
// the out-packet store, answers taken from the call table, and the resend
// pass that sends again what stays unacknowledged.
// Threads: callers (asyncSendRpc, sendRpc), the read threads (answers,
// acknowledgements, control packets of handlers), the resend thread (the
// pass, time-outs).
// Lock: none of its own; guarded by the session's lock, which each public
// operation takes (recursively when held). Callbacks are deferred until the
// lock is released (SessionMutex::defer).
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/call_table.h"
#include "kivnet/callbacks.h"
#include "kivnet/out_packet_store.h"
#include "kivnet/packet_header.h"
#include "kivnet/session_context.h"

namespace kiv {
namespace udpcomm {

// The most bytes of a call body one packet carries.
constexpr size_t kFragmentSize = 1300;

class SessionCalls {
 public:
  explicit SessionCalls(SessionContext& context);

  // The reqId, or 0 when the session is not connected (the callback then has
  // failed with -1, "not connected").
  uint32_t asyncSendRpc(const std::string& method, const std::string& param, int timeoutMs,
                        std::shared_ptr<RpcCallback> callback);
  // The response, or KivException with the failure's code.
  std::string sendRpc(const std::string& method, const std::string& param, int timeoutMs);

  void checkCallTimeouts();
  // One resend pass at `now`; a session connected since `establishedSec`
  // that gives up a packet of its connection is dead and ends.
  void reSendOutPacktes(uint64_t now, int budget, uint64_t establishedSec);

  // A control packet sealed under the session key, stored and sent; its seqId (lock held).
  uint32_t saveSealedControl(uint8_t cmdType, const std::string& fields);
  // The init packet, stored and sent like any control packet (lock held).
  void saveInit(uint32_t seqId, std::string packet);
  // An answer to reqId came: its packets leave the store, and its callback,
  // if any, is handed over. The answer's time is no sample of the round trip:
  // it holds the server's work (lock held).
  std::shared_ptr<RpcCallback> answered(uint32_t reqId);
  // Every waiting call fails with -1 and `reason` once the lock is released (lock held).
  void failAll(const char* reason);
  void fail(std::vector<std::shared_ptr<RpcCallback>> callbacks, const char* reason);

  OutPacketStore& store() { return store_; }
  const OutPacketStore& store() const { return store_; }
  CallTable& table() { return calls_; }
  const CallTable& table() const { return calls_; }

 private:
  void buildSendRequest(const UdpPacketHeader& header, const std::string& body);
  void save(uint32_t seqId, std::string packet);

  SessionContext& context_;
  OutPacketStore store_;  // guarded by the session's lock
  CallTable calls_;       // guarded by the session's lock
};

}  // namespace udpcomm
}  // namespace kiv
