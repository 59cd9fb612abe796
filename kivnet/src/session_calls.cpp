// Calls: the asynchronous and the blocking form, their split into
// fragments, their time-outs, and the resend pass that drives them.
#include "kivnet/session_calls.h"

#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_bodies.h"
#include "kivnet/control_seal.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/session_callback.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/wait_object.h"
#include "kivnet/wipe_string.h"

namespace kiv {
namespace udpcomm {

namespace {

// A connection older than this that gives up a packet is dead.
constexpr uint64_t kDeadAfterEstablishedSec = 10;

// Below 1 means the default of 5000 ms, and 1 to 999 is raised to 1000. So 0 gives 5000, 1 gives
// 1000 and 7000 stays.
int normalisedTimeout(int timeoutMs) {
  if (timeoutMs < 1) return 5000;
  if (timeoutMs < 1000) return 1000;
  return timeoutMs;
}

}  // namespace

// The store sends through the context, which is held by reference both here and in the lambda, so
// the context must outlive this object.
SessionCalls::SessionCalls(SessionContext& context)
    : context_(context),
      store_(
          [&context](const std::string* const* packets, size_t count, bool endSessionOnError) {
            return context.send(packets, count, endSessionOnError);
          },
          context.log) {}

// Registers the call and saves its packets under one hold of the session lock, then returns the
// request id. Without a session it returns 0, and the callback, if there is one, hears of the
// failure through fail().
uint32_t SessionCalls::asyncSendRpc(const std::string& method, const std::string& param, int timeoutMs,
                                    std::shared_ptr<RpcCallback> callback) {
  std::string body = buildCallBody(method, param);
  WipeOnExit wipeBody(body);  // a proxy call's body holds the user's token
  SessionLock lock(context_.mutex);
  if (context_.sessionId == 0) {
    context_.log.log("asyncSendRpc failed,sessionid==0,method=%s", method.c_str());
    fail({callback}, "not connected");
    return 0;
  }
  uint64_t now = context_.nowMs();
  uint64_t deadline = now + uint64_t(normalisedTimeout(timeoutMs));
  uint32_t reqId = context_.seq.next();
  if (callback) {
    auto node = std::make_shared<RpcMsgCallNode>();
    node->callback = std::move(callback);
    node->reqId = reqId;
    node->deadline = deadline;
    calls_.add(std::move(node));
  }
  UdpPacketHeader header;
  header.seqId = reqId;
  header.netType = 6;
  // Only a call registered above can take an answer, so a request sent without a callback goes out
  // as one-way. The registration must therefore come before this test.
  header.cmdType = calls_.contains(reqId) ? cmdtype::kRequest : cmdtype::kOneWay;
  header.sessionId = context_.sessionId;
  context_.log.log("asyncSendRpc,method=%s,reqId=%u,cmdtype=%d,datasize=%zu\n", method.c_str(), reqId,
                   header.cmdType, body.size());
  buildSendRequest(header, body);
  return reqId;
}

// Blocking form of asyncSendRpc: the callback signals a wait object, and any code but 0 becomes a
// KivException. A failure reported through fail() arrives here as code -1.
std::string SessionCalls::sendRpc(const std::string& method, const std::string& param, int timeoutMs) {
  auto wait = std::make_shared<WaitObject>();
  auto callback = std::make_shared<DefaultSyncRpcCallback>(wait);
  asyncSendRpc(method, param, timeoutMs, callback);
  int code;
  // The outcome may already be in by now, and then there is nothing to wait for.
  if (!wait->signalled()) {
    DWORD waited = wait->wait(DWORD(timeoutMs < 0 ? 0 : timeoutMs));
    // A wait that ends without the signal supplies its own result as the code, so running out of
    // time throws with WAIT_TIMEOUT (258).
    code = waited == WAIT_OBJECT_0 ? callback->code() : int(waited);
  } else {
    code = callback->code();
  }
  if (code == 0) return callback->takeResponse();
  context_.log.log("sendRpc timeouted or failed, method=%s throw Exception", method.c_str());
  throw KivException("", code);
}

// Seals the whole request before any of it is saved, then hands all records to the store at once
// under the one reqId, by which answered() later erases them.
void SessionCalls::buildSendRequest(const UdpPacketHeader& header, const std::string& body) {
  // The last fragment is always shorter than kFragmentSize and may be empty. If the size were
  // 1000, a body of 2500 would make 3 fragments (1000, 1000, 500), and a body of exactly 1000
  // would make 2, the second with 0 bytes.
  const size_t count = body.size() / kFragmentSize + 1;
  const uint32_t reqId = header.seqId;
  std::vector<SUdpOutMsgData> records;
  records.reserve(count);
  {
    // The cached cipher is held only while sealing: the sends below may end
    // the session, which wipes its key from the caches.
    ThreadCipher cipher = threadCipherFor(context_.keys.sessionKey());
    uint64_t now = context_.nowMs();
    auto record = [&](uint32_t seqId, std::string packet, bool fragment) {
      return OutPacketStore::makeRecord(context_.sessionId, context_.connTag, seqId, reqId, std::move(packet),
                                        fragment, now);
    };
    if (count == 1) {
      // The numbering matches a multi-fragment request: one seqId is taken and unused.
      context_.seq.next();
      std::string fields = writePayloadFields(PayloadFields{reqId, 0, body}, false);
      WipeOnExit wipeFields(fields);
      records.push_back(record(reqId, sealedControlPacket(cipher, header, fields), false));
    } else {
      bool answered = header.cmdType == cmdtype::kRequest;
      uint32_t firstSeqId = 0;
      for (size_t i = 1; i <= count; ++i) {
        bool last = i == count;
        UdpPacketHeader fragment = header;
        // Each fragment gets a seqId of its own, while the reqId and the first fragment's seqId
        // are repeated in all of them. With reqId 40 and fragments numbered 41, 42 and 43, each
        // one carries 40 and 41 in its fields.
        fragment.seqId = context_.seq.next();
        if (i == 1) firstSeqId = fragment.seqId;
        fragment.cmdType = answered ? (last ? cmdtype::kRequestLastFragment : cmdtype::kRequestFragment)
                                    : (last ? cmdtype::kOneWayLastFragment : cmdtype::kOneWayFragment);
        size_t offset = kFragmentSize * (i - 1);
        size_t n = body.size() - offset < kFragmentSize ? body.size() - offset : kFragmentSize;
        std::string fields = writePayloadFields(PayloadFields{reqId, firstSeqId, body.substr(offset, n)}, last);
        WipeOnExit wipeFields(fields);
        records.push_back(record(fragment.seqId, sealedControlPacket(cipher, fragment, fields), true));
      }
    }
  }
  context_.log.log("buildSendRequest,sessionId=%llu,this=%llu,cmdtype=%d,reqId=%u\n",
                   (unsigned long long)context_.sessionId, (unsigned long long)reinterpret_cast<uintptr_t>(this),
                   header.cmdType, reqId);
  store_.saveArray(reqId, records, context_.nowMs(), context_.timing, context_.sessionId);
}

// The callbacks are deferred through the session mutex instead of being called here, where a
// caller may hold the lock. Null entries are skipped, since a call may have been made without a
// callback.
void SessionCalls::fail(std::vector<std::shared_ptr<RpcCallback>> callbacks, const char* reason) {
  std::string text(reason);
  for (auto& callback : callbacks) {
    if (callback) context_.mutex.defer([callback, text] { callback->onFailure(-1, text); });
  }
}

// Takes no session lock itself, unlike checkCallTimeouts.
void SessionCalls::failAll(const char* reason) { fail(calls_.takeAll(), reason); }

// An expired call leaves the table before its callback runs, so for a reply that comes later
// answered() returns null.
void SessionCalls::checkCallTimeouts() {
  SessionLock lock(context_.mutex);
  fail(calls_.takeExpired(context_.nowMs()), "call timeout");
}

// One resend pass. Time-outs are checked first and under their own lock, so calls still expire
// when the session is destroyed or has no socket and the pass returns early.
void SessionCalls::reSendOutPacktes(uint64_t now, int budget, uint64_t establishedSec) {
  checkCallTimeouts();
  SessionLock lock(context_.mutex);
  if (context_.destroyed) return;
  calls_.fragments().expire(now);
  // No local address leads to the server: the packets wait, neither sent nor counted as lost,
  // until a socket is back (the session looks for one again).
  if (context_.sockets.empty()) {
    context_.followLocalAddressSoon();
    return;
  }
  SessionTiming& timing = context_.timing;
  OutPacketStore::ResendRound round;
  round.now = now;
  round.budget = budget;
  round.connected = context_.sessionId != 0;
  round.connTag = context_.connTag;
  // Whole seconds are compared, and strictly: for a connection established at second 100, a time
  // of 110999 ms is still too early (110 > 110 fails) and 111000 ms is enough.
  round.mayDeclareDead =
      timing.networkType() != kNetworkTypeNeverDead && now / 1000 > establishedSec + kDeadAfterEstablishedSec;
  round.host = context_.identity.host;
  round.port = int(context_.identity.port);
  // The store only reports that the session is over; ending it happens here, still under the lock.
  if (store_.resend(round, timing)) context_.endSession();
}

// A single packet is its own request: its seqId also serves as reqId, so answered() with that
// number removes it from the store.
void SessionCalls::save(uint32_t seqId, std::string packet) {
  uint64_t now = context_.nowMs();
  store_.save(
      OutPacketStore::makeRecord(context_.sessionId, context_.connTag, seqId, seqId, std::move(packet), false, now),
      now, context_.timing);
}

// The packet arrives finished; nothing is sealed here.
void SessionCalls::saveInit(uint32_t seqId, std::string packet) { save(seqId, std::move(packet)); }

// Draws a new seqId, seals the fields under the current session key and saves the packet for
// resending. The returned seqId is the number to give answered() once the reply is in.
uint32_t SessionCalls::saveSealedControl(uint8_t cmdType, const std::string& fields) {
  uint32_t seqId = context_.seq.next();
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = headerNetTypeFor(cmdType, context_.timing.networkType());
  header.cmdType = cmdType;
  header.sessionId = context_.sessionId;
  save(seqId, sealedControlPacket(threadCipherFor(context_.keys.sessionKey()), header, fields));
  return seqId;
}

// The saved packets are erased first, even when no call is waiting, so a control packet or an
// expired call is no longer resent either. The callback is returned, not run: that is left to the
// caller, who gets null if no call was registered.
std::shared_ptr<RpcCallback> SessionCalls::answered(uint32_t reqId) {
  store_.eraseRequest(reqId);
  std::shared_ptr<RpcMsgCallNode> call = calls_.take(reqId);
  if (!call) return nullptr;
  return std::move(call->callback);
}

}  // namespace udpcomm
}  // namespace kiv
