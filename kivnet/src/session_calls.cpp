// Calls: the asynchronous and the blocking form, their split into
// fragments, their time-outs, and the resend pass that drives them.
#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_seal.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

// A connection older than this that gives up a packet is dead.
constexpr uint64_t kDeadAfterEstablishedSec = 10;

int normalisedTimeout(int timeoutMs) {
  if (timeoutMs < 1) return 5000;
  if (timeoutMs < 1000) return 1000;
  return timeoutMs;
}

}  // namespace

uint32_t UdpClientSession::asyncSendRpc(const std::string& method, const std::string& param, int timeoutMs,
                                        std::shared_ptr<RpcCallback> callback) {
  std::string body = buildCallBody(method, param);
  SessionLock lock(mutex_);
  if (sessionId_ == 0) {
    log("asyncSendRpc failed,sessionid==0,method=%s", method.c_str());
    failCalls({callback}, "not connected");
    return 0;
  }
  uint64_t now = nowMs();
  uint64_t deadline = now + uint64_t(normalisedTimeout(timeoutMs));
  uint32_t reqId = seq_.next();
  if (callback) {
    auto node = std::make_shared<RpcMsgCallNode>();
    node->callback = std::move(callback);
    node->reqId = reqId;
    node->deadline = deadline;
    node->startTime = now;
    calls_.add(std::move(node));
  }
  UdpPacketHeader header;
  header.seqId = reqId;
  header.netType = 6;
  header.cmdType = calls_.contains(reqId) ? cmdtype::kRequest : cmdtype::kOneWay;
  header.sessionId = sessionId_;
  log("asyncSendRpc,method=%s,reqId=%u,cmdtype=%d,datasize=%zu\n", method.c_str(), reqId, header.cmdType,
      body.size());
  buildSendRequest(header, body);
  return reqId;
}

std::string UdpClientSession::sendRpc(const std::string& method, const std::string& param, int timeoutMs) {
  auto wait = std::make_shared<WaitObject>();
  auto callback = std::make_shared<DefaultSyncRpcCallback>(wait);
  asyncSendRpc(method, param, timeoutMs, callback);
  int code;
  if (!wait->signalled()) {
    DWORD waited = wait->wait(DWORD(timeoutMs < 0 ? 0 : timeoutMs));
    code = waited == WAIT_OBJECT_0 ? callback->code() : int(waited);
  } else {
    code = callback->code();
  }
  if (code == 0) return callback->takeResponse();
  log("sendRpc timeouted or failed, method=%s throw Exception", method.c_str());
  throw KivException("", code);
}

void UdpClientSession::buildSendRequest(const UdpPacketHeader& header, const std::string& body) {
  const size_t count = body.size() / kFragmentSize + 1;
  const uint32_t reqId = header.seqId;
  std::vector<SUdpOutMsgData> records;
  records.reserve(count);
  {
    // The cached cipher is held only while sealing: the sends below may end
    // the session, which wipes its key from the caches.
    ThreadCipher cipher = threadCipherFor(keys_.sessionKey());
    uint64_t now = nowMs();
    auto record = [&](uint32_t seqId, std::string packet, bool fragment) {
      return OutPacketStore::makeRecord(sessionId_, connTag_, seqId, reqId, std::move(packet), fragment, now);
    };
    if (count == 1) {
      // The numbering matches a multi-fragment request: one seqId is taken and unused.
      seq_.next();
      std::string fields = writePayloadFields(PayloadFields{reqId, 0, body}, false);
      records.push_back(record(reqId, sealedControlPacket(cipher, header, fields), false));
    } else {
      bool answered = header.cmdType == cmdtype::kRequest;
      uint32_t firstSeqId = 0;
      for (size_t i = 1; i <= count; ++i) {
        bool last = i == count;
        UdpPacketHeader fragment = header;
        fragment.seqId = seq_.next();
        if (i == 1) firstSeqId = fragment.seqId;
        fragment.cmdType = answered ? (last ? cmdtype::kRequestLastFragment : cmdtype::kRequestFragment)
                                    : (last ? cmdtype::kOneWayLastFragment : cmdtype::kOneWayFragment);
        size_t offset = kFragmentSize * (i - 1);
        size_t n = body.size() - offset < kFragmentSize ? body.size() - offset : kFragmentSize;
        std::string fields = writePayloadFields(PayloadFields{reqId, firstSeqId, body.substr(offset, n)}, last);
        records.push_back(record(fragment.seqId, sealedControlPacket(cipher, fragment, fields), true));
      }
    }
  }
  log("buildSendRequest,sessionId=%llu,this=%llu,cmdtype=%d,reqId=%u\n", (unsigned long long)sessionId_,
      (unsigned long long)reinterpret_cast<uintptr_t>(this), header.cmdType, reqId);
  store_.saveArray(reqId, records, nowMs(), timing_.rttEstimate, sessionId_);
}

void UdpClientSession::checkCallTimeouts() {
  SessionLock lock(mutex_);
  failCalls(calls_.takeExpired(nowMs()), "call timeout");
}

void UdpClientSession::reSendOutPacktes(uint64_t now, int budget) {
  driveReliableOutput();
  checkCallTimeouts();
  SessionLock lock(mutex_);
  if (destroyed_) return;
  calls_.fragments().expire(now);
  OutPacketStore::ResendRound round;
  round.now = now;
  round.budget = budget;
  round.connected = sessionId_ != 0;
  round.connTag = connTag_;
  round.mayDeclareDead =
      timing_.networkType != kNetworkTypeNeverDead && now / 1000 > establishedTime_ + kDeadAfterEstablishedSec;
  round.rttMs = timing_.rttEstimate;
  round.minResendIntervalMs = timing_.minResendInterval;
  round.host = identity_.host;
  round.port = int(identity_.port);
  if (store_.resend(round)) processSessionTimeouted();
}

}  // namespace udpcomm
}  // namespace kiv
