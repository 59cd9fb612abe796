// The process-wide client of the service's remote methods. A call is wrapped
// in the RPC envelope and sent as the session call "proxy" to the RPC access
// endpoint; the reply is unwrapped and handed to the caller's callback.
//
// The session is made on demand and kept while it is used: calls made before
// a login are held back (and fail with -4 when no login comes in time), the
// server is pinged while logged in, the login is dropped after a minute
// without calls, and a session that the server ends is replaced.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/rpc_proxy_options.h"
#include "kivnet/session_config.h"

namespace kiv {

namespace udpcomm {
class UdpClientSession;
}

// Failure codes a caller's OnRpcFail receives besides the service's own.
constexpr int kRpcSessionFailure = -1;
constexpr int kRpcNoLoginInTime = -4;

// A call held back until the session is up.
struct DeferRpcObject {
  std::string method;  // the session method, always "proxy"
  std::string param;   // the serialised envelope
  int timeoutMs = 5000;
  uint64_t createTime = 0;  // ms since 1970
  uint64_t seqId = 0;
  std::shared_ptr<AsyncRpcCallbackBase> callback;  // may be empty
};

class KivRpcUdpProxy : public std::enable_shared_from_this<KivRpcUdpProxy> {
 public:
  // Made on first use and never destroyed: its threads hold references to it
  // for the life of the process.
  static std::shared_ptr<KivRpcUdpProxy> getInstance();

  // The process uses getInstance; tools and tests may make their own (and
  // end them with shutdown).
  KivRpcUdpProxy();
  ~KivRpcUdpProxy();
  KivRpcUdpProxy(const KivRpcUdpProxy&) = delete;
  KivRpcUdpProxy& operator=(const KivRpcUdpProxy&) = delete;

  // Before init.
  void configure(const RpcProxyOptions& options);

  // Starts the proxy: its time-out sweep and notification threads and the
  // first connect. `serverUrl` is the RPC access endpoint (udp://host:443).
  // A second call replaces the endpoint and the key and starts nothing.
  void init(const std::string& serverKey, const std::string& serverUrl);

  // The user that later envelopes carry (uid 0 and an empty token: none).
  void setUser(const std::string& token, int64_t uid);
  int64_t uid();
  std::string token();

  // Sends one call; exactly one of OnRpcSuccess or OnRpcFail reaches a
  // non-empty callback later (or at once, with -1, when the live session is
  // no longer connected or the proxy does not run). An empty callback makes
  // the call one-way.
  void asyncCall(const std::string& method, const std::string& request,
                 std::shared_ptr<AsyncRpcCallbackBase> callback);

  // Completions of the session calls (through DefaultRpcProxyCallback).
  virtual void onCallResponse(uint64_t seqId, const std::string& reply);
  virtual void onCallFailure(uint64_t seqId, int code);

  // Ends every thread and the session; calls still waiting fail with -1.
  void shutdown();

  // --- state, for the facade's logging and for tests ---

  bool loggedIn();
  bool connecting();
  size_t pendingCallCount();
  size_t deferredCallCount();
  std::vector<std::string> serverList();
  std::vector<std::string> lastServerList();
  // connUuid of the session the keep-alive watches; empty when none.
  std::string keepAliveTag();

 private:
  struct PendingCall {
    std::shared_ptr<AsyncRpcCallbackBase> callback;
    std::string sessionTag;  // connUuid of the session the call went out on
  };
  struct OutgoingCall {
    std::string method;
    std::string param;
    int timeoutMs = 0;
    uint64_t seqId = 0;
    bool withCallback = false;
  };
  using Session = std::shared_ptr<udpcomm::UdpClientSession>;
  using Callbacks = std::vector<std::shared_ptr<AsyncRpcCallbackBase>>;

  // connecting (rpc_proxy_connect.cpp)
  void connect();
  void connectLoop();
  bool connectOnce();
  bool openSession(const std::string& host, int port);
  void onLogined(std::vector<OutgoingCall>& flushed, Callbacks& overdue);
  void flushDeferredCalls(std::vector<OutgoingCall>& flushed, Callbacks& overdue);
  std::string mappedServerList();
  std::string joinServerList();

  // keep-alive and the background threads (rpc_proxy_keepalive.cpp)
  void startKeepAlive();
  void keepAliveLoop(const std::string& tag);
  Session sendPing();
  void sweepLoop();
  void checkDeferredTimeouts();
  void notifyLoop();

  // calls and completions (kiv_rpc_udp_proxy.cpp)
  uint64_t nextSeqId();
  void sendCall(const Session& session, const OutgoingCall& call);
  void failCallsOf(const std::string& sessionTag);
  void reportSuccess(const std::shared_ptr<AsyncRpcCallbackBase>& callback, const std::string& data);
  void reportFailure(const std::shared_ptr<AsyncRpcCallbackBase>& callback, int code);
  void startThread(std::function<void()> body);
  // Waits up to `ms`; true when the proxy is being shut down.
  bool waitForStop(DWORD ms);
  uint64_t nowMs();
  int64_t nowSec() { return int64_t(nowMs() / 1000); }
  void log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  HANDLE mutex_;
  std::string serverUrl_;
  std::string serverKey_;
  std::vector<std::string> serverList_;
  std::vector<std::string> lastServerList_;
  bool connecting_ = false;
  std::atomic<bool> running_{false};
  bool inited_ = false;
  bool loggedIn_ = false;
  std::map<uint64_t, PendingCall> pendingCalls_;
  std::map<uint64_t, std::shared_ptr<DeferRpcObject>> deferredCalls_;
  int64_t uid_ = 0;
  std::string token_;
  std::atomic<int64_t> seqId_{0};
  int64_t lastPingTime_ = 0;
  int pingIntervalSec_ = 30;
  int64_t lastCallTime_ = 0;
  std::string keepAliveTag_;
  Session session_;
  BlockingQueue<udpcomm::SessionNotify> notifyQueue_;

  RpcProxyOptions options_;
  HANDLE stopEvent_;
  std::vector<HANDLE> threads_;
};

}  // namespace kiv
