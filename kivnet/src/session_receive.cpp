// The receive path: outer layer, control packets, duplicates, and the
// handlers of answers, failure answers, notifications and fragments.
#include <ws2tcpip.h>

#include <cstring>

#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_seal.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/outer_layer.h"
#include "kivnet/session_address.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

// Fragmented messages of different kinds are reassembled apart.
enum FragmentKind { kNotificationFragments = 0, kResponseFragments, kFailureFragments, kFinalResponseFragments };

FragmentKind fragmentKindOf(uint8_t cmd) {
  switch (cmd) {
    case cmdtype::kOneWayFragment:
    case cmdtype::kOneWayLastFragment: return kNotificationFragments;
    case cmdtype::kResponseFragment:
    case cmdtype::kResponseLastFragment: return kResponseFragments;
    case cmdtype::kFailureFragment:
    case cmdtype::kFailureLastFragment: return kFailureFragments;
    default: return kFinalResponseFragments;
  }
}

std::string dottedText(const SOCKADDR_IN& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

void UdpClientSession::processPacket(const uint8_t* packet, size_t length, const SOCKADDR_IN& source, SOCKET socket) {
  if (length < UdpPacketHeader::kSize) {
    counters_.droppedTruncated.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  PackReader reader(packet, length);
  UdpPacketHeader header = UdpPacketHeader::read(reader);
  const uint8_t* body = packet + UdpPacketHeader::kSize;
  size_t bodyLength = length - UdpPacketHeader::kSize;
  uint8_t cmd = header.cmdType;
  bool sealed = cmdtype::isSealedOnReceipt(cmd);

  SessionLock lock(mutex_);
  if (destroyed_) return;
  if (!sockets_.fromServer(source)) {
    log("packet rcv from invalid server=%s, selfsrvip=%s\n", dottedText(source).c_str(), identity_.host.c_str());
    // Without a seal nothing shows that the packet comes from our server.
    if (!sealed) {
      counters_.droppedForeignSource.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    counters_.foreignSourceSeen.fetch_add(1, std::memory_order_relaxed);
  }
  uint64_t liveSessionId = sessionId_;
  if (!admitted(header, liveSessionId, socket)) return;
  std::string fields;
  if (sealed && keys_.wiped()) {
    log("drop packet after the session ended, cmdtype=%d,seqId=%u\n", int(cmd), header.seqId);
    counters_.droppedAfterEnd.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (sealed) {
    uint32_t decoded = 0;
    if (!unsealBody(threadCipherFor(keys_.sessionKey()), header.seqId, body, bodyLength, fields, decoded)) {
      log("decode invalid packated, seqid not equal,header.seqId=%d,decodedSeqId=%d", int(header.seqId), int(decoded));
      counters_.droppedWrongKey.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    counters_.sealedIn.fetch_add(1, std::memory_order_relaxed);
  }
  // Handled first, then recorded and acknowledged: a packet whose handling
  // fails is neither remembered nor acknowledged, so the server sends it again.
  received_.beginHandling();
  try {
    dispatch(header, fields, body, bodyLength, socket);
  } catch (...) {
    if (received_.endHandling()) wipeKeys();
    throw;
  }
  bool wipeNow = received_.endHandling();
  // Unknown command types are not remembered: they mean nothing to this
  // session and must not move its window.
  if (cmdtype::isRecordedOnReceipt(cmd) && !received_.record(header.seqId))
    log("received window restarts at seqId=%u\n", header.seqId);
  if (cmdtype::isAckedOnReceipt(cmd)) ackPacket(header.seqId, liveSessionId != 0 ? liveSessionId : sessionId_);
  if (wipeNow) {
    // The packet ended the session: what it owes the server goes out under
    // the key before the key goes.
    sendHeldAcks();
    wipeKeys();
  }
  // Still under the lock: the acknowledgements leave before any callback runs.
  flushHeldAcks(socket);
}

void UdpClientSession::dispatch(const UdpPacketHeader& header, const std::string& fields, const uint8_t* body,
                                size_t bodyLength, SOCKET socket) {
  switch (header.cmdType) {
    case cmdtype::kInitAnswer: sessionInitRsp(header, fields, socket); break;
    case cmdtype::kSessionFailed: processSessionFailNotice(header, body, bodyLength); break;
    case cmdtype::kServerKeyChanged: processServerEccPubkeyChange(header, body, bodyLength); break;
    case cmdtype::kSessionClose: processSessionClose(header); break;
    case cmdtype::kAck:
      log("processRpcAck, sessionId=%llu,seqId=%u\n", (unsigned long long)header.sessionId, header.seqId);
      store_.acknowledge(fields, header.sessionId, nowMs(), timing_.rttEstimate, sessionId_ != 0);
      break;
    case cmdtype::kAddressChange: processSessionNatIpChanged(header); break;
    case cmdtype::kOneWay: processRpcNtf(header, fields); break;
    case cmdtype::kResponse:
    case cmdtype::kFinalResponse: processRpcRsp(header, fields); break;
    case cmdtype::kFailure: processRpcFailRsp(fields); break;
    case cmdtype::kOneWayFragment:
    case cmdtype::kOneWayLastFragment:
    case cmdtype::kResponseFragment:
    case cmdtype::kResponseLastFragment:
    case cmdtype::kFailureFragment:
    case cmdtype::kFailureLastFragment:
    case cmdtype::kFinalResponseFragment:
    case cmdtype::kFinalResponseLastFragment: processSessionFragData(header, fields); break;
    default: break;
  }
}

bool UdpClientSession::admitted(const UdpPacketHeader& header, uint64_t liveSessionId, SOCKET socket) {
  uint8_t cmd = header.cmdType;
  if (liveSessionId == 0 || cmd == cmdtype::kSessionFailed || cmd == cmdtype::kAddressChange) return true;
  bool firstOfBurst = false;
  ReceivedPackets::Verdict verdict = received_.check(header.seqId, firstOfBurst);
  if (verdict == ReceivedPackets::Verdict::kSeen) {
    log("drop packet dup ,RecvedUdpPacket, sessionId=%llu, cmdtype=%d,seqId=%u\n", (unsigned long long)liveSessionId,
        int(cmd), header.seqId);
    if (cmd != cmdtype::kAck) ackPacket(header.seqId, liveSessionId);
    counters_.droppedDuplicate.fetch_add(1, std::memory_order_relaxed);
    flushHeldAcks(socket);
    return false;
  }
  if (verdict == ReceivedPackets::Verdict::kTooFarAhead) {
    // Dropped like a duplicate but not acknowledged: the server's real
    // packets must not fall behind the window.
    if (firstOfBurst)
      log("drop packet too far ahead, sessionId=%llu, cmdtype=%d,seqId=%u, more than %u past the window\n",
          (unsigned long long)liveSessionId, int(cmd), header.seqId, received_.maxJump());
    counters_.droppedFarAhead.fetch_add(1, std::memory_order_relaxed);
    flushHeldAcks(socket);
    return false;
  }
  return true;
}

std::shared_ptr<RpcCallback> UdpClientSession::takeCall(uint32_t reqId, bool sampleRtt) {
  std::shared_ptr<RpcMsgCallNode> call = calls_.take(reqId);
  if (!call) return nullptr;
  if (sampleRtt) {
    uint64_t now = nowMs();
    uint64_t sample = now >= call->startTime ? now - call->startTime : 0;
    if (sample < timing_.rttEstimate) timing_.rttEstimate = sample;
  }
  return std::move(call->callback);
}

void UdpClientSession::processRpcRsp(const UdpPacketHeader& header, const std::string& fields) {
  log("enter processRpcRsp,header.sessionId=%llu,seqId=%u,bodysize=%zu\n", (unsigned long long)header.sessionId,
      header.seqId, fields.size());
  PackReader reader(fields);
  PayloadFields answer = readPayloadFields(reader, false);
  std::string response = decompressPayload(answer.payload, kMaxControlPayload);
  store_.eraseRequest(answer.reqId);
  std::shared_ptr<RpcCallback> callback = takeCall(answer.reqId, true);
  if (callback) defer([callback, response = std::move(response)] { callback->onResponse(response); });
  if (header.cmdType == cmdtype::kFinalResponse) processSessionFail(header);
}

void UdpClientSession::processRpcFailRsp(const std::string& fields) {
  PackReader reader(fields);
  PayloadFields answer;
  if (!readFailureFields(reader, answer)) return;
  std::string reason = decompressPayload(answer.payload, kMaxControlPayload);
  store_.eraseRequest(answer.reqId);
  std::shared_ptr<RpcCallback> callback = takeCall(answer.reqId, false);
  if (!callback) return;
  log("processRpcFailRsp, sessionId=%llu, reqSeqId=%u,srvhost=%s\n", (unsigned long long)sessionId_, answer.reqId,
      identity_.host.c_str());
  defer([callback, reason = std::move(reason)] { callback->onFailure(-1, reason); });
}

void UdpClientSession::processRpcNtf(const UdpPacketHeader& header, const std::string& fields) {
  log("processRpcNtf, header.sessionId=%lld,bodysize=%zu\n", (long long)header.sessionId, fields.size());
  if (sessionId_ == 0) return;
  PackReader reader(fields);
  PayloadFields notification = readPayloadFields(reader, false);
  notifyServerMethod(decompressPayload(notification.payload, kMaxControlPayload));
}

void UdpClientSession::notifyServerMethod(const std::string& payload) {
  PackReader inner(payload);
  MethodBody body = readMethodBody(inner);
  SessionNotify notify;
  notify.kind = SessionNotify::kServerNotification;
  notify.method = std::move(body.method);
  notify.param = std::move(body.bytes);
  notify.connUuid = identity_.connUuid;
  pushNotify(std::move(notify));
}

void UdpClientSession::processSessionFragData(const UdpPacketHeader& header, const std::string& fields) {
  uint8_t cmd = header.cmdType;
  bool last = cmdtype::isLastFragment(cmd);
  PackReader reader(fields);
  PayloadFields fragment = readPayloadFields(reader, last);
  log("processSessionFragData ,seqId=%u,cmdtype=%d,firstSeqId=%u,header.reqId=%u\n", fragment.reqId, int(cmd),
      fragment.firstSeqId, header.seqId);
  FragmentKind kind = fragmentKindOf(cmd);
  std::string whole;
  if (!calls_.fragments().add(kind, fragment.reqId, header.seqId, last ? fragment.firstSeqId : 0, fragment.payload, nowMs(),
                       whole))
    return;
  log("buildRecvedFragData Fulled,seqId=%u,cmdtype=%d\n", header.seqId, int(cmd));
  std::string payload = decompressPayload(whole, kMaxControlPayload);
  if (kind == kNotificationFragments) {
    notifyServerMethod(payload);
    return;
  }
  store_.eraseRequest(fragment.reqId);
  std::shared_ptr<RpcCallback> callback = takeCall(fragment.reqId, false);
  if (callback) {
    if (kind == kFailureFragments) {
      log("RpcFailRsp");
      defer([callback, payload = std::move(payload)] { callback->onFailure(-1, payload); });
    } else {
      defer([callback, payload = std::move(payload)] { callback->onResponse(payload); });
    }
  }
  // The server ends the session with this answer whether or not anybody still
  // waits for it.
  if (kind == kFinalResponseFragments) processSessionTimeouted();
}

}  // namespace udpcomm
}  // namespace kiv
