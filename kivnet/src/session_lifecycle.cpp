// Key exchange, the server's key change, and every way a session ends.
#include <winsock2.h>

#include <sodium.h>

#include "kivnet/aes_cbc.h"
#include "kivnet/channel_iv.h"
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
    SessionLock lock(*this);
    ownerQueue_ = ownerQueue;
  }
  ResendPacketSessionMgr::getInstance().Start();
  auto wait = std::make_shared<WaitObject>();
  auto callback = std::make_shared<DefaultSyncSessionCallback>(wait);
  {
    SessionLock lock(*this);
    startCallback_ = callback;
  }
  asyncStartSession();
  wait->wait(kSessionStartTimeoutMs);
  SessionLock lock(*this);
  int result = callback->result();
  if (startCallback_ == callback) startCallback_.reset();
  received_.clear();
  return result == 0;
}

void UdpClientSession::asyncStartSession() {
  SessionLock lock(*this);
  if (destroyed_) {
    log("giveup asyncStartSession, session destroyed\n");
    return;
  }
  if (keysWiped()) {
    log("giveup asyncStartSession, the session has ended\n");
    return;
  }
  if (startInProgress_) {
    log("giveup asyncStartSessionm, already logining...\n");
    return;
  }
  startInProgress_ = true;
  startTime_ = nowMs();

  std::vector<std::shared_ptr<SessionSocket>> previous;
  installSockets(openSockets(), previous);
  startReadLoops();

  uint32_t seqId = seq_.next();
  initSeqId_ = seqId;
  // The block carries the session key: its copies are wiped once it is sealed.
  InitBlock init{serverKey_, sessionKey_, deviceKey_, appName_};
  std::string block = writeInitBlock(init);
  sodium_memzero(&init.sessionKey[0], init.sessionKey.size());
  std::string sealed;
  std::string secret(crypto_scalarmult_curve25519_BYTES, '\0');
  bool keyed = serverKey_.size() == crypto_scalarmult_curve25519_BYTES &&
               crypto_scalarmult_curve25519(reinterpret_cast<unsigned char*>(&secret[0]),
                                            reinterpret_cast<const unsigned char*>(clientSecretKey_.data()),
                                            reinterpret_cast<const unsigned char*>(serverKey_.data())) == 0;
  if (keyed)
    encryptInitBlock(sealed, block, secret, channelIv(seqId));
  else
    log("asyncStartSession, no shared secret with the server key (size %zu), init block left empty\n",
        serverKey_.size());
  sodium_memzero(&secret[0], secret.size());
  sodium_memzero(&block[0], block.size());

  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = headerNetTypeFor(cmdtype::kSessionInit, networkType_);
  header.cmdType = cmdtype::kSessionInit;
  header.sessionId = sessionId_;
  std::string packet = plainControlPacket(header, writeInitPacketBody(InitPacketBody{serverKey_, clientPublicKey_, sealed}));
  saveOutPacket(makeRecord(seqId, seqId, std::move(packet), false));
  retireSockets(previous);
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
  if (!startInProgress_) {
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
  if (answer.clientKeyEcho != clientPublicKey_) {
    log("sessionInitRsp, tmpclienteccpubkey not equal\n");
    return;
  }
  if (answer.initSeqId != initSeqId_) {
    log("sessionInitRsp, answers init seqId=%u, not the current %u\n", answer.initSeqId, initSeqId_);
    return;
  }
  uint64_t now = nowMs();
  uint64_t costms = now >= startTime_ ? now - startTime_ : 0;
  rttEstimate_ = costms < kRttCapMs ? costms : kRttCapMs;
  sessionId_ = header.sessionId;

  std::vector<std::shared_ptr<SessionSocket>> unused;
  if (sockets_.v4 && sockets_.v4->socket() == socket && sockets_.v6) {
    log("udp traffic is from ipv4, now close ipv6fd=%llu,use ipv4fd=%llu\n",
        (unsigned long long)sockets_.v6->socket(), (unsigned long long)socket);
    unused.push_back(std::move(sockets_.v6));
  } else if (sockets_.v6 && sockets_.v6->socket() == socket && sockets_.v4) {
    log("udp traffic is from ipv6, now close ipv4fd=%llu,use ipv6fd=%llu\n",
        (unsigned long long)sockets_.v4->socket(), (unsigned long long)socket);
    unused.push_back(std::move(sockets_.v4));
  }
  retireSockets(unused);

  timedOut_ = false;
  connTag_ = makeConnUuid();
  establishedTime_ = nowMs() / 1000;
  startInProgress_ = false;
  if (startCallback_) {
    auto callback = startCallback_;
    std::string hostPort = serverHostPort();
    defer([callback, hostPort] { callback->onStarted(hostPort); });
  }
  ackPacket(header.seqId, sessionId_);
  eraseRequestPackets(initSeqId_);
  log("sessionInitRsp, finished, sessionId=%llu,header.seqId=%u,reqSeqId=%u,nowms=%llu,costms=%llu,this=%llu\n",
      (unsigned long long)sessionId_, header.seqId, initSeqId_, (unsigned long long)now, (unsigned long long)costms,
      (unsigned long long)reinterpret_cast<uintptr_t>(this));
}

void UdpClientSession::processServerEccPubkeyChange(const UdpPacketHeader& header, const uint8_t* body,
                                                    size_t length) {
  if (sessionId_ != 0) {
    log("SessionChangePubkey giveup already finish\n");
    return;
  }
  // Like the init answer, it counts only as the answer to the init in flight.
  if (!startInProgress_ || keysWiped()) {
    log("SessionChangePubkey giveup, no key exchange in progress, seqId=%u\n", header.seqId);
    return;
  }
  if (header.seqId != initSeqId_) {
    log("SessionChangePubkey giveup, answers init seqId=%u, not the current %u\n", header.seqId, initSeqId_);
    return;
  }
  PackReader reader(body, length);
  KeyChangedBody change = readKeyChangedBody(reader);
  std::string proof = openKeyChangeProof(threadCipherFor(sessionKey_), header.seqId, change.sealedProof);
  if (proof != clientPublicKey_) {
    log("ServerEccPubkey Changed Rsp fail, decrypted invalid  pubkey\n");
    return;
  }
  if (change.newServerKey == serverKey_) {
    log("ServerEccPubkey giveup already finished\n");
    return;
  }
  if (change.newServerKey.size() != crypto_scalarmult_curve25519_BYTES) {
    log("ServerEccPubkey giveup, new key of %zu bytes\n", change.newServerKey.size());
    return;
  }
  serverKey_ = change.newServerKey;
  sessionId_ = 0;
  eraseRequestPackets(header.seqId);
  startInProgress_ = false;
  resetNet(networkType_, true);
}

void UdpClientSession::processSessionFailNotice(const UdpPacketHeader& header, const uint8_t* body, size_t length) {
  PackReader reader(body, length);
  if (readSessionFailedBody(reader) != serverKey_) {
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
    notify.connUuid = connUuid_;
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

void UdpClientSession::failAllCalls(const char* reason) {
  for (auto& entry : calls_) failCall(entry.second->callback, -1, reason);
  calls_.clear();
}

void UdpClientSession::pushNotify(SessionNotify notify) {
  int kind = notify.kind;
  if (ownerQueue_ != nullptr && !ownerQueue_->push(std::move(notify)))
    log("owner queue full, notice of kind %d dropped\n", kind);
}

void UdpClientSession::processSessionTimeouted() {
  SessionLock lock(*this);
  if (sessionId_ == 0) return;
  log("enter processSessionTimeouted\n");
  sessionId_ = 0;
  timedOut_ = true;
  startInProgress_ = false;
  if (startCallback_) {
    auto callback = startCallback_;
    std::string hostPort = serverHostPort();
    defer([callback, hostPort] { callback->onFailed(hostPort); });
  }
  failAllCalls("session closed");
  clearStore();
  received_.clear();
  SessionNotify notify;
  notify.kind = SessionNotify::kSessionClosed;
  notify.hostPort = serverHostPort();
  notify.connUuid = connUuid_;
  pushNotify(std::move(notify));
  retireKeys();
}

void UdpClientSession::processSessionClose(const UdpPacketHeader& header) {
  log("enter processSessionClose, sessionId=%llu,header.sessionId=%llu,srvhost=%s\n", (unsigned long long)sessionId_,
      (unsigned long long)header.sessionId, host_.c_str());
  if (sessionId_ == 0 || sessionId_ != header.sessionId) return;
  failAllCalls("session closed");
  sessionId_ = 0;
  clearStore();
  SessionNotify notify;
  notify.kind = SessionNotify::kSessionClosed;
  notify.hostPort = serverHostPort();
  notify.connUuid = connUuid_;
  pushNotify(std::move(notify));
  retireKeys();
}

void UdpClientSession::closeSession() {
  SessionLock lock(*this);
  clearStore();
  if (ownerQueue_ != nullptr) {
    ownerQueue_ = nullptr;
    startCallback_.reset();
    if (sessionId_ != 0) {
      uint32_t seqId = seq_.next();
      UdpPacketHeader header;
      header.seqId = seqId;
      header.netType = headerNetTypeFor(cmdtype::kSessionClose, networkType_);
      header.cmdType = cmdtype::kSessionClose;
      header.sessionId = sessionId_;
      std::string packet = sealedControlPacket(threadCipherFor(sessionKey_), header,
                                               writeSessionRefFields(SessionRefFields{sessionId_, serverKey_}));
      saveOutPacket(makeRecord(seqId, seqId, std::move(packet), false));
    }
  }
  sessionId_ = 0;
  connTag_.clear();
  clearStore();
  wipeKeys();
}

void UdpClientSession::destroy() {
  std::vector<std::shared_ptr<SessionSocket>> sockets;
  {
    SessionLock lock(*this);
    if (destroyed_) return;
    log("enter UdpClientSession::destroy()\n");
    destroyed_ = true;
    for (auto& channel : channels_) channel.reset();
    if (sockets_.v4) log("enter clientsession destory, clientIpV4Fd_=%llu\n", (unsigned long long)sockets_.v4->socket());
    if (sockets_.v6) log("enter clientsession destory, clientIpV6Fd_=%llu\n", (unsigned long long)sockets_.v6->socket());
    if (sockets_.v4) sockets.push_back(std::move(sockets_.v4));
    if (sockets_.v6) sockets.push_back(std::move(sockets_.v6));
    for (auto& s : retiredSockets_) sockets.push_back(std::move(s));
    retiredSockets_.clear();
    for (auto& s : sockets) s->retire();
    ResendPacketSessionMgr::getInstance().UnRegistConnect(connUuid_);
    log("UnRegistConnect connUuid=%s\n", connUuid_.c_str());
    clearStore();
    // Nobody else would ever tell these callers: the resend pass no longer
    // visits a destroyed session.
    failAllCalls("session closed");
    if (startCallback_) {
      auto callback = startCallback_;
      std::string hostPort = serverHostPort();
      defer([callback, hostPort] { callback->onFailed(hostPort); });
      startCallback_.reset();
    }
    ownerQueue_ = nullptr;
    sessionId_ = 0;
    connTag_.clear();
    reassembly_.clear();
    wipeKeys();
  }
  // The readers need the lock to finish what they are doing, so they are
  // waited for only after it has been released.
  for (auto& s : sockets) {
    if (!s->waitReaderEnded(kReaderEndWaitMs)) log("destroy: a reader did not end in time\n");
  }
}

}  // namespace udpcomm
}  // namespace kiv
