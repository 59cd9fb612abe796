// Key exchange, the server's key change, and every way a session ends.
#include "kivnet/session_lifecycle.h"

#include <sodium.h>

#include "kivnet/command_types.h"
#include "kivnet/conn_uuid.h"
#include "kivnet/control_seal.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/session_callback.h"
#include "kivnet/thread_cipher_cache.h"
#include "kivnet/wait_object.h"

namespace kiv {
namespace udpcomm {

// Blocks the calling thread until the key exchange reports a result or kSessionStartTimeoutMs
// passes, and returns true just for result 0. The mutex is taken in short stretches and is free
// during the wait: onStarted and onFailed are deferred until that mutex is released, so waiting
// under it would hold up the very call that ends the wait.
bool SessionLifecycle::start(SessionNotices::OwnerQueue* ownerQueue) {
  {
    SessionLock lock(context_.mutex);
    notices_.setOwnerQueue(ownerQueue);
  }
  ResendPacketSessionMgr::getInstance().Start();
  auto wait = std::make_shared<WaitObject>();
  auto callback = std::make_shared<DefaultSyncSessionCallback>(wait);
  {
    SessionLock lock(context_.mutex);
    // Destroyed from another thread (its owner stops): the exchange would be
    // given up and nothing would end the wait below before its time-out.
    if (context_.destroyed) {
      context_.log.log("giveup start, session destroyed\n");
      return false;
    }
    // Set before the exchange begins, since sessionInitRsp and startFailed report to whatever
    // callback they find here.
    exchange_.callback = callback;
  }
  asyncStartSession();
  wait->wait(kSessionStartTimeoutMs);
  SessionLock lock(context_.mutex);
  int result = callback->result();
  // Another start() may have put its own callback here during the wait; that one must stay.
  if (exchange_.callback == callback) exchange_.callback.reset();
  // The received window keeps the init answer's number: the key that sealed
  // it stays, and a copy of the answer must not count as new.
  return result == 0;
}

// Opens fresh sockets and sends the init packet, then returns without waiting. A wiped session
// cannot be started again, because its session key is gone, and a second call during a running
// exchange is refused so that initSeqId keeps naming the one init in flight.
void SessionLifecycle::asyncStartSession() {
  SessionLock lock(context_.mutex);
  SessionLog& log = context_.log;
  if (context_.destroyed) {
    log.log("giveup asyncStartSession, session destroyed\n");
    return;
  }
  if (context_.keys.wiped()) {
    log.log("giveup asyncStartSession, the session has ended\n");
    return;
  }
  if (exchange_.inProgress) {
    log.log("giveup asyncStartSessionm, already logining...\n");
    return;
  }
  exchange_.inProgress = true;
  exchange_.startTime = context_.nowMs();

  const SessionIdentity& identity = context_.identity;
  SocketSet::SocketList previous;
  context_.sockets.reopen(identity.host, identity.port, log, previous);
  context_.sockets.startReaders(identity.connUuid, log);

  // This number serves three times: in the packet header, in the IV that seals the init block, and
  // as the mark by which sessionInitRsp and processServerEccPubkeyChange recognise an answer. The
  // three must agree.
  uint32_t seqId = context_.seq.next();
  exchange_.initSeqId = seqId;
  SessionKeys& keys = context_.keys;
  std::string sealed = keys.sealInitBlock(seqId, identity.deviceKey, identity.appName, log);
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = headerNetTypeFor(cmdtype::kSessionInit, context_.timing.networkType());
  header.cmdType = cmdtype::kSessionInit;
  header.sessionId = context_.sessionId;
  // The packet itself is plain, with the session key inside the sealed block. The client's public
  // key travels beside the block because the shared secret is derived from that key pair.
  calls_.saveInit(seqId, plainControlPacket(header, writeInitPacketBody(InitPacketBody{
                                                        keys.serverKey(), keys.clientPublicKey(), sealed})));
  context_.sockets.retire(previous);
}

// Turns the server's answer into an established session. An answer has to pass the checks on
// session id, key echo and init number before any state changes, so a refused one leaves the
// exchange running.
void SessionLifecycle::sessionInitRsp(const UdpPacketHeader& header, const std::string& fields, SOCKET socket) {
  SessionLog& log = context_.log;
  // A reference, not a copy: assigning to it below is what establishes the session in the shared
  // context.
  uint64_t& sessionId = context_.sessionId;
  log.log("enter sessionInitRsp,seqId=%u\n", header.seqId);
  // A repeat of the answer already accepted is acknowledged again but changes nothing, so the
  // handshake time and connTag stay as first set.
  if (sessionId != 0 && sessionId == header.sessionId) {
    log.log("enter sessionInitRsp,seqId=%u, sessionId=%llu Alreay Success\n", header.seqId,
            (unsigned long long)header.sessionId);
    acks_.ackPacket(header.seqId, sessionId);
    return;
  }
  // An answer revives nothing: it counts only while its key exchange runs.
  if (!exchange_.inProgress) {
    log.log("sessionInitRsp, no key exchange in progress, sessionId=%llu\n", (unsigned long long)header.sessionId);
    acks_.ackPacket(header.seqId, header.sessionId);
    return;
  }
  PackReader reader(fields);
  InitAnswerFields answer = readInitAnswerFields(reader);
  // Id 0 means no session throughout this class, so it can't be accepted as a new one.
  if (answer.sessionId != header.sessionId || header.sessionId == 0) {
    log.log("sessionInitRsp, sessionId not equal\n");
    return;
  }
  if (answer.clientKeyEcho != context_.keys.clientPublicKey()) {
    log.log("sessionInitRsp, tmpclienteccpubkey not equal\n");
    return;
  }
  if (answer.initSeqId != exchange_.initSeqId) {
    log.log("sessionInitRsp, answers init seqId=%u, not the current %u\n", answer.initSeqId, exchange_.initSeqId);
    return;
  }
  uint64_t now = context_.nowMs();
  // Unsigned, so a clock reading earlier than the start would wrap to a huge value; it counts as 0
  // instead. A start at 1000 and an answer at 1080 give 80 ms, subject to kRttCapMs.
  uint64_t costms = now >= exchange_.startTime ? now - exchange_.startTime : 0;
  context_.timing.setHandshakeRtt(costms < kRttCapMs ? costms : kRttCapMs);
  sessionId = header.sessionId;

  context_.sockets.keepOnly(socket, log);

  timedOut_ = false;
  context_.connTag = makeConnUuid();
  establishedTime_ = context_.nowMs() / 1000;
  exchange_.inProgress = false;
  if (exchange_.callback) {
    // The closure holds its own copies, as it runs after the mutex is fully released, when start()
    // may already have reset exchange_.callback.
    auto callback = exchange_.callback;
    std::string hostPort = context_.serverHostPort();
    context_.mutex.defer([callback, hostPort] { callback->onStarted(hostPort); });
  }
  acks_.ackPacket(header.seqId, sessionId);
  // The init has been answered, so it must leave the store or it would still count as waiting for
  // an acknowledgement.
  calls_.store().eraseRequest(exchange_.initSeqId);
  log.log("sessionInitRsp, finished, sessionId=%llu,header.seqId=%u,reqSeqId=%u,nowms=%llu,costms=%llu,this=%llu\n",
          (unsigned long long)sessionId, header.seqId, exchange_.initSeqId, (unsigned long long)now,
          (unsigned long long)costms, (unsigned long long)reinterpret_cast<uintptr_t>(this));
}

// Takes over a new server key, but just while an init is unanswered and with proof sealed under
// this session's key. It then drops the old init and resets the network side.
void SessionLifecycle::processServerEccPubkeyChange(const UdpPacketHeader& header, const uint8_t* body,
                                                    size_t length) {
  SessionLog& log = context_.log;
  SessionKeys& keys = context_.keys;
  // Unsealed: anybody can send one, so its give-ups are dropped input.
  const uint64_t now = context_.nowMs();
  if (context_.sessionId != 0) {
    log.logDrop(now, "SessionChangePubkey giveup already finish\n");
    return;
  }
  // Like the init answer, it counts only as the answer to the init in flight.
  if (!exchange_.inProgress || keys.wiped()) {
    log.logDrop(now, "SessionChangePubkey giveup, no key exchange in progress, seqId=%u\n", header.seqId);
    return;
  }
  if (header.seqId != exchange_.initSeqId) {
    log.logDrop(now, "SessionChangePubkey giveup, answers init seqId=%u, not the current %u\n", header.seqId,
                exchange_.initSeqId);
    return;
  }
  PackReader reader(body, length);
  KeyChangedBody change = readKeyChangedBody(reader);
  std::string proof = openKeyChangeProof(threadCipherFor(keys.sessionKey()), header.seqId, change.sealedProof);
  // The proof must open to this client's own public key, which ties the message to the current key
  // pair.
  if (proof != keys.clientPublicKey()) {
    log.logDrop(now, "ServerEccPubkey Changed Rsp fail, decrypted invalid  pubkey\n");
    return;
  }
  if (change.newServerKey == keys.serverKey()) {
    log.logDrop(now, "ServerEccPubkey giveup already finished\n");
    return;
  }
  // sealInitBlock needs a key of exactly this size to derive a shared secret; with another size it
  // would leave the init block empty.
  if (change.newServerKey.size() != crypto_scalarmult_curve25519_BYTES) {
    log.logDrop(now, "ServerEccPubkey giveup, new key of %zu bytes\n", change.newServerKey.size());
    return;
  }
  keys.setServerKey(change.newServerKey);
  context_.sessionId = 0;
  calls_.store().eraseRequest(header.seqId);
  // Cleared before the reset, because asyncStartSession gives up while an exchange is marked as
  // running.
  exchange_.inProgress = false;
  context_.resetNet(context_.timing.networkType(), true);
}

// Mirrors the first give-ups of processServerEccPubkeyChange; the two sets of conditions have to
// change together.
bool SessionLifecycle::answersInitInFlight(const UdpPacketHeader& header) const {
  return context_.sessionId == 0 && exchange_.inProgress && !context_.keys.wiped() &&
         header.seqId == exchange_.initSeqId;
}

// Ends nothing itself: a notice that names the right server key merely goes to notices_, which
// checks with the server first. processSessionFail, by contrast, ends a matching session at once.
void SessionLifecycle::processSessionFailNotice(const UdpPacketHeader& header, const uint8_t* body, size_t length,
                                                uint64_t sealedIn) {
  PackReader reader(body, length);
  if (readSessionFailedBody(reader) != context_.keys.serverKey()) {
    context_.log.logDrop(context_.nowMs(), "giveup SessionFail ntf from server, invalid key\n");
    return;
  }
  notices_.failNotice(header.sessionId, sealedIn);
}

void SessionLifecycle::processSessionFail(const UdpPacketHeader& header) {
  uint64_t sessionId = context_.sessionId;
  if (sessionId == 0 || sessionId != header.sessionId) {
    context_.log.logDrop(context_.nowMs(), "giveup processSessionFail,sessionId_=%llu,header.sessionId=%llu\n",
                         (unsigned long long)sessionId, (unsigned long long)header.sessionId);
    return;
  }
  context_.log.log("processSessionFail, restart sessionid=%llu\n", (unsigned long long)sessionId);
  processSessionTimeouted();
}

// Leaves exchange_.callback in place; the deferred closure has its own pointer, so destroyed() can
// reset the field straight afterwards.
void SessionLifecycle::startFailed() {
  if (!exchange_.callback) return;
  auto callback = exchange_.callback;
  std::string hostPort = context_.serverHostPort();
  context_.mutex.defer([callback, hostPort] { callback->onFailed(hostPort); });
}

// May be called with the mutex already held, since it is recursive. Setting sessionId to 0 makes a
// second call return early, so callers are failed and the owner told once per established session.
void SessionLifecycle::processSessionTimeouted() {
  SessionLock lock(context_.mutex);
  if (context_.sessionId == 0) return;
  context_.log.log("enter processSessionTimeouted\n");
  context_.sessionId = 0;
  timedOut_ = true;
  exchange_.inProgress = false;
  startFailed();
  calls_.failAll("session closed");
  calls_.store().clear();
  notices_.closed();
  retireKeys();
}

// The server's own close. Unlike a time-out it leaves timedOut_ as it was.
void SessionLifecycle::processSessionClose(const UdpPacketHeader& header) {
  uint64_t sessionId = context_.sessionId;
  if (sessionId == 0 || sessionId != header.sessionId) {
    context_.log.logDrop(context_.nowMs(), "giveup processSessionClose, sessionId=%llu,header.sessionId=%llu\n",
                         (unsigned long long)sessionId, (unsigned long long)header.sessionId);
    return;
  }
  context_.log.log("enter processSessionClose, sessionId=%llu,header.sessionId=%llu,srvhost=%s\n",
                   (unsigned long long)sessionId, (unsigned long long)header.sessionId,
                   context_.identity.host.c_str());
  calls_.failAll("session closed");
  context_.sessionId = 0;
  calls_.store().clear();
  notices_.closed();
  retireKeys();
}

void SessionLifecycle::closeSession() {
  SessionLock lock(context_.mutex);
  calls_.store().clear();
  // forgetOwner() returns true just the first time after an owner was set, so a repeated close
  // sends no second message. The close packet is sealed, so it has to be made while sessionId and
  // the keys still exist.
  if (notices_.forgetOwner()) {
    exchange_.callback.reset();
    if (context_.sessionId != 0)
      calls_.saveSealedControl(cmdtype::kSessionClose, writeSessionRefFields(SessionRefFields{
                                                           context_.sessionId, context_.keys.serverKey()}));
  }
  context_.sessionId = 0;
  context_.connTag.clear();
  // Cleared a second time so that nothing stored for the close packet stays behind to be resent.
  calls_.store().clear();
  wipeKeys();
}

void SessionLifecycle::destroyed() {
  calls_.store().clear();
  // Nobody else would ever tell these callers: the resend pass no longer
  // visits a destroyed session.
  calls_.failAll("session closed");
  startFailed();
  exchange_.callback.reset();
  notices_.forgetOwner();
  context_.sessionId = 0;
  context_.connTag.clear();
  calls_.table().fragments().clear();
  // Wipes at once, as closeSession does, instead of going through retireKeys, which may put the
  // wipe off.
  wipeKeys();
}

// keys.wipe() returns false once the keys are gone, so repeated endings log a single line.
void SessionLifecycle::wipeKeys() {
  if (context_.keys.wipe()) context_.log.log("session ended, its keys are wiped\n");
}

// Used when a time-out or the server ends the session. If putOffWipe() returns true, the keys
// outlive this call.
void SessionLifecycle::retireKeys() {
  if (!acks_.received().putOffWipe()) wipeKeys();
}

}  // namespace udpcomm
}  // namespace kiv
