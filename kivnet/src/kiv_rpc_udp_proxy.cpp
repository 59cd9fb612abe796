#include <winsock2.h>

#include "kivnet/kiv_rpc_udp_proxy.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "message_bytes.h"
#include "rpcproxy.pb.h"
#include "kivnet/client_info.h"
#include "kivnet/clock.h"
#include "kivnet/default_rpc_proxy_callback.h"
#include "kivnet/function_thread.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

using udpcomm::ResendPacketSessionMgr;
using udpcomm::SessionNotify;

namespace {

const char kProxyMethod[] = "proxy";
// Wakes the notification thread at shutdown; no session queues this kind.
constexpr int kStopNotifyKind = -1;

}  // namespace

std::shared_ptr<KivRpcUdpProxy> KivRpcUdpProxy::getInstance() {
  // Never destroyed, on purpose: its threads may still run during static destruction.
  static auto* instance = new std::shared_ptr<KivRpcUdpProxy>(std::make_shared<KivRpcUdpProxy>());
  return *instance;
}

KivRpcUdpProxy::KivRpcUdpProxy() {
  mutex_ = CreateMutexW(nullptr, FALSE, nullptr);
  stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (mutex_ == nullptr || stopEvent_ == nullptr) {
    if (mutex_ != nullptr) CloseHandle(mutex_);
    if (stopEvent_ != nullptr) CloseHandle(stopEvent_);
    throw std::runtime_error("KivRpcUdpProxy: cannot create its mutex or event");
  }
}

// Threads hold references to the proxy, so none runs any more here.
KivRpcUdpProxy::~KivRpcUdpProxy() {
  for (HANDLE thread : threads_) CloseHandle(thread);
  CloseHandle(stopEvent_);
  CloseHandle(mutex_);
}

void KivRpcUdpProxy::configure(const RpcProxyOptions& options) {
  MutexLock lock(mutex_);
  options_ = options;
}

void KivRpcUdpProxy::log(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  emitLogLine(options_.log, "[KivRpcUdpProxy] %s", text);
}

uint64_t KivRpcUdpProxy::nowMs() { return options_.nowMs ? options_.nowMs() : nowMicros() / 1000; }

void KivRpcUdpProxy::init(const std::string& serverKey, const std::string& serverUrl) {
  MutexLock lock(mutex_);
  if (inited_) {
    serverUrl_ = serverUrl;
    serverKey_ = serverKey;
    return;
  }
  connecting_ = false;
  running_ = true;
  uid_ = 0;
  loggedIn_ = false;
  pingIntervalSec_ = options_.pingIntervalSec;
  lastPingTime_ = 0;
  lastCallTime_ = 0;
  serverUrl_ = serverUrl;
  serverKey_ = serverKey;
  seqId_ = nowSec();
  auto self = shared_from_this();
  startThread([self] { self->sweepLoop(); });
  startThread([self] { self->notifyLoop(); });
  connect();
  inited_ = true;
}

// The user is written on the application's thread and read wherever a call
// is made, so both sides go through the lock.
void KivRpcUdpProxy::setUser(const std::string& token, int64_t uid) {
  MutexLock lock(mutex_);
  token_ = token;
  uid_ = uid;
}

int64_t KivRpcUdpProxy::uid() {
  MutexLock lock(mutex_);
  return uid_;
}

std::string KivRpcUdpProxy::token() {
  MutexLock lock(mutex_);
  return token_;
}

uint64_t KivRpcUdpProxy::nextSeqId() { return uint64_t(++seqId_); }

void KivRpcUdpProxy::asyncCall(const std::string& method, const std::string& request,
                               std::shared_ptr<AsyncRpcCallbackBase> callback) {
  com::kiv::rpcproxy::proto::RpcProxyRequest envelope;
  envelope.set_method(method);
  envelope.set_param(request);
  fillClientInfo(envelope.mutable_client_info());
  {
    MutexLock lock(mutex_);
    if (uid_ != 0) envelope.set_uid(uid_);
    if (!token_.empty()) envelope.set_token(token_);
  }
  std::string bytes = serializeMessage(envelope);

  Session session;
  OutgoingCall call{kProxyMethod, bytes, 0, 0, bool(callback)};
  bool stopped = false;
  {
    MutexLock lock(mutex_);
    call.seqId = nextSeqId();
    call.timeoutMs = options_.callTimeoutMs;
    if (!running_) {
      stopped = true;
    } else if (loggedIn_ && session_) {
      session = session_;
      if (callback) pendingCalls_[call.seqId] = PendingCall{callback, session->connUuid()};
      lastCallTime_ = nowSec();
    } else {
      auto deferred = std::make_shared<DeferRpcObject>();
      deferred->method = kProxyMethod;
      deferred->param = std::move(bytes);
      deferred->timeoutMs = options_.callTimeoutMs;
      deferred->createTime = nowMs();
      deferred->seqId = call.seqId;
      deferred->callback = std::move(callback);
      deferredCalls_[call.seqId] = std::move(deferred);
      connect();
      return;
    }
  }
  // Before init or after shutdown nothing would ever send a held-back call
  // or time it out.
  if (stopped) {
    log("%s called while the proxy is not running", method.c_str());
    reportFailure(callback, kRpcSessionFailure);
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
    log("call %llu could not be sent: %s", (unsigned long long)call.seqId, error.what());
    onCallFailure(call.seqId, kRpcSessionFailure);
  }
}

