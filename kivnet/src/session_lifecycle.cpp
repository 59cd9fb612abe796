// Key exchange, the server's key change, and every way a session ends.
#include <winsock2.h>

#include <sodium.h>

#include "kivnet/command_types.h"
#include "kivnet/control_seal.h"
#include "kivnet/pack_cipher.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/session_socket.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

namespace {

// A destroyed session's readers normally end within one wake-up; a reader
// held up by a caller's callback is not waited for longer than this.
constexpr DWORD kReaderEndWaitMs = 5000;

}  // namespace

size_t UdpClientSession::encryptInitBlock(std::string& out, const std::string& block, const std::string& sharedSecret,
                                          const std::string& ivText) {
  out = packEncrypt(sharedSecret, block, ivText);
  return out.size();
}

bool UdpClientSession::start(OwnerQueue* ownerQueue) {
  {
    SessionLock lock(mutex_);
    ownerQueue_ = ownerQueue;
  }
  ResendPacketSessionMgr::getInstance().Start();
  auto wait = std::make_shared<WaitObject>();
  auto callback = std::make_shared<DefaultSyncSessionCallback>(wait);
  {
    SessionLock lock(mutex_);
    exchange_.callback = callback;
  }
  asyncStartSession();
  wait->wait(kSessionStartTimeoutMs);
  SessionLock lock(mutex_);
  int result = callback->result();
  if (exchange_.callback == callback) exchange_.callback.reset();
  received_.clear();
  return result == 0;
}

void UdpClientSession::asyncStartSession() {
  SessionLock lock(mutex_);
  if (destroyed_) {
    log("giveup asyncStartSession, session destroyed\n");
    return;
  }
  if (keys_.wiped()) {
    log("giveup asyncStartSession, the session has ended\n");
    return;
  }
  if (exchange_.inProgress) {
    log("giveup asyncStartSessionm, already logining...\n");
    return;
  }
  exchange_.inProgress = true;
  exchange_.startTime = nowMs();

  SocketSet::SocketList previous;
  sockets_.reopen(identity_.host, identity_.port, log_, previous);
  sockets_.startReaders(identity_.connUuid, log_);

  uint32_t seqId = seq_.next();
  exchange_.initSeqId = seqId;
  std::string sealed = keys_.sealInitBlock(seqId, identity_.deviceKey, identity_.appName, log_);
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = headerNetTypeFor(cmdtype::kSessionInit, timing_.networkType);
  header.cmdType = cmdtype::kSessionInit;
  header.sessionId = sessionId_;
  std::string packet =
      plainControlPacket(header, writeInitPacketBody(InitPacketBody{keys_.serverKey(), keys_.clientPublicKey(), sealed}));
  uint64_t now = nowMs();
  store_.save(OutPacketStore::makeRecord(sessionId_, connTag_, seqId, seqId, std::move(packet), false, now), now,
              timing_.rttEstimate, sessionId_ != 0);
  sockets_.retire(previous);
}

void UdpClientSession::sessionInitRsp(const UdpPacketHeader& header, const std::string& fields, SOCKET socket) {
  log("enter sessionInitRsp,seqId=%u\n", header.seqId);
  if (sessionId_ != 0 && sessionId_ == header.sessionId) {
    log("enter sessionInitRsp,seqId=%u, sessionId=%llu Alreay Success\n", header.seqId,
        (unsigned long long)header.sessionId);
    ackPacket(header.seqId, sessionId_);
    return;
  }
  // An answer revives nothing: it counts only while its key exchange runs.
  if (!exchange_.inProgress) {
    log("sessionInitRsp, no key exchange in progress, sessionId=%llu\n", (unsigned long long)header.sessionId);
    ackPacket(header.seqId, header.sessionId);
    return;
  }
  PackReader reader(fields);
  InitAnswerFields answer = readInitAnswerFields(reader);
  if (answer.sessionId != header.sessionId || header.sessionId == 0) {
    log("sessionInitRsp, sessionId not equal\n");
    return;
  }
  if (answer.clientKeyEcho != keys_.clientPublicKey()) {
    log("sessionInitRsp, tmpclienteccpubkey not equal\n");
    return;
  }
  if (answer.initSeqId != exchange_.initSeqId) {
    log("sessionInitRsp, answers init seqId=%u, not the current %u\n", answer.initSeqId, exchange_.initSeqId);
    return;
  }
  uint64_t now = nowMs();
  uint64_t costms = now >= exchange_.startTime ? now - exchange_.startTime : 0;
  timing_.rttEstimate = costms < kRttCapMs ? costms : kRttCapMs;
  sessionId_ = header.sessionId;

  sockets_.keepOnly(socket, log_);

  timedOut_ = false;
  connTag_ = makeConnUuid();
  establishedTime_ = nowMs() / 1000;
  exchange_.inProgress = false;
  if (exchange_.callback) {
    auto callback = exchange_.callback;
    std::string hostPort = serverHostPort();
    defer([callback, hostPort] { callback->onStarted(hostPort); });
  }
  ackPacket(header.seqId, sessionId_);
  store_.eraseRequest(exchange_.initSeqId);
  log("sessionInitRsp, finished, sessionId=%llu,header.seqId=%u,reqSeqId=%u,nowms=%llu,costms=%llu,this=%llu\n",
      (unsigned long long)sessionId_, header.seqId, exchange_.initSeqId, (unsigned long long)now, (unsigned long long)costms,
      (unsigned long long)reinterpret_cast<uintptr_t>(this));
}

