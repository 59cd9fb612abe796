/*
 * Sends application calls to the server over a UDP session, wrapping each in an envelope with the
 * user's id and token. init starts the sweep and notification threads and a connect; asyncCall
 * then sends at once when logged in, or defers the call and asks for a connection. Callbacks wait
 * in calls_ under a sequence number until onCallResponse, onCallFailure or shutdown takes them.
 * The mutex guards the user, session and login state, while sends and failure reports run outside
 * it.
 */
#include <winsock2.h>

#include "kivnet/kiv_rpc_udp_proxy.h"

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "kivnet/client_info.h"
#include "kivnet/clock.h"
#include "kivnet/default_rpc_proxy_callback.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/service_session.h"
#include "kivnet/udp_client_session.h"
#include "kivnet/wipe_string.h"

namespace kiv {

using udpcomm::SessionNotify;

namespace {

const char kProxyMethod[] = "proxy";
// Wakes the notification thread at shutdown; no session queues this kind.
constexpr int kStopNotifyKind = -1;

}  // namespace

std::shared_ptr<KivRpcUdpProxy> KivRpcUdpProxy::getInstance() {
  // Must be owned by a shared_ptr, because init and sendCall use shared_from_this.
  static const std::shared_ptr<KivRpcUdpProxy> instance = std::make_shared<KivRpcUdpProxy>();
  return instance;
}

KivRpcUdpProxy::KivRpcUdpProxy() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {
  if (!mutex_) throw std::runtime_error("KivRpcUdpProxy: cannot create its mutex");
}

KivRpcUdpProxy::~KivRpcUdpProxy() { wipeString(token_); }

// The first init passes the interval options on to keepAlive_, so they have to be configured
// before it.
void KivRpcUdpProxy::configure(const RpcProxyOptions& options) {
  MutexLock lock(mutex_.get());
  options_ = options;
  reports_.setLog(options.log);
}

uint64_t KivRpcUdpProxy::nowMs() { return options_.nowMs ? options_.nowMs() : nowMicros() / 1000; }

void KivRpcUdpProxy::init(const std::string& serverKey, const std::string& serverUrl) {
  MutexLock lock(mutex_.get());
  candidates_.setEndpoint(serverUrl, options_.mapping);
  serverKey_ = serverKey;
  // A repeated init only replaces the endpoint and the server key; threads, user and call numbers
  // stay as they are.
  if (inited_) {
    // Its threads are gone and stay gone: a start here would leave every call failing unexplained.
    if (!running_) reports_.log("init after shutdown: the proxy does not start again");
    return;
  }
  connecting_ = false;
  running_ = true;
  uid_ = 0;
  loggedIn_ = false;
  keepAlive_.configure(options_.pingIntervalSec, options_.minPingGapSec, options_.idleLogoutSec);
  calls_.startSeq(int64_t(nowMs() / 1000));
  // Each thread's function holds a reference, so the proxy cannot be destroyed while its loops
  // run.
  auto self = shared_from_this();
  threads_.start([self] { self->sweepLoop(); });
  threads_.start([self] { self->notifyLoop(); });
  connect();
  inited_ = true;
}

// The user is written on the application's thread and read wherever a call
// is made, so both sides go through the lock.
void KivRpcUdpProxy::setUser(const std::string& token, int64_t uid) {
  MutexLock lock(mutex_.get());
  // Wiped before the assignment, which could otherwise free the old buffer or leave the tail of a
  // longer token in it.
  wipeString(token_);
  token_ = token;
  uid_ = uid;
}

int64_t KivRpcUdpProxy::uid() {
  MutexLock lock(mutex_.get());
  return uid_;
}

std::string KivRpcUdpProxy::token() {
  MutexLock lock(mutex_.get());
  return token_;
}

void KivRpcUdpProxy::asyncCall(const std::string& method, const std::string& request,
                               std::shared_ptr<AsyncRpcCallbackBase> callback) {
  com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
  envelope.set_method(method);
  envelope.set_param(request);
  fillClientInfo(envelope.mutable_client_info());
  {
    // Both values are read under one lock, so a concurrent setUser cannot pair one user's id with
    // another's token.
    MutexLock lock(mutex_.get());
    if (uid_ != 0) envelope.set_uid(uid_);
    if (!token_.empty()) envelope.set_token(token_);
  }
  SecretString bytes(serializeMessage(envelope));
  // The envelope's own copies of the token and of the request (a sign-in's
  // password) are wiped once the bytes are made; the bytes wipe themselves.
  if (envelope.has_token()) wipeString(*envelope.mutable_token());
  wipeString(*envelope.mutable_param());

  Session session;
  OutgoingCall call{kProxyMethod, bytes, options_.callTimeoutMs, calls_.nextSeqId(), bool(callback)};
  {
    MutexLock lock(mutex_.get());
    // Before init or after shutdown nothing would ever send a held-back call
    // or time it out.
    if (!running_) {
      reports_.log(method + " called while the proxy is not running");
    } else if (loggedIn_ && session_) {
      // The local copy keeps the session alive for the send below, which runs after the lock is
      // released and session_ may have been replaced.
      session = session_;
      // Registered before the send, so that even an immediate reply finds its callback.
      if (callback) calls_.addPending(call.seqId, callback, session->connUuid());
      keepAlive_.noteCall(int64_t(nowMs() / 1000));
    } else {
      auto deferred = std::make_shared<DeferRpcObject>();
      deferred->method = kProxyMethod;
      deferred->param = std::move(bytes);
      deferred->timeoutMs = options_.callTimeoutMs;
      deferred->createTime = nowMs();
      // The number taken above goes with the deferred call, so it is the same whether the call is
      // sent now or later.
      deferred->seqId = call.seqId;
      deferred->callback = std::move(callback);
      calls_.defer(std::move(deferred));
      connect();
      return;
    }
  }
  // Only a call made while the proxy is not running gets here without a session.
  if (!session) {
    reports_.fail({callback}, kRpcSessionFailure);
    return;
  }
  sendCall(session, call);
}

void KivRpcUdpProxy::sendCall(const Session& session, const OutgoingCall& call) {
  std::shared_ptr<RpcCallback> completion;
  if (call.withCallback) {
    completion = std::make_shared<DefaultRpcProxyCallback>(call.method, call.seqId, shared_from_this());
  }
  try {
    session->asyncSendRpc(call.method, call.param, call.timeoutMs, completion);
  } catch (const std::exception& error) {
    reports_.log("call " + std::to_string(call.seqId) + " could not be sent: " + error.what());
    // The completion may not run after a failed send, so the pending callback is failed here. A
    // call made without a callback has no pending entry and leaves only the log line.
    onCallFailure(call.seqId, kRpcSessionFailure);
  }
}

void KivRpcUdpProxy::onCallResponse(uint64_t seqId, const std::string& reply) {
  if (RpcProxyReports::Callback callback = calls_.takePending(seqId)) reports_.deliver(callback, seqId, reply);
}

void KivRpcUdpProxy::onCallFailure(uint64_t seqId, int code) {
  if (std::shared_ptr<AsyncRpcCallbackBase> callback = calls_.takePending(seqId)) reports_.fail({callback}, code);
}

// The order matters: new calls are refused first, then both loops are told to stop, with a queued
// notification to wake the one that may be waiting on the queue. Pending calls are failed last,
// once no thread of the proxy is left to complete them.
void KivRpcUdpProxy::shutdown() {
  running_ = false;
  threads_.requestStop();
  SessionNotify wake;
  wake.kind = kStopNotifyKind;
  notifyQueue_.push(wake);
  {
    MutexLock lock(mutex_.get());
    keepAliveTag_.clear();
    loggedIn_ = false;
  }
  // A connect thread waiting on a session's start would hold up the join.
  starting_.stop();
  // The mutex is not held here, since a thread waiting for it could then never finish and the join
  // would hang.
  threads_.join(INFINITE);
  Session session;
  {
    MutexLock lock(mutex_.get());
    // Swapped out under the lock but dropped outside it, so that ending the session does not block
    // other users of the mutex.
    session.swap(session_);
  }
  dropReplacedSession(session);
  reports_.fail(calls_.takeAll(), kRpcSessionFailure);
}

bool KivRpcUdpProxy::loggedIn() {
  MutexLock lock(mutex_.get());
  return loggedIn_;
}

bool KivRpcUdpProxy::connecting() {
  MutexLock lock(mutex_.get());
  return connecting_;
}

std::string KivRpcUdpProxy::keepAliveTag() {
  MutexLock lock(mutex_.get());
  return keepAliveTag_;
}

}  // namespace kiv