void KivRpcUdpProxy::onCallResponse(uint64_t seqId, const std::string& reply) {
  std::shared_ptr<AsyncRpcCallbackBase> callback;
  {
    MutexLock lock(mutex_);
    auto it = pendingCalls_.find(seqId);
    if (it == pendingCalls_.end()) return;
    callback = it->second.callback;
    pendingCalls_.erase(it);
  }
  // A reply that is not an envelope carries no result: taking a missing ret
  // for 0 would report a failure as success.
  com::kiv::rpcproxy::proto::RpcProxyResponse response;
  if (!response.ParseFromString(reply)) {
    log("reply to call %llu is not a readable envelope (%zu bytes)", (unsigned long long)seqId, reply.size());
    reportFailure(callback, kRpcSessionFailure);
    return;
  }
  if (response.ret() != 0) {
    reportFailure(callback, response.ret());
  } else {
    reportSuccess(callback, response.data());
  }
}

void KivRpcUdpProxy::onCallFailure(uint64_t seqId, int code) {
  std::shared_ptr<AsyncRpcCallbackBase> callback;
  {
    MutexLock lock(mutex_);
    auto it = pendingCalls_.find(seqId);
    if (it == pendingCalls_.end()) return;
    callback = it->second.callback;
    pendingCalls_.erase(it);
  }
  reportFailure(callback, code);
}

void KivRpcUdpProxy::failCallsOf(const std::string& sessionTag) {
  Callbacks failed;
  {
    MutexLock lock(mutex_);
    for (auto it = pendingCalls_.begin(); it != pendingCalls_.end();) {
      if (it->second.sessionTag == sessionTag) {
        failed.push_back(it->second.callback);
        it = pendingCalls_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& callback : failed) reportFailure(callback, kRpcSessionFailure);
}

void KivRpcUdpProxy::reportSuccess(const std::shared_ptr<AsyncRpcCallbackBase>& callback, const std::string& data) {
  if (!callback) return;
  try {
    callback->OnRpcSuccess(data);
  } catch (const std::exception& error) {
    log("OnRpcSuccess threw: %s", error.what());
  } catch (...) {
    log("OnRpcSuccess threw");
  }
}

void KivRpcUdpProxy::reportFailure(const std::shared_ptr<AsyncRpcCallbackBase>& callback, int code) {
  if (!callback) return;
  try {
    callback->OnRpcFail(code);
  } catch (const std::exception& error) {
    log("OnRpcFail(%d) threw: %s", code, error.what());
  } catch (...) {
    log("OnRpcFail(%d) threw", code);
  }
}

void KivRpcUdpProxy::startThread(std::function<void()> body) {
  HANDLE thread = startFunctionThread(std::move(body));
  if (thread == nullptr) {
    log("cannot start a thread");
    throw std::runtime_error("KivRpcUdpProxy: cannot start a thread");
  }
  MutexLock lock(mutex_);
  // Connect and keep-alive threads come and go; forget the finished ones.
  forgetEndedThreads(threads_);
  threads_.push_back(thread);
}

bool KivRpcUdpProxy::waitForStop(DWORD ms) { return WaitForSingleObject(stopEvent_, ms) == WAIT_OBJECT_0; }

void KivRpcUdpProxy::shutdown() {
  running_ = false;
  SetEvent(stopEvent_);
  SessionNotify wake;
  wake.kind = kStopNotifyKind;
  notifyQueue_.push(wake);
  for (;;) {
    std::vector<HANDLE> threads;
    {
      MutexLock lock(mutex_);
      threads.swap(threads_);
      keepAliveTag_.clear();
      loggedIn_ = false;
    }
    if (threads.empty()) break;
    for (HANDLE thread : threads) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }
  Session session;
  Callbacks deferred;
  {
    MutexLock lock(mutex_);
    session.swap(session_);
    for (auto& entry : deferredCalls_) deferred.push_back(entry.second->callback);
    deferredCalls_.clear();
  }
  if (session) {
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
    session->destroy();
  }
  Callbacks pending;
  {
    MutexLock lock(mutex_);
    for (auto& entry : pendingCalls_) pending.push_back(entry.second.callback);
    pendingCalls_.clear();
  }
  for (const auto& callback : pending) reportFailure(callback, kRpcSessionFailure);
  for (const auto& callback : deferred) reportFailure(callback, kRpcSessionFailure);
}

bool KivRpcUdpProxy::loggedIn() {
  MutexLock lock(mutex_);
  return loggedIn_;
}

bool KivRpcUdpProxy::connecting() {
  MutexLock lock(mutex_);
  return connecting_;
}

size_t KivRpcUdpProxy::pendingCallCount() {
  MutexLock lock(mutex_);
  return pendingCalls_.size();
}

size_t KivRpcUdpProxy::deferredCallCount() {
  MutexLock lock(mutex_);
  return deferredCalls_.size();
}

std::vector<std::string> KivRpcUdpProxy::serverList() {
  MutexLock lock(mutex_);
  return serverList_;
}

std::vector<std::string> KivRpcUdpProxy::lastServerList() {
  MutexLock lock(mutex_);
  return lastServerList_;
}

std::string KivRpcUdpProxy::keepAliveTag() {
  MutexLock lock(mutex_);
  return keepAliveTag_;
}

}  // namespace kiv
