// The control channel of the receive path: duplicates, seals, records and
// acknowledgements, and the handlers of answers, failure answers,
// notifications and fragments.
#include "kivnet/session_receive.h"

#include <ws2tcpip.h>

#include <cstring>

#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_body_shape.h"
#include "kivnet/control_seal.h"
#include "kivnet/session_callback.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/wipe_string.h"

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

// A blocking call's waiter takes the answer's buffer itself; any other
// callback reads it in place.
void deferResponse(SessionMutex& mutex, std::shared_ptr<RpcCallback> callback, std::string response) {
  mutex.defer([callback = std::move(callback), response = std::move(response)]() mutable {
    if (auto* waiter = dynamic_cast<DefaultSyncRpcCallback*>(callback.get()))
      waiter->onResponse(std::move(response));
    else
      callback->onResponse(response);
  });
}

std::string dottedText(const SOCKADDR_IN& address) {
  char text[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

void SessionReceive::processPacket(const uint8_t* packet, size_t length, const SOCKADDR_IN& source, SOCKET socket) {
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

  SessionLock lock(context_.mutex);
  if (context_.destroyed) return;
  SessionLog& log = context_.log;
  const uint64_t now = context_.nowMs();
  if (!cmdtype::isHandledOnReceipt(cmd)) {
    log.logDrop(now, "drop packet of a command type not handled, cmdtype=%d,seqId=%u\n", int(cmd), header.seqId);
    counters_.droppedUnhandled.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // One key seals both directions and the seal leaves the command byte out:
  // a sealed packet numbered like one this client sent is its own, sent back.
  if (sealed && context_.seq.issued(header.seqId)) {
    log.logDrop(now, "drop packet numbered by this client, cmdtype=%d,seqId=%u\n", int(cmd), header.seqId);
    counters_.droppedOwnNumber.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const bool fromServer = context_.sockets.fromServer(source);
  // Without a seal nothing shows that the packet comes from our server.
  if (!fromServer && !sealed) {
    log.logDrop(now, "packet rcv from invalid server=%s, selfsrvip=%s\n", dottedText(source).c_str(),
                context_.identity.host.c_str());
    counters_.droppedForeignSource.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  std::string fields;
  WipeOnExit wipeFields(fields);  // what the seal hid, however handling ends
  if (sealed && context_.keys.wiped()) {
    log.logDrop(now, "drop packet after the session ended, cmdtype=%d,seqId=%u\n", int(cmd), header.seqId);
    counters_.droppedAfterEnd.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (sealed) {
    uint32_t decoded = 0;
    if (!unsealBody(threadCipherFor(context_.keys.sessionKey()), header.seqId, body, bodyLength, fields, decoded)) {
      log.logDrop(now, "decode invalid packated, seqid not equal,header.seqId=%d,decodedSeqId=%d\n",
                  int(header.seqId), int(decoded));
      counters_.droppedWrongKey.fetch_add(1, std::memory_order_relaxed);
      return;
    }
  }
  if (!fromServer) {
    // What sends from another address gets few answers, spent only on seals that opened.
    if (!foreignAnswers_.allow(now)) {
      counters_.droppedForeignBudget.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    log.logDrop(now, "packet rcv from invalid server=%s, selfsrvip=%s\n", dottedText(source).c_str(),
                context_.identity.host.c_str());
    counters_.foreignSourceSeen.fetch_add(1, std::memory_order_relaxed);
  }
  // The seal leaves the command byte out: a close or a final answer must be
  // laid out as one, or it is a copy of another packet, dropped unanswered.
  if (sealed && !bodyFitsCommand(cmd, fields, header.sessionId, context_.keys.clientPublicKey(), context_.seq)) {
    log.logDrop(now, "drop packet whose body is not a cmdtype=%d,seqId=%u\n", int(cmd), header.seqId);
    counters_.droppedWrongShape.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (sealed) counters_.sealedIn.fetch_add(1, std::memory_order_relaxed);
  uint64_t liveSessionId = context_.sessionId;
  if (!admitted(header, liveSessionId, socket)) return;
  const bool ackIt =
      cmdtype::isAckedOnReceipt(cmd) && (cmd != cmdtype::kServerKeyChanged || lifecycle_.answersInitInFlight(header));
  // Handled first, then recorded and acknowledged: a packet whose handling
  // fails is neither remembered nor acknowledged, so the server sends it again.
  ReceivedPackets& received = acks_.received();
  received.beginHandling();
  try {
    dispatch(header, fields, body, bodyLength, socket);
  } catch (...) {
    if (received.endHandling()) lifecycle_.wipeKeys();
    throw;
  }
  bool wipeNow = received.endHandling();
  if (cmdtype::isRecordedOnReceipt(cmd) && !received.record(header.seqId))
    log.log("received window did not take seqId=%u\n", header.seqId);
  if (ackIt)
    acks_.ackPacket(header.seqId, liveSessionId != 0 ? liveSessionId : context_.sessionId);
  if (wipeNow) {
    // The packet ended the session: what it owes the server goes out under
    // the key before the key goes.
    heldAcks_.sendHeldAcks();
    lifecycle_.wipeKeys();
  }
  // Still under the lock: the acknowledgements leave before any callback runs.
  heldAcks_.flushHeldAcks(socket);
}

void SessionReceive::dispatch(const UdpPacketHeader& header, const std::string& fields, const uint8_t* body,
                                size_t bodyLength, SOCKET socket) {
  switch (header.cmdType) {
    case cmdtype::kInitAnswer: lifecycle_.sessionInitRsp(header, fields, socket); break;
    case cmdtype::kSessionFailed:
      lifecycle_.processSessionFailNotice(header, body, bodyLength, counters_.sealedIn.load(std::memory_order_relaxed));
      break;
    case cmdtype::kServerKeyChanged: lifecycle_.processServerEccPubkeyChange(header, body, bodyLength); break;
    case cmdtype::kSessionClose: lifecycle_.processSessionClose(header); break;
    case cmdtype::kAck:
      context_.log.log("processRpcAck, sessionId=%llu,seqId=%u\n", (unsigned long long)header.sessionId, header.seqId);
      calls_.store().acknowledge(fields, header.sessionId, context_.nowMs(), context_.timing, context_.sessionId != 0);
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

bool SessionReceive::admitted(const UdpPacketHeader& header, uint64_t liveSessionId, SOCKET socket) {
  uint8_t cmd = header.cmdType;
  // The unsealed notices are not numbered into the window; every other packet
  // is, connected or not, for as long as the session key lives.
  if (!cmdtype::isRecordedOnReceipt(cmd)) return true;
  bool firstOfBurst = false;
  ReceivedPackets& received = acks_.received();
  ReceivedPackets::Verdict verdict = received.check(header.seqId, firstOfBurst);
  if (verdict == ReceivedPackets::Verdict::kSeen) {
    context_.log.logDrop(context_.nowMs(), "drop packet dup ,RecvedUdpPacket, sessionId=%llu, cmdtype=%d,seqId=%u\n",
                         (unsigned long long)liveSessionId, int(cmd), header.seqId);
    if (cmd != cmdtype::kAck && liveSessionId != 0) acks_.ackPacket(header.seqId, liveSessionId);
    counters_.droppedDuplicate.fetch_add(1, std::memory_order_relaxed);
    heldAcks_.flushHeldAcks(socket);
    return false;
  }
  if (verdict == ReceivedPackets::Verdict::kTooFarAhead) {
    // Dropped like a duplicate but not acknowledged: the server's real
    // packets must not fall behind the window.
    if (firstOfBurst)
      context_.log.logDrop(context_.nowMs(),
                           "drop packet too far ahead, sessionId=%llu, cmdtype=%d,seqId=%u, more than %u past the window\n",
                           (unsigned long long)liveSessionId, int(cmd), header.seqId, received.maxJump());
    counters_.droppedFarAhead.fetch_add(1, std::memory_order_relaxed);
    heldAcks_.flushHeldAcks(socket);
    return false;
  }
  return true;
}

void SessionReceive::processRpcRsp(const UdpPacketHeader& header, const std::string& fields) {
  context_.log.log("enter processRpcRsp,header.sessionId=%llu,seqId=%u,bodysize=%zu\n", (unsigned long long)header.sessionId,
      header.seqId, fields.size());
  PackReader reader(fields);
  PayloadFields answer = readPayloadFields(reader, false);
  std::string response = decompressPayload(answer.payload, kMaxControlPayload);
  std::shared_ptr<RpcCallback> callback = calls_.answered(answer.reqId);
  if (!callback) return;
  deferResponse(context_.mutex, std::move(callback), std::move(response));
  // Only the answer to a call the client waits for ends the session: the
  // seal does not cover the command byte.
  if (header.cmdType == cmdtype::kFinalResponse) lifecycle_.processSessionFail(header);
}

void SessionReceive::processRpcFailRsp(const std::string& fields) {
  PackReader reader(fields);
  PayloadFields answer;
  if (!readFailureFields(reader, answer)) return;
  std::string reason = decompressPayload(answer.payload, kMaxControlPayload);
  std::shared_ptr<RpcCallback> callback = calls_.answered(answer.reqId);
  if (!callback) return;
  context_.log.log("processRpcFailRsp, sessionId=%llu, reqSeqId=%u,srvhost=%s\n", (unsigned long long)context_.sessionId,
                   answer.reqId, context_.identity.host.c_str());
  context_.mutex.defer([callback, reason = std::move(reason)] { callback->onFailure(-1, reason); });
}

void SessionReceive::processRpcNtf(const UdpPacketHeader& header, const std::string& fields) {
  context_.log.log("processRpcNtf, header.sessionId=%lld,bodysize=%zu\n", (long long)header.sessionId, fields.size());
  if (context_.sessionId == 0) return;
  PackReader reader(fields);
  PayloadFields notification = readPayloadFields(reader, false);
  notices_.serverMethod(decompressPayload(notification.payload, kMaxControlPayload));
}

void SessionReceive::processSessionFragData(const UdpPacketHeader& header, const std::string& fields) {
  uint8_t cmd = header.cmdType;
  bool last = cmdtype::isLastFragment(cmd);
  PackReader reader(fields);
  PayloadFields fragment = readPayloadFields(reader, last);
  context_.log.log("processSessionFragData ,seqId=%u,cmdtype=%d,firstSeqId=%u,header.reqId=%u\n", fragment.reqId, int(cmd),
      fragment.firstSeqId, header.seqId);
  FragmentKind kind = fragmentKindOf(cmd);
  FragmentReassembly& reassembly = calls_.table().fragments();
  if (!reassembly.add(kind, fragment.reqId, header.seqId, last ? fragment.firstSeqId : 0, std::move(fragment.payload),
                      context_.nowMs()))
    return;
  context_.log.log("buildRecvedFragData Fulled,seqId=%u,cmdtype=%d\n", header.seqId, int(cmd));
  std::string payload = decompressPayload(reassembly.joined(), kMaxControlPayload);
  reassembly.releaseJoined();
  if (kind == kNotificationFragments) {
    notices_.serverMethod(payload);
    return;
  }
  std::shared_ptr<RpcCallback> callback = calls_.answered(fragment.reqId);
  if (!callback) return;
  if (kind == kFailureFragments) {
    context_.log.log("RpcFailRsp");
    context_.mutex.defer([callback, payload = std::move(payload)] { callback->onFailure(-1, payload); });
    return;
  }
  deferResponse(context_.mutex, std::move(callback), std::move(payload));
  // Like the unfragmented one, only the answer to a call the client waits for
  // ends the session.
  if (kind == kFinalResponseFragments) lifecycle_.processSessionTimeouted();
}

void SessionReceive::processSessionNatIpChanged(const UdpPacketHeader& header) {
  // Not sealed: anybody can send one, so what it is refused for is dropped input.
  const uint64_t nowMs = context_.nowMs();
  if (context_.sessionId == 0 || header.sessionId != context_.sessionId) {
    context_.log.logDrop(nowMs, "giveup processSessionNatIpChanged, sessionId=%llu,header.sessionId=%llu\n",
                         (unsigned long long)context_.sessionId, (unsigned long long)header.sessionId);
    return;
  }
  const uint64_t now = nowMs / 1000;
  if (now <= lastAddressChange_) {
    context_.log.logDrop(nowMs, "giveup processSessionNatIpChanged, answered one this second\n");
    return;
  }
  lastAddressChange_ = now;
  context_.log.log("processSessionNatIpChanged");
  context_.resetNet(context_.timing.networkType(), false);
}

}  // namespace udpcomm
}  // namespace kiv
