// Helpers for the RPC proxy and allocation tests: a recording application
// callback, and a service peer answering from the account fixture.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "kivnet/callbacks.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "servicepeer/account_store.h"
#include "servicepeer/rpc_service.h"
#include "servicepeer/service_peer.h"
#include "session_test_support.h"

namespace kivtest {

// What the proxy reported for one call.
class RecordingRpcCallback final : public kiv::AsyncRpcCallbackBase {
 public:
  void OnRpcSuccess(const std::string& reply) override;
  void OnRpcFail(int code) override;

  // Waits for the first report; false when `ms` ran out first.
  bool waitDone(long long ms);
  int successes() const;
  int failures() const;
  int reports() const { return successes() + failures(); }
  std::string reply() const;
  int code() const;
  Clock::time_point doneAt() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  int successes_ = 0;
  int failures_ = 0;
  std::string reply_;
  int code_ = 0;
  Clock::time_point doneAt_;
};

std::string fixturePath();
std::string testServerKey();

// A service peer on loopback with the account store loaded from the fixture.
struct AccountPeer {
  AccountPeer();
  ~AccountPeer();
  std::string url() const;  // udp://127.0.0.1:port

  servicepeer::ServicePeer peer;
  servicepeer::AccountStore store;
  servicepeer::RpcService service{store};
};

// A proxy of the test's own, pointed at `url`, with quiet logs.
std::shared_ptr<kiv::KivRpcUdpProxy> startProxy(const std::string& url, kiv::RpcProxyOptions options);

}  // namespace kivtest