void UdpClientSession::processServerEccPubkeyChange(const UdpPacketHeader& header, const uint8_t* body,
                                                    size_t length) {
  if (sessionId_ != 0) {
    log("SessionChangePubkey giveup already finish\n");
    return;
  }
  // Like the init answer, it counts only as the answer to the init in flight.
  if (!exchange_.inProgress || keys_.wiped()) {
    log("SessionChangePubkey giveup, no key exchange in progress, seqId=%u\n", header.seqId);
    return;
  }
  if (header.seqId != exchange_.initSeqId) {
    log("SessionChangePubkey giveup, answers init seqId=%u, not the current %u\n", header.seqId,
        exchange_.initSeqId);
    return;
  }
  PackReader reader(body, length);
  KeyChangedBody change = readKeyChangedBody(reader);
  std::string proof = openKeyChangeProof(threadCipherFor(keys_.sessionKey()), header.seqId, change.sealedProof);
  if (proof != keys_.clientPublicKey()) {
    log("ServerEccPubkey Changed Rsp fail, decrypted invalid  pubkey\n");
    return;
  }
  if (change.newServerKey == keys_.serverKey()) {
    log("ServerEccPubkey giveup already finished\n");
    return;
  }
  if (change.newServerKey.size() != crypto_scalarmult_curve25519_BYTES) {
    log("ServerEccPubkey giveup, new key of %zu bytes\n", change.newServerKey.size());
    return;
  }
  keys_.setServerKey(change.newServerKey);
  sessionId_ = 0;
  store_.eraseRequest(header.seqId);
  exchange_.inProgress = false;
  resetNet(timing_.networkType, true);
}

void UdpClientSession::processSessionFailNotice(const UdpPacketHeader& header, const uint8_t* body, size_t length) {
  PackReader reader(body, length);
  if (readSessionFailedBody(reader) != keys_.serverKey()) {
    log("giveup SessionFail ntf from server, invalid key");
    return;
  }
  if (failNoticesToOwner_ && sessionId_ != 0 && sessionId_ == header.sessionId) {
    // Unsealed, so anyone on the path can send it: the owner checks with the
    // server before it believes it. One a second is all a server sends.
    uint64_t now = nowMs() / 1000;
    if (now <= lastFailNotice_) return;
    lastFailNotice_ = now;
    SessionNotify notify;
    notify.kind = SessionNotify::kSessionFailNotice;
    notify.hostPort = serverHostPort();
    notify.connUuid = identity_.connUuid;
    notify.sealedIn = counters_.sealedIn.load(std::memory_order_relaxed);
    pushNotify(std::move(notify));
    return;
  }
  processSessionFail(header);
}

void UdpClientSession::processSessionFail(const UdpPacketHeader& header) {
  if (sessionId_ == 0 || sessionId_ != header.sessionId) {
    log("giveup processSessionFail,sessionId_=%llu,header.sessionId=%llu", (unsigned long long)sessionId_,
        (unsigned long long)header.sessionId);
    return;
  }
  log("processSessionFail, restart sessionid=%llu\n", (unsigned long long)sessionId_);
  processSessionTimeouted();
}

