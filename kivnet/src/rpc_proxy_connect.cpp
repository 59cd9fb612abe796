#include <winsock2.h>

#include <exception>
#include <string>

#include "kivnet/kiv_rpc_udp_proxy.h"
#include "kivnet/mutex_lock.h"
#include "kivnet/reconnect_backoff.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/service_session.h"
#include "kivnet/udp_client_session.h"

namespace kiv {

using udpcomm::ResendPacketSessionMgr;

namespace {

const char kAppName[] = "Dostrel";

}  // namespace

void KivRpcUdpProxy::connect(uint64_t fromMs, uint64_t delayMs) {
  MutexLock lock(mutex_.get());
  if (connecting_ || !running_) return;
  candidates_.prepareRound();
  connecting_ = true;
  auto self = shared_from_this();
  try {
    threads_.start([self, fromMs, delayMs] { self->connectLoop(fromMs, delayMs); });
  } catch (const std::exception& error) {
    reports_.log(std::string("connect: ") + error.what());
    connecting_ = false;
  }
}

void KivRpcUdpProxy::reconnect(const std::string& tag) {
  MutexLock lock(mutex_.get());
  // A session already replaced, or a round already under way (it makes the
  // session that replaces this one), costs no back-off.
  if (keepAliveTag_.empty() || tag != keepAliveTag_ || connecting_ || !running_) return;
  uint64_t now = nowMs();
  uint64_t delay = backoff_.delayAfterLoss(now);
  reports_.log("the session ended: connecting again in " + std::to_string(delay) + " ms");
  connect(now, delay);
}

void KivRpcUdpProxy::connectLoop(uint64_t fromMs, uint64_t delayMs) {
  {
    MutexLock lock(mutex_.get());
    connecting_ = true;
    loggedIn_ = false;
  }
  // Calls made meanwhile are held back, as during any connect.
  bool stopped = delayMs != 0 && waitOutDelay(fromMs, delayMs, [this] { return nowMs(); }, options_.keepAlivePollMs,
                                               [this](DWORD ms) { return threads_.waitForStop(ms); });
  bool connected = false;
  while (running_ && !stopped) {
    try {
      connected = candidates_.tryEach(
          options_.defaultPort, options_.fallbackPort, [this](const std::string& host, int port) { return openSession(host, port); },
          [this] { return !running_; }, [this](const std::string& line) { reports_.log(line); });
    } catch (const std::exception& error) {
      reports_.log(std::string("connect round failed: ") + error.what());
      connected = false;
    }
    if (connected || threads_.waitForStop(options_.connectRetryMs)) break;
  }
  RpcProxyCalls::Flush flush;
  Session session;
  {
    MutexLock lock(mutex_.get());
    connecting_ = false;
    if (!running_ || !connected) return;
    flush = onLogined();
    session = session_;
  }
  reports_.fail(flush.overdue, kRpcNoLoginInTime);
  for (const OutgoingCall& call : flush.calls) sendCall(session, call);
}

bool KivRpcUdpProxy::openSession(const std::string& host, int port) {
  std::string serverKey;
  {
    MutexLock lock(mutex_.get());
    serverKey = serverKey_;
  }
  Session session = makeServiceSession(serverKey, host, port, LogLineCallback());
  {
    MutexLock lock(mutex_.get());
    keepAliveTag_ = session->connUuid();
  }
  session->setAppName(kAppName);
  ResendPacketSessionMgr::getInstance().Regist(session);
  // Held so that shutdown ends the start rather than waiting it out.
  starting_.hold(session);
  bool started = session->start(&notifyQueue_);
  starting_.letGo(session);

  Session previous;
  {
    MutexLock lock(mutex_.get());
    previous = session_;
    session_ = session;
  }
  if (previous) {
    dropReplacedSession(previous);
    // Calls still in flight on the replaced session would otherwise wait for
    // an answer that can no longer come.
    reports_.fail(calls_.takePendingOf(previous->connUuid()), kRpcSessionFailure);
  }
  if (!started) {
    {
      MutexLock lock(mutex_.get());
      if (keepAliveTag_ == session->connUuid()) keepAliveTag_.clear();
    }
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
  }
  return started;
}

// On the connect thread with mutex_ held: the calls held back go out, and the
// overdue ones are reported, once the connect thread has released it.
RpcProxyCalls::Flush KivRpcUdpProxy::onLogined() {
  MutexLock lock(mutex_.get());
  loggedIn_ = true;
  int64_t now = int64_t(nowMs());
  backoff_.sessionUp(uint64_t(now));
  RpcProxyCalls::Flush flush = calls_.flushDeferred(uint64_t(now), session_ ? session_->connUuid() : std::string());
  if (flush.any) keepAlive_.noteCall(now / 1000);
  keepAlive_.begin(now / 1000);
  std::string tag = keepAliveTag_;
  auto self = shared_from_this();
  try {
    threads_.start([self, tag] { self->keepAliveLoop(tag); });
  } catch (const std::exception& error) {
    reports_.log(std::string("startKeepAlive: ") + error.what());
  }
  return flush;
}

}  // namespace kiv
