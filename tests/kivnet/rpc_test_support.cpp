/*
 * Supplies both ends of an RPC test: a peer that answers from the account fixture, and a proxy
 * keyed to the test service key and pointed at a URL. What the proxy reports lands in a callback,
 * where one mutex guards counters, payload and time. Tests block in waitDone until either kind of
 * report arrives, then read the results.
 */
#include "rpc_test_support.h"

#include <test_service_key.h>

namespace kivtest {

void RecordingRpcCallback::OnRpcSuccess(const std::string& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Tested before the counter rises, so only the first report of either kind is kept: a failure
  // followed by a success leaves reply_ empty and successes_ at 1.
  if (successes_ + failures_ == 0) {
    reply_ = reply;
    doneAt_ = Clock::now();
  }
  ++successes_;
  done_.notify_all();
}

void RecordingRpcCallback::OnRpcFail(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (successes_ + failures_ == 0) {
    code_ = code;
    doneAt_ = Clock::now();
  }
  ++failures_;
  done_.notify_all();
}

bool RecordingRpcCallback::waitDone(long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return successes_ + failures_ > 0; });
}

int RecordingRpcCallback::successes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return successes_;
}

int RecordingRpcCallback::failures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

std::string RecordingRpcCallback::reply() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reply_;
}

int RecordingRpcCallback::code() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return code_;
}

Clock::time_point RecordingRpcCallback::doneAt() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return doneAt_;
}

std::string fixturePath() { return std::string(HARLUNE_FIXTURE_DIR) + "/accounts.json"; }

std::string testServerKey() {
  // The explicit length keeps any zero byte in the key from ending the string early.
  return std::string(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32);
}

AccountPeer::AccountPeer() {
  startWinsock();
  // Loading and attaching come before start(), so no request can arrive ahead of the data and the
  // handler.
  store.loadFile(fixturePath());
  service.attach(peer);
  peer.start();
}

// Stops the peer while service and store, which are destroyed before it, still exist.
AccountPeer::~AccountPeer() { peer.stop(); }

std::string AccountPeer::url() const { return "udp://127.0.0.1:" + std::to_string(peer.port()); }

std::shared_ptr<kiv::KivRpcUdpProxy> startProxy(const std::string& url, kiv::RpcProxyOptions options) {
  if (!options.log) options.log = [](const std::string&) {};
  auto proxy = std::make_shared<kiv::KivRpcUdpProxy>();
  proxy->configure(options);
  proxy->init(testServerKey(), url);
  return proxy;
}

}  // namespace kivtest