void UdpClientSession::pushNotify(SessionNotify notify) {
  int kind = notify.kind;
  if (ownerQueue_ != nullptr && !ownerQueue_->push(std::move(notify)))
    log("owner queue full, notice of kind %d dropped\n", kind);
}

void UdpClientSession::notifyClosed() {
  SessionNotify notify;
  notify.kind = SessionNotify::kSessionClosed;
  notify.hostPort = serverHostPort();
  notify.connUuid = identity_.connUuid;
  pushNotify(std::move(notify));
}

void UdpClientSession::processSessionTimeouted() {
  SessionLock lock(mutex_);
  if (sessionId_ == 0) return;
  log("enter processSessionTimeouted\n");
  sessionId_ = 0;
  timedOut_ = true;
  exchange_.inProgress = false;
  if (exchange_.callback) {
    auto callback = exchange_.callback;
    std::string hostPort = serverHostPort();
    defer([callback, hostPort] { callback->onFailed(hostPort); });
  }
  failCalls(calls_.takeAll(), "session closed");
  store_.clear();
  received_.clear();
  notifyClosed();
  retireKeys();
}

void UdpClientSession::processSessionClose(const UdpPacketHeader& header) {
  log("enter processSessionClose, sessionId=%llu,header.sessionId=%llu,srvhost=%s\n", (unsigned long long)sessionId_,
      (unsigned long long)header.sessionId, identity_.host.c_str());
  if (sessionId_ == 0 || sessionId_ != header.sessionId) return;
  failCalls(calls_.takeAll(), "session closed");
  sessionId_ = 0;
  store_.clear();
  notifyClosed();
  retireKeys();
}

void UdpClientSession::closeSession() {
  SessionLock lock(mutex_);
  store_.clear();
  if (ownerQueue_ != nullptr) {
    ownerQueue_ = nullptr;
    exchange_.callback.reset();
    if (sessionId_ != 0)
      saveSealedControl(cmdtype::kSessionClose, writeSessionRefFields(SessionRefFields{sessionId_, keys_.serverKey()}));
  }
  sessionId_ = 0;
  connTag_.clear();
  store_.clear();
  wipeKeys();
}

void UdpClientSession::destroy() {
  SocketSet::SocketList sockets;
  {
    SessionLock lock(mutex_);
    if (destroyed_) return;
    log("enter UdpClientSession::destroy()\n");
    destroyed_ = true;
    channels_.clear();
    sockets = sockets_.takeAll(log_);
    for (auto& s : sockets) s->retire();
    ResendPacketSessionMgr::getInstance().UnRegistConnect(identity_.connUuid);
    log("UnRegistConnect connUuid=%s\n", identity_.connUuid.c_str());
    store_.clear();
    // Nobody else would ever tell these callers: the resend pass no longer
    // visits a destroyed session.
    failCalls(calls_.takeAll(), "session closed");
    if (exchange_.callback) {
      auto callback = exchange_.callback;
      std::string hostPort = serverHostPort();
      defer([callback, hostPort] { callback->onFailed(hostPort); });
      exchange_.callback.reset();
    }
    ownerQueue_ = nullptr;
    sessionId_ = 0;
    connTag_.clear();
    calls_.fragments().clear();
    wipeKeys();
  }
  // The readers need the lock to finish what they are doing, so they are
  // waited for only after it has been released.
  for (auto& s : sockets) {
    if (!s->waitReaderEnded(kReaderEndWaitMs)) log("destroy: a reader did not end in time\n");
  }
}

void UdpClientSession::wipeKeys() {
  if (keys_.wipe()) log("session ended, its keys are wiped\n");
}

void UdpClientSession::retireKeys() {
  if (!received_.putOffWipe()) wipeKeys();
}

uint32_t UdpClientSession::saveSealedControl(uint8_t cmdType, const std::string& fields) {
  uint32_t seqId = seq_.next();
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = headerNetTypeFor(cmdType, timing_.networkType);
  header.cmdType = cmdType;
  header.sessionId = sessionId_;
  std::string packet = sealedControlPacket(threadCipherFor(keys_.sessionKey()), header, fields);
  uint64_t now = nowMs();
  store_.save(OutPacketStore::makeRecord(sessionId_, connTag_, seqId, seqId, std::move(packet), false, now), now,
              timing_.rttEstimate, sessionId_ != 0);
  return seqId;
}

}  // namespace udpcomm
}  // namespace kiv
