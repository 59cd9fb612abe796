#include <winsock2.h>

#include <exception>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "kivnet/library_log.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/server_list.h"
#include "kivnet/split_string.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

using udpcomm::ResendPacketSessionMgr;
using udpcomm::UdpClientSession;
using udpcomm::UdpSessionConfig;

namespace {

const char kUdpPrefix[] = "udp://";
const char kAppName[] = "Dostrel";

}  // namespace

void KivRpcUdpProxy::connect() {
  MutexLock lock(mutex_);
  if (connecting_ || !running_) return;
  std::string candidates = joinServerList();
  if (candidates.empty()) candidates = mappedServerList();
  if (candidates.empty()) candidates = serverUrl_;
  std::vector<std::string> list;
  splitString(candidates, ',', list);
  serverList_ = list;
  connecting_ = true;
  auto self = shared_from_this();
  try {
    startThread([self] { self->connectLoop(); });
  } catch (const std::exception&) {
    connecting_ = false;
  }
}

std::string KivRpcUdpProxy::joinServerList() {
  MutexLock lock(mutex_);
  return joinNonEmpty(serverList_);
}

std::string KivRpcUdpProxy::mappedServerList() {
  MutexLock lock(mutex_);
  std::string url = serverUrl_;
  if (url.compare(0, sizeof(kUdpPrefix) - 1, kUdpPrefix) != 0) url = kUdpPrefix + url;
  AllotDnsMapping& mapping = options_.mapping != nullptr ? *options_.mapping : AllotDnsMapping::getInstance();
  std::string joined = joinNonEmpty(mapping.getServerList(url));
  return joined.empty() ? serverUrl_ : joined;
}

void KivRpcUdpProxy::connectLoop() {
  {
    MutexLock lock(mutex_);
    connecting_ = true;
    loggedIn_ = false;
  }
  bool connected = false;
  while (running_) {
    try {
      connected = connectOnce();
    } catch (const std::exception& error) {
      log("connect round failed: %s", error.what());
      connected = false;
    }
    if (connected || waitForStop(options_.connectRetryMs)) break;
  }
  std::vector<OutgoingCall> flushed;
  Callbacks overdue;
  Session session;
  {
    MutexLock lock(mutex_);
    connecting_ = false;
    if (running_ && connected) {
      onLogined(flushed, overdue);
      session = session_;
    }
  }
  for (const auto& callback : overdue) reportFailure(callback, kRpcNoLoginInTime);
  for (const OutgoingCall& call : flushed) sendCall(session, call);
}

bool KivRpcUdpProxy::connectOnce() {
  std::vector<std::string> candidates;
  {
    MutexLock lock(mutex_);
    candidates = serverList_;
  }
  for (const std::string& entry : candidates) {
    if (!running_) return false;
    std::string host;
    int port = options_.defaultPort;
    if (!parseHostPort(entry, host, port)) {
      log("candidate %s is not a UDP server; skipped", entry.c_str());
      continue;
    }
    if (openSession(host, port)) return true;
    if (port != options_.fallbackPort && running_ && openSession(host, options_.fallbackPort)) return true;
  }
  std::vector<std::string> fresh;
  splitString(mappedServerList(), ',', fresh);
  MutexLock lock(mutex_);
  if (!sameServerList(fresh, serverList_)) {
    lastServerList_ = serverList_;
    serverList_ = fresh;
  }
  return false;
}

bool KivRpcUdpProxy::openSession(const std::string& host, int port) {
  if (port <= 0 || port > 65535) {
    log("%s has no usable port (%d)", host.c_str(), port);
    return false;
  }
  UdpSessionConfig config;
  config.deviceKey = deviceKeyHolder();
  config.mode = 22;
  config.networkType = 3;
  std::string serverKey;
  {
    MutexLock lock(mutex_);
    serverKey = serverKey_;
  }
  auto session = std::make_shared<UdpClientSession>(serverKey, host, uint16_t(port), config);
  {
    MutexLock lock(mutex_);
    keepAliveTag_ = session->connUuid();
  }
  session->setAppName(kAppName);
  session->setLogCallback(kiv::discardLogLine);
  ResendPacketSessionMgr::getInstance().Regist(session);
  bool started = session->start(&notifyQueue_);

  Session previous;
  {
    MutexLock lock(mutex_);
    previous = session_;
    session_ = session;
  }
  if (previous) {
    ResendPacketSessionMgr::getInstance().UnRegistConnect(previous);
    previous->destroy();
    // Calls still in flight on the replaced session would otherwise wait for
    // an answer that can no longer come.
    failCallsOf(previous->connUuid());
  }
  if (!started) {
    {
      MutexLock lock(mutex_);
      if (keepAliveTag_ == session->connUuid()) keepAliveTag_.clear();
    }
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
  }
  return started;
}

void KivRpcUdpProxy::onLogined(std::vector<OutgoingCall>& flushed, Callbacks& overdue) {
  MutexLock lock(mutex_);
  loggedIn_ = true;
  flushDeferredCalls(flushed, overdue);
  startKeepAlive();
}

void KivRpcUdpProxy::flushDeferredCalls(std::vector<OutgoingCall>& flushed, Callbacks& overdue) {
  MutexLock lock(mutex_);
  int64_t now = int64_t(nowMs());
  std::string tag = session_ ? session_->connUuid() : std::string();
  for (auto& entry : deferredCalls_) {
    const DeferRpcObject& call = *entry.second;
    int64_t remaining = int64_t(call.createTime) + call.timeoutMs - now;
    // A call whose time ran out before the login fails as one that never got
    // a login; sent now, the session would grant it a fresh time-out.
    if (remaining <= 0) {
      if (call.callback) overdue.push_back(call.callback);
      continue;
    }
    if (remaining > call.timeoutMs) remaining = call.timeoutMs;
    uint64_t seqId = nextSeqId();
    if (call.callback) pendingCalls_[seqId] = PendingCall{call.callback, tag};
    flushed.push_back(OutgoingCall{call.method, call.param, int(remaining), seqId, bool(call.callback)});
  }
  if (!deferredCalls_.empty()) lastCallTime_ = now / 1000;
  deferredCalls_.clear();
}

}  // namespace kiv
