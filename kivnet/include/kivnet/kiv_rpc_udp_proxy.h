// The process-wide client of the service's remote methods. A call is wrapped
// in the RPC envelope and sent as the session call "proxy" to the RPC access
// endpoint; the reply is unwrapped and handed to the caller's callback.
//
// The session is made on demand and kept while it is used: calls made before
// a login are held back (and fail with -4 when no login comes in time), the
// server is pinged while logged in, the login is dropped after a minute
// without calls, and a session that the server ends (or that is found lost)
// is replaced after the back-off every session owner shares
// (ReconnectBackoff).
//
// A coordinator of parts: ServerCandidates (the servers a connect round
// tries), RpcProxyCalls (calls waiting for completions, calls held back, the
// call numbers), RpcProxyKeepAlive (ping and idle bookkeeping),
// RpcProxyReports (what reaches the callers' callbacks, and the log),
// ReconnectBackoff (the wait before a session that replaces a lost one),
// ThreadGroup (its threads and their stop event) and SessionsInFlight (the
// session being started, which shutdown ends so that the join is prompt).
// It keeps the login state and the live session itself.
// Threads: the application's (init, calls), the sessions' completion threads
// (onCallResponse, onCallFailure), and its own: the time-out sweep, the
// notification thread, one connect thread at a time, one keep-alive thread
// per login.
// Lock order: the session's lock, then mutex_ (a recursive Win32 mutex), then
// a part's lock; the parts' locks are leaves and never held together. No
// session call and no application callback is made while mutex_ is held.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "handles/scoped_handle.h"
#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/reconnect_backoff.h"
#include "kivnet/rpc_proxy_calls.h"
#include "kivnet/rpc_proxy_keep_alive.h"
#include "kivnet/rpc_proxy_options.h"
#include "kivnet/rpc_proxy_reports.h"
#include "kivnet/server_candidates.h"
#include "kivnet/session_config.h"
#include "kivnet/sessions_in_flight.h"
#include "kivnet/thread_group.h"

namespace kiv {

namespace udpcomm {
class UdpClientSession;
}

class KivRpcUdpProxy : public std::enable_shared_from_this<KivRpcUdpProxy> {
 public:
  // Made on first use. Its threads hold references to it, so it outlives
  // them however the process ends.
  static std::shared_ptr<KivRpcUdpProxy> getInstance();

  // The process uses getInstance; tools and tests may make their own (and
  // end them with shutdown).
  KivRpcUdpProxy();
  ~KivRpcUdpProxy();  // wipes the token
  KivRpcUdpProxy(const KivRpcUdpProxy&) = delete;
  KivRpcUdpProxy& operator=(const KivRpcUdpProxy&) = delete;

  // Before init.
  void configure(const RpcProxyOptions& options);

  // Starts the proxy: its time-out sweep and notification threads and the
  // first connect. `serverUrl` is the RPC access endpoint (udp://host:443).
  // A second call replaces the endpoint and the key and starts nothing; after
  // shutdown it logs that the proxy does not start again.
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
  size_t pendingCallCount() { return calls_.pendingCount(); }
  size_t deferredCallCount() { return calls_.deferredCount(); }
  std::vector<std::string> serverList() { return candidates_.list(); }
  std::vector<std::string> lastServerList() { return candidates_.lastList(); }
  // connUuid of the session the keep-alive watches; empty when none.
  std::string keepAliveTag();

 private:
  using Session = std::shared_ptr<udpcomm::UdpClientSession>;

  // connecting (rpc_proxy_connect.cpp)
  // Starts a connect round unless one runs; its first attempt waits `delayMs`
  // from `fromMs` on the proxy's clock (0: at once).
  void connect(uint64_t fromMs = 0, uint64_t delayMs = 0);
  // The watched session `tag` ended: a round after the back-off.
  void reconnect(const std::string& tag);
  void connectLoop(uint64_t fromMs, uint64_t delayMs);
  bool openSession(const std::string& host, int port);
  RpcProxyCalls::Flush onLogined();

  // the background threads (rpc_proxy_threads.cpp)
  void keepAliveLoop(const std::string& tag);
  void sweepLoop();
  void notifyLoop();

  // calls and completions (kiv_rpc_udp_proxy.cpp)
  void sendCall(const Session& session, const OutgoingCall& call);
  uint64_t nowMs();

  // Written by configure before init only; read by every thread after.
  RpcProxyOptions options_;
  // Set by init before any thread that reads it starts; cleared by shutdown.
  std::atomic<bool> running_{false};
  BlockingQueue<udpcomm::SessionNotify> notifyQueue_;
  ServerCandidates candidates_;
  RpcProxyCalls calls_;
  RpcProxyKeepAlive keepAlive_;
  RpcProxyReports reports_;
  ReconnectBackoff backoff_;
  ThreadGroup threads_;
  // The session the connect thread is starting; shutdown ends it.
  SessionsInFlight starting_;

  ScopedHandle mutex_;
  std::string serverKey_;    // guarded by mutex_
  bool connecting_ = false;  // guarded by mutex_
  bool inited_ = false;      // guarded by mutex_
  bool loggedIn_ = false;    // guarded by mutex_
  int64_t uid_ = 0;          // guarded by mutex_
  std::string token_;        // guarded by mutex_
  // connUuid of the session the keep-alive and the reconnect watch.
  std::string keepAliveTag_;  // guarded by mutex_
  Session session_;           // guarded by mutex_
};

}  // namespace kiv
