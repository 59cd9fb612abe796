// The RPC proxy against the service peer over loopback: every service call
// of the program, made without any window, and the proxy's deferral,
// time-outs, keep-alive and failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "account.pb.h"
#include "allot.pb.h"
#include "appconfig.pb.h"
#include "charge.pb.h"
#include "kivnet/client_info.h"
#include "message_bytes.h"
#include "forging_relay.h"
#include "kivnet/session_lifecycle.h"
#include "rpc_test_support.h"
#include "rpcproxy.pb.h"
#include "signup.pb.h"
#include "udplogin.pb.h"
#include "watched_clock.h"
#include "kivnet/reconnect_backoff.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_client_session.h"

namespace {

using kivtest::AccountPeer;
using kivtest::Clock;
using kivtest::RecordingRpcCallback;
using kivtest::WatchedClock;
using kivtest::msSince;
using servicepeer::MethodFault;

std::shared_ptr<RecordingRpcCallback> call(kiv::KivRpcUdpProxy& proxy, const std::string& method,
                                           const google::protobuf::MessageLite& request) {
  auto callback = std::make_shared<RecordingRpcCallback>();
  proxy.asyncCall(method, serializeMessage(request), callback);
  return callback;
}

// Makes the call and waits for a successful reply, parsed as `Reply`.
template <typename Reply>
Reply callForReply(kiv::KivRpcUdpProxy& proxy, const std::string& method, const google::protobuf::MessageLite& request) {
  auto callback = call(proxy, method, request);
  Reply reply;
  EXPECT_TRUE(callback->waitDone(8000)) << method;
  EXPECT_EQ(callback->successes(), 1) << method << " failed with " << callback->code();
  EXPECT_TRUE(reply.ParseFromString(callback->reply())) << method;
  return reply;
}

app::VPNEmailActivateRequest credentials(const std::string& account, const std::string& password) {
  app::VPNEmailActivateRequest request;
  request.set_account(account);
  request.set_password(password);
  return request;
}

app::GetVPNProductListRequest productRequest(int64_t uid) {
  app::GetVPNProductListRequest request;
  request.set_uid(uid);
  request.set_int32_3(0);
  return request;
}

class RpcProxyWithPeer : public ::testing::Test {
 protected:
  void SetUp() override { kiv::deviceKeyHolder() = "device-e2e"; }
  void TearDown() override {
    if (proxy_) proxy_->shutdown();
  }

  kiv::KivRpcUdpProxy& start(kiv::RpcProxyOptions options = kiv::RpcProxyOptions()) {
    // A failed server is tried once more on the fallback port; on loopback
    // that is the peer again rather than whatever listens on port 53.
    options.fallbackPort = peer_.peer.port();
    proxy_ = kivtest::startProxy(peer_.url(), options);
    return *proxy_;
  }

  // Signs in with a first call, so that later calls find the session up.
  void signIn(kiv::KivRpcUdpProxy& proxy) {
    auto reply = callForReply<app::VPNEmailLoginResponse>(proxy, "signup.LoginByEmail",
                                                           credentials("ada@brimsel.test", "Correct-Horse-7"));
    ASSERT_EQ(reply.ret(), 0);
    proxy.setUser(reply.status().token(), reply.status().uid());
    ASSERT_TRUE(proxy.loggedIn());
  }

  AccountPeer peer_;
  std::shared_ptr<kiv::KivRpcUdpProxy> proxy_;
};

TEST_F(RpcProxyWithPeer, EveryServiceCallOfTheProgramReturnsTheFixturesFields) {
  kiv::KivRpcUdpProxy& proxy = start();

  auto login = callForReply<app::VPNEmailLoginResponse>(proxy, "signup.LoginByEmail",
                                                         credentials("ada@brimsel.test", "Correct-Horse-7"));
  ASSERT_EQ(login.ret(), 0);
  ASSERT_TRUE(login.has_status());
  std::optional<servicepeer::UserAccount> ada = peer_.store.findUser(100001);
  ASSERT_TRUE(ada);
  EXPECT_EQ(login.status().uid(), ada->uid);
  EXPECT_EQ(login.status().token(), ada->token);
  EXPECT_EQ(login.status().expire(), ada->expire);
  proxy.setUser(login.status().token(), login.status().uid());

  app::GetVPNConfigRequest configRequest;
  const std::pair<const char*, int> held[] = {{"clustername", 0}, {"win.update", 2}, {"vpnconfig", 0}};
  for (const auto& h : held) {
    app::VPNConfigMetaPB* meta = configRequest.add_metas();
    meta->set_section(h.first);
    meta->set_version(h.second);
  }
  configRequest.set_uid(ada->uid);
  auto config = callForReply<app::GetVPNConfigResponse>(proxy, "config.GetAppConfig", configRequest);
  EXPECT_EQ(config.ret(), 0);
  EXPECT_EQ(config.string_5(), peer_.store.configStamp());
  // "win.update" is held at the service's version; everything else comes.
  std::vector<servicepeer::ConfigSection> expected;
  for (const auto& section : peer_.store.configSections()) {
    if (section.section != "win.update") expected.push_back(section);
  }
  ASSERT_EQ(config.datas_size(), int(expected.size()));
  for (int i = 0; i < config.datas_size(); ++i) {
    EXPECT_EQ(config.datas(i).section(), expected[i].section);
    EXPECT_EQ(config.datas(i).version(), expected[i].version);
    EXPECT_EQ(config.datas(i).content(), expected[i].content);
  }

  app::GetClusterRegionsRequest regionsRequest;
  regionsRequest.set_section("rpc.brimsel.test");
  auto regions = callForReply<app::GetClusterRegionsResponse>(proxy, "allot.GetClusterRegions", regionsRequest);
  EXPECT_EQ(regions.ret(), 0);
  std::vector<servicepeer::RegionEntry> fixtureRegions;
  ASSERT_TRUE(peer_.store.regions("rpc.brimsel.test", fixtureRegions));
  ASSERT_EQ(regions.sections_size(), int(fixtureRegions.size()));
  for (int r = 0; r < regions.sections_size(); ++r) {
    const app::SectionRegion& got = regions.sections(r);
    EXPECT_EQ(got.region(), fixtureRegions[r].region);
    ASSERT_EQ(got.clusters_size(), int(fixtureRegions[r].clusters.size()));
    for (int c = 0; c < got.clusters_size(); ++c) {
      const servicepeer::ClusterEntry& want = fixtureRegions[r].clusters[c];
      EXPECT_EQ(got.clusters(c).name(), want.name);
      EXPECT_EQ(got.clusters(c).has_showname(), bool(want.showname));
      EXPECT_EQ(got.clusters(c).showname(), want.showname.value_or(""));
      EXPECT_EQ(got.clusters(c).clusterid(), want.clusterid.value_or(0));
      ASSERT_EQ(got.clusters(c).addresses_size(), int(want.addresses.size()));
      for (int a = 0; a < got.clusters(c).addresses_size(); ++a) {
        const app::AllotedAddress& address = got.clusters(c).addresses(a);
        EXPECT_EQ(address.ip(), want.addresses[a].ip);
        EXPECT_EQ(address.has_udpport(), bool(want.addresses[a].udpport));
        EXPECT_EQ(address.has_tcpport(), bool(want.addresses[a].tcpport));
        EXPECT_EQ(address.udpport(), want.addresses[a].udpport.value_or(0));
      }
    }
  }
  EXPECT_EQ(regions.sections(0).clusters(0).showname(), "Frankfurt");

  app::GetUserVPNStatusRequest statusRequest;
  statusRequest.set_uid(ada->uid);
  auto status = callForReply<app::GetUserVPNStatusResponse>(proxy, "account.GetUserStatus", statusRequest);
  EXPECT_EQ(status.ret(), 0);
  EXPECT_EQ(status.status().expire(), ada->expire);

  auto products = callForReply<app::GetVPNProductListResponse>(proxy, "charge.getChargeProductList",
                                                               productRequest(ada->uid));
  EXPECT_EQ(products.ret(), 0);
  std::vector<servicepeer::ProductEntry> fixtureProducts = peer_.store.products();
  ASSERT_EQ(products.products_size(), int(fixtureProducts.size()));
  for (int i = 0; i < products.products_size(); ++i) {
    EXPECT_EQ(products.products(i).productid(), fixtureProducts[i].productId);
    EXPECT_EQ(products.products(i).price(), fixtureProducts[i].price);
    EXPECT_EQ(products.products(i).duration(), fixtureProducts[i].duration);
    EXPECT_EQ(products.products(i).productname(), fixtureProducts[i].productName.value_or(""));
    EXPECT_EQ(products.products(i).durationtype(), fixtureProducts[i].durationType.value_or(0));
  }

  // The sign-in went out before a user was known; the others carry it.
  std::vector<servicepeer::EnvelopeRecord> calls = peer_.service.calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_FALSE(calls[0].hasUid);
  EXPECT_FALSE(calls[0].hasToken);
  for (const auto& record : calls) {
    EXPECT_TRUE(record.hasClientInfo);
    EXPECT_EQ(record.deviceId, "device-e2e");
  }
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].uid, ada->uid) << calls[i].method;
    EXPECT_EQ(calls[i].token, ada->token) << calls[i].method;
  }
}

struct LoginCase {
  const char* method;
  const char* device;
  const char* account;
  const char* password;
  int ret;
  int64_t uid;          // expected status uid when ret is 0; -1: a new account
  int frozenSeconds;
};

// Every login result of the sign-in replies reaches the caller inside a
// successful call: the service's own codes travel in the reply message.
TEST_F(RpcProxyWithPeer, EachLoginResultCodeReachesTheCaller) {
  kiv::KivRpcUdpProxy& proxy = start();
  const LoginCase cases[] = {
      {"signup.LoginByEmail", "device-e2e", "ada@brimsel.test", "Correct-Horse-7", 0, 100001, 0},
      {"signup.LoginByEmail", "device-e2e", "ada@brimsel.test", "wrong", -1, 0, 0},
      {"signup.LoginByEmail", "device-e2e", "nobody@brimsel.test", "x", -2, 0, 0},
      {"signup.LoginByEmail", "device-e2e", "cleo@brimsel.test", "Cleo-Pass-3", -3, 0, 120},
      {"signup.LoginByEmail", "device-e2e", "dan@brimsel.test", "Dan-Pass-4", 17, 0, 0},
      {"signup.LoginByEmail", "device-e2e", "ben@brimsel.test", "Ben-Pass-2", 0, 100002, 0},  // expired: still signs in
      {"signup.LoginByUid", "device-e2e", "100005", "Uid-Only-5", 0, 100005, 0},
      {"signup.LoginByUid", "device-e2e", "100005", "wrong", -1, 0, 0},
      {"signup.LoginByUid", "device-e2e", "999", "x", -2, 0, 0},
      {"signup.LoginByUid", "device-e2e", "12ab", "x", -2, 0, 0},
      {"signup.LoginByUid", "device-e2e", "100003", "Cleo-Pass-3", -3, 0, 0},
      {"signup.ActiveAnonymous", "device-e2e", "", "", 0, -1, 0},
      {"signup.ActiveAnonymous", "device-refused", "", "", -1, 0, 0},
      {"signup.ActiveAnonymous", "device-odd", "", "", 23, 0, 0},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.account + " " + c.device);
    // The proxy's connect thread reads the key as it opens the session: it changes only between
    // calls, which follow that opening.
    if (kiv::deviceKeyHolder() != c.device) kiv::deviceKeyHolder() = c.device;
    std::string method = c.method;
    if (method == "signup.ActiveAnonymous") {
      app::AnonymousRegistRequest request;
      request.set_holder(1);
      auto reply = callForReply<app::AnonymousRegistResponse>(proxy, method, request);
      EXPECT_EQ(reply.ret(), c.ret);
      EXPECT_EQ(reply.has_status(), c.ret == 0);
      if (c.ret == 0) {
        // The new account signs in by id with the password it was given.
        auto again = callForReply<app::VPNLoginByUidResponse>(
            proxy, "signup.LoginByUid", credentials(std::to_string(reply.status().uid()), reply.password()));
        EXPECT_EQ(again.ret(), 0);
        EXPECT_EQ(again.status().token(), reply.status().token());
        EXPECT_GT(reply.status().expire(), 0);
      }
    } else if (method == "signup.LoginByEmail") {
      auto reply = callForReply<app::VPNEmailLoginResponse>(proxy, method, credentials(c.account, c.password));
      EXPECT_EQ(reply.ret(), c.ret);
      EXPECT_EQ(reply.has_status(), c.ret == 0);
      EXPECT_EQ(reply.frozen_seconds(), c.frozenSeconds);
      if (c.ret == 0) {
        EXPECT_EQ(reply.status().uid(), c.uid);
      }
    } else {
      auto reply = callForReply<app::VPNLoginByUidResponse>(proxy, method, credentials(c.account, c.password));
      EXPECT_EQ(reply.ret(), c.ret);
      EXPECT_EQ(reply.has_status(), c.ret == 0);
      if (c.ret == 0) {
        EXPECT_EQ(reply.status().uid(), c.uid);
      }
    }
  }
}

// Calls made while the session is not up wait for it and then go out in
// the order they were made.
TEST_F(RpcProxyWithPeer, CallsBeforeTheSessionIsUpAreDeferredThenSentInOrder) {
  peer_.peer.setSilent(true);
  kiv::KivRpcUdpProxy& proxy = start();
  auto first = call(proxy, "signup.LoginByEmail", credentials("ada@brimsel.test", "Correct-Horse-7"));
  auto second = call(proxy, "charge.getChargeProductList", productRequest(0));
  EXPECT_EQ(proxy.deferredCallCount(), 2u);
  EXPECT_FALSE(proxy.loggedIn());
  ASSERT_TRUE(peer_.peer.waitUntil([&] { return peer_.peer.counters().datagramsIn >= 1; }, 5000))
      << "the proxy tries to log in";
  EXPECT_EQ(proxy.deferredCallCount(), 2u) << "no reply, no login: the calls wait";
  peer_.peer.setSilent(false);

  ASSERT_TRUE(first->waitDone(6000));
  ASSERT_TRUE(second->waitDone(6000));
  EXPECT_EQ(first->successes(), 1);
  EXPECT_EQ(second->successes(), 1);
  EXPECT_EQ(proxy.deferredCallCount(), 0u);
  EXPECT_EQ(proxy.pendingCallCount(), 0u);
  std::vector<servicepeer::EnvelopeRecord> calls = peer_.service.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "signup.LoginByEmail");
  EXPECT_EQ(calls[1].method, "charge.getChargeProductList");
}

TEST_F(RpcProxyWithPeer, ACallThatWaitsTooLongForASessionFailsWithMinus4) {
  peer_.peer.setSilent(true);
  kiv::KivRpcUdpProxy& proxy = start();
  Clock::time_point sent = Clock::now();
  auto callback = call(proxy, "charge.getChargeProductList", productRequest(0));
  ASSERT_TRUE(callback->waitDone(7500));
  EXPECT_EQ(callback->failures(), 1);
  EXPECT_EQ(callback->code(), kiv::kRpcNoLoginInTime);
  long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(callback->doneAt() - sent).count();
  EXPECT_GE(elapsed, 5000);
  EXPECT_LE(elapsed, 6500);
  // The proxy goes on trying.
  EXPECT_TRUE(proxy.connecting());
  EXPECT_EQ(peer_.service.calls().size(), 0u);
}

TEST_F(RpcProxyWithPeer, ASilentPeerFailsACallInFlightWithMinus1AfterItsTimeOut) {
  kiv::KivRpcUdpProxy& proxy = start();
  signIn(proxy);
  peer_.peer.setSilent(true);
  Clock::time_point sent = Clock::now();
  auto callback = call(proxy, "charge.getChargeProductList", productRequest(100001));
  ASSERT_TRUE(callback->waitDone(8000));
  EXPECT_EQ(callback->failures(), 1);
  EXPECT_EQ(callback->code(), kiv::kRpcSessionFailure);
  long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(callback->doneAt() - sent).count();
  EXPECT_GE(elapsed, 4900);
  EXPECT_EQ(proxy.pendingCallCount(), 0u);
}

// Refusals by the service carry its code; answers that are not an envelope
// are failures, never successes with empty data.
TEST_F(RpcProxyWithPeer, RefusalsFailuresAndUnreadableRepliesReachOnRpcFail) {
  kiv::KivRpcUdpProxy& proxy = start();
  signIn(proxy);
  com::kiv::rpcproxy::proto::RpcProxyResponse emptyOk;
  emptyOk.set_ret(0);
  com::kiv::rpcproxy::proto::RpcProxyResponse minusOne;
  minusOne.set_ret(-1);
  struct FaultCase {
    const char* name;
    MethodFault fault;
    bool success;
    int code;
  };
  const FaultCase cases[] = {
      {"refused with 5", MethodFault::refuse(5), false, 5},
      {"envelope ret -1 without data", MethodFault::rawReply(serializeMessage(minusOne)), false, -1},
      {"envelope ret 0 without data", MethodFault::rawReply(serializeMessage(emptyOk)), true, 0},
      {"not an envelope", MethodFault::rawReply(std::string("\xff\xff\xff garbage", 11)), false, -1},
      {"envelope without ret", MethodFault::rawReply(std::string("\x12\x03" "abc", 5)), false, -1},
      {"session failure answer", MethodFault::failurePacket("no such thing"), false, -1},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.service.setMethodFault("charge.getChargeProductList", c.fault);
    auto callback = call(proxy, "charge.getChargeProductList", productRequest(100001));
    ASSERT_TRUE(callback->waitDone(8000));
    EXPECT_EQ(callback->successes(), c.success ? 1 : 0);
    EXPECT_EQ(callback->failures(), c.success ? 0 : 1);
    if (c.success) {
      EXPECT_EQ(callback->reply(), "");
    } else {
      EXPECT_EQ(callback->code(), c.code);
    }
  }
  EXPECT_EQ(proxy.pendingCallCount(), 0u);
}

TEST_F(RpcProxyWithPeer, ADelayedAnswerWithinTheTimeOutStillArrives) {
  kiv::KivRpcUdpProxy& proxy = start();
  signIn(proxy);
  peer_.service.setMethodFault("charge.getChargeProductList", MethodFault::delay(1500));
  Clock::time_point sent = Clock::now();
  auto callback = call(proxy, "charge.getChargeProductList", productRequest(100001));
  ASSERT_TRUE(callback->waitDone(8000));
  EXPECT_EQ(callback->successes(), 1);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(callback->doneAt() - sent).count(), 1400);
}

// A deferred call whose time ran out before the login fails with -4 at the
// login instead of going out with a fresh time-out.
TEST_F(RpcProxyWithPeer, ADeferredCallOverdueAtLoginFailsWithMinus4AndIsNotSent) {
  peer_.peer.setSilent(true);
  WatchedClock clock;
  kiv::RpcProxyOptions options;
  options.callTimeoutMs = 1000;
  options.sweepIntervalMs = 60000;  // the sweep must not be what catches it
  options.nowMs = clock.source();
  kiv::KivRpcUdpProxy& proxy = start(options);
  auto overdue = call(proxy, "account.GetUserStatus", app::GetUserVPNStatusRequest());
  clock.advanceMs(1300);
  auto fresh = call(proxy, "charge.getChargeProductList", productRequest(0));
  peer_.peer.setSilent(false);
  ASSERT_TRUE(overdue->waitDone(6000));
  ASSERT_TRUE(fresh->waitDone(6000));
  EXPECT_EQ(overdue->code(), kiv::kRpcNoLoginInTime);
  EXPECT_EQ(overdue->failures(), 1);
  EXPECT_EQ(fresh->successes(), 1);
  EXPECT_EQ(peer_.service.callCount("account.GetUserStatus"), 0u);
}

// When an idle login is replaced by a new session, a call still in flight on
// the old one fails at once rather than waiting for an answer that cannot come.
TEST_F(RpcProxyWithPeer, ACallInFlightOnAReplacedSessionFailsWithMinus1) {
  WatchedClock clock;
  kiv::RpcProxyOptions options;
  options.idleLogoutSec = 1;
  options.keepAlivePollMs = 20;
  options.callTimeoutMs = 15000;
  options.nowMs = clock.source();
  kiv::KivRpcUdpProxy& proxy = start(options);
  signIn(proxy);
  peer_.service.setMethodFault("account.GetUserStatus", MethodFault::noAnswer());
  Clock::time_point sent = Clock::now();
  auto hanging = call(proxy, "account.GetUserStatus", app::GetUserVPNStatusRequest());
  clock.advanceMs(2000);
  // The keep-alive drops the login where it reads the time.
  ASSERT_TRUE(clock.waitUntil(5000, [&] { return !proxy.loggedIn(); }));
  EXPECT_EQ(hanging->reports(), 0);

  auto next = call(proxy, "charge.getChargeProductList", productRequest(100001));
  ASSERT_TRUE(hanging->waitDone(6000));
  EXPECT_EQ(hanging->code(), kiv::kRpcSessionFailure);
  EXPECT_LT(msSince(sent), 10000);
  ASSERT_TRUE(next->waitDone(6000));
  EXPECT_EQ(next->successes(), 1);
  EXPECT_EQ(peer_.peer.counters().sessionsCreated, 2u);
  EXPECT_EQ(proxy.pendingCallCount(), 0u);
}

// The keep-alive follows the proxy's clock: pings 30 s after the login and
// every 30 s, the login dropped after more than 60 s without a call.
TEST_F(RpcProxyWithPeer, PingsAndTheIdleLogoutFollowTheClock) {
  WatchedClock clock;
  kiv::RpcProxyOptions options;
  options.keepAlivePollMs = 10;
  options.sweepIntervalMs = 60000;  // the keep-alive is then the only reader of the clock
  options.nowMs = clock.source();
  auto advance = [&](uint64_t seconds) { clock.advanceMs(seconds * 1000); };
  // Two reads: the keep-alive finished a round that saw the new time.
  auto keepAliveLooked = [&] { return clock.readSinceAdvance(2); };
  auto pings = [&] { return peer_.peer.counters().oneWayHandled; };
  auto pingsReach = [&](uint64_t n) { return peer_.peer.waitUntil([&] { return pings() == n; }, 3000); };
  kiv::KivRpcUdpProxy& proxy = start(options);
  signIn(proxy);

  advance(29);
  ASSERT_TRUE(keepAliveLooked());
  EXPECT_EQ(pings(), 0u);
  advance(1);
  EXPECT_TRUE(pingsReach(1));
  advance(2);  // never closer than the interval
  ASSERT_TRUE(keepAliveLooked());
  EXPECT_EQ(pings(), 1u);
  advance(28);  // 60 s after the last call: still logged in, next ping due
  EXPECT_TRUE(pingsReach(2));
  EXPECT_TRUE(proxy.loggedIn());
  advance(1);
  EXPECT_TRUE(clock.waitUntil(3000, [&] { return !proxy.loggedIn(); }));
  EXPECT_EQ(pings(), 2u);

  // The next call is deferred and opens a new session.
  auto callback = call(proxy, "charge.getChargeProductList", productRequest(100001));
  ASSERT_TRUE(callback->waitDone(6000));
  EXPECT_EQ(callback->successes(), 1);
  EXPECT_EQ(peer_.peer.counters().sessionsCreated, 2u);
  EXPECT_EQ(peer_.service.calls().size(), 2u);  // pings are no service calls
}

TEST_F(RpcProxyWithPeer, ThePeerEndingTheSessionFailsCallsInFlightAndTheProxyReconnects) {
  WatchedClock clock;
  kiv::RpcProxyOptions options;
  options.nowMs = clock.source();
  kiv::KivRpcUdpProxy& proxy = start(options);
  signIn(proxy);
  std::string firstTag = proxy.keepAliveTag();
  peer_.service.setMethodFault("account.GetUserStatus", MethodFault::noAnswer());
  auto hanging = call(proxy, "account.GetUserStatus", app::GetUserVPNStatusRequest());
  ASSERT_TRUE(peer_.peer.waitUntil([&] { return peer_.service.callCount("account.GetUserStatus") == 1; }, 2000));
  ASSERT_TRUE(peer_.peer.closeSession(peer_.peer.latestSessionId()));
  ASSERT_TRUE(hanging->waitDone(3000));
  EXPECT_EQ(hanging->code(), kiv::kRpcSessionFailure);

  // The next session waits the back-off, from the moment the proxy stopped counting as logged in.
  ASSERT_TRUE(clock.waitUntil(5000, [&] { return !proxy.loggedIn(); }));
  clock.advanceMs(kiv::ReconnectBackoff::kFirstDelayMs);
  ASSERT_TRUE(clock.waitUntil(5000, [&] { return proxy.loggedIn() && proxy.keepAliveTag() != firstTag; }));
  auto next = call(proxy, "charge.getChargeProductList", productRequest(100001));
  ASSERT_TRUE(next->waitDone(6000));
  EXPECT_EQ(next->successes(), 1);
  EXPECT_EQ(peer_.peer.counters().sessionsCreated, 2u);
}

// A server (or anyone who can make the client believe it) that ends every session soon after
// it starts gets a new one only after a wait that doubles each time, on the proxy's clock; a
// session that lasted brings the wait back to the least.
TEST_F(RpcProxyWithPeer, TheSessionsThatReplaceEndedOnesWaitABackOffUntilOneLasted) {
  WatchedClock clock;
  kiv::RpcProxyOptions options;
  options.nowMs = clock.source();
  options.sweepIntervalMs = 60000;  // the connect thread is then the only reader while logged out
  kiv::KivRpcUdpProxy& proxy = start(options);
  signIn(proxy);
  const uint64_t lasted = kiv::ReconnectBackoff::kLastedMs;
  struct Step {
    uint64_t upForMs;  // how long the session is up before the server ends it
    uint64_t waitMs;   // the wait before the next session
  } steps[] = {{0, 1000}, {0, 2000}, {0, 4000}, {lasted, 1000}, {0, 2000}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.waitMs);
    clock.advanceMs(step.upForMs);
    const std::string tag = proxy.keepAliveTag();
    const uint64_t sessions = peer_.peer.counters().sessionsCreated;
    ASSERT_TRUE(peer_.peer.closeSession(peer_.peer.latestSessionId()));
    ASSERT_TRUE(clock.waitUntil(5000, [&] { return !proxy.loggedIn(); }));
    clock.advanceMs(step.waitMs - 1);
    ASSERT_TRUE(clock.readSinceAdvance(2));
    EXPECT_EQ(peer_.peer.counters().sessionsCreated, sessions) << "a new session before the back-off";
    clock.advanceMs(1);
    ASSERT_TRUE(clock.waitUntil(5000, [&] { return proxy.loggedIn() && proxy.keepAliveTag() != tag; }));
    EXPECT_EQ(peer_.peer.counters().sessionsCreated, sessions + 1);
  }
  // Calls go through on the last of them.
  auto products = callForReply<app::GetVPNProductListResponse>(proxy, "charge.getChargeProductList",
                                                               productRequest(100001));
  EXPECT_FALSE(HasFailure());
}

// An attacker on the path forges the server's session-failed notice the moment the session
// shows and every 200 ms after. Each notice is checked with the server, which still has the
// session and answers under its key: sign-in and the calls after it go through, all on the one
// session.
TEST_F(RpcProxyWithPeer, SignInAndCallsGoThroughWhileAnAttackerForgesSessionFailedNotices) {
  kivtest::ForgingRelay relay(kivtest::testServerKey(), peer_.peer.port(), 200);
  kiv::RpcProxyOptions options;
  options.fallbackPort = relay.port();
  proxy_ = kivtest::startProxy("udp://127.0.0.1:" + std::to_string(relay.port()), options);
  signIn(*proxy_);
  const std::string tag = proxy_->keepAliveTag();
  // A call after each of the next ten notices.
  int calls = 0;
  for (int notices = relay.forged() + 1; calls < 10; ++notices, ++calls) {
    ASSERT_TRUE(relay.waitForged(notices, 2000));
    auto products = callForReply<app::GetVPNProductListResponse>(*proxy_, "charge.getChargeProductList",
                                                                 productRequest(100001));
    ASSERT_FALSE(HasFailure()) << "call " << calls << " after " << relay.forged() << " forged notices";
  }
  std::printf("[ measured ] %d forged notices, sign-in and %d calls answered\n", relay.forged(), calls);
  EXPECT_GE(relay.forged(), 10);
  EXPECT_EQ(proxy_->keepAliveTag(), tag);
  EXPECT_EQ(relay.sessionsSeen(), 1);
  EXPECT_EQ(peer_.peer.counters().sessionsCreated, 1u);
  proxy_->shutdown();
}

TEST_F(RpcProxyWithPeer, ACallWithoutCallbackIsOneWay) {
  kiv::KivRpcUdpProxy& proxy = start();
  signIn(proxy);
  proxy.asyncCall("charge.getChargeProductList", serializeMessage(productRequest(100001)), nullptr);
  EXPECT_EQ(proxy.pendingCallCount(), 0u);
  EXPECT_TRUE(
      peer_.peer.waitUntil([&] { return peer_.service.callCount("charge.getChargeProductList") == 1; }, 3000));
  EXPECT_GE(peer_.peer.counters().oneWayHandled, 1u);
}

TEST_F(RpcProxyWithPeer, AServerThatDoesNotAnswerIsTriedAgainOnTheFallbackPort) {
  servicepeer::ServicePeer silent;
  silent.setSilent(true);
  silent.start();
  kiv::RpcProxyOptions options;
  options.log = [](const std::string&) {};
  options.fallbackPort = peer_.peer.port();
  // The first server costs a whole start time-out, which a deferred call
  // with the program's 5 s would not outlive.
  options.callTimeoutMs = 8000;
  proxy_ = kivtest::startProxy("udp://127.0.0.1:" + std::to_string(silent.port()), options);
  auto callback = call(*proxy_, "charge.getChargeProductList", productRequest(0));
  ASSERT_TRUE(callback->waitDone(9000));
  EXPECT_EQ(callback->successes(), 1);
  EXPECT_GE(silent.counters().datagramsIn, 1u);
  proxy_->shutdown();
  silent.stop();
}

// Shutdown while the connect waits on a session start nothing answers: the start ends with it,
// rather than being waited out, and what waited for the session fails.
TEST_F(RpcProxyWithPeer, ShutdownFailsWhatStillWaits) {
  peer_.peer.setSilent(true);
  const ULONGLONG began = GetTickCount64();
  kiv::KivRpcUdpProxy& proxy = start();
  auto deferred = call(proxy, "charge.getChargeProductList", productRequest(0));
  ASSERT_TRUE(peer_.peer.waitUntil([&] { return peer_.peer.counters().datagramsIn >= 1; }, 5000));
  proxy.shutdown();
  // Measured from before the connect began, so a start waited out cannot hide in the time the
  // connect took to reach it.
  EXPECT_LT(GetTickCount64() - began, ULONGLONG(kiv::udpcomm::kSessionStartTimeoutMs));
  EXPECT_FALSE(proxy.connecting());
  EXPECT_EQ(deferred->failures(), 1);
  EXPECT_EQ(deferred->code(), kiv::kRpcSessionFailure);
  EXPECT_EQ(proxy.deferredCallCount(), 0u);
  // Nothing would ever send a call made now: it fails at once.
  auto late = call(proxy, "charge.getChargeProductList", productRequest(0));
  EXPECT_EQ(late->failures(), 1);
  EXPECT_EQ(late->code(), kiv::kRpcSessionFailure);
}

// A start after shutdown cannot happen: it says so, connects nothing, and calls still fail at once.
TEST_F(RpcProxyWithPeer, AStartAfterShutdownSaysSoAndStartsNothing) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  kiv::RpcProxyOptions options;
  options.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> hold(linesLock);
    lines.push_back(line);
  };
  kiv::KivRpcUdpProxy& proxy = start(options);
  signIn(proxy);
  proxy.shutdown();
  const uint64_t datagramsBefore = peer_.peer.counters().datagramsIn;

  proxy.init(kivtest::testServerKey(), peer_.url());
  EXPECT_FALSE(proxy.connecting());
  auto late = call(proxy, "charge.getChargeProductList", productRequest(0));
  EXPECT_EQ(late->failures(), 1);
  EXPECT_EQ(late->code(), kiv::kRpcSessionFailure);
  EXPECT_EQ(peer_.peer.counters().datagramsIn, datagramsBefore) << "nothing went out";
  std::lock_guard<std::mutex> hold(linesLock);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("[KivRpcUdpProxy] init after shutdown: the proxy does not start again") != std::string::npos;
  }));
}

// The peer's tunnel access login answers from the same accounts: a valid
// user, a wrong token and an expired subscription.
TEST_F(RpcProxyWithPeer, TheAccessLoginIsAnsweredFromTheAccounts) {
  auto session = std::make_shared<kiv::udpcomm::UdpClientSession>(kivtest::testServerKey(), "127.0.0.1",
                                                                   peer_.peer.port(), kivtest::testSessionConfig());
  kiv::BlockingQueue<kiv::udpcomm::SessionNotify> queue;
  kiv::udpcomm::ResendPacketSessionMgr::getInstance().Regist(session);
  ASSERT_TRUE(session->start(&queue));
  const std::tuple<int64_t, const char*, int> cases[] = {
      {100001, "tok-ada-100001", 0},
      {100001, "tok-wrong", servicepeer::kAccessAccountInvalid},
      {100002, "tok-ben-100002", servicepeer::kAccessAccountExpired},
  };
  for (const auto& c : cases) {
    com::kiv::im::proto::DevUserLoginRequest request;
    request.set_uid(std::get<0>(c));
    request.set_token(std::get<1>(c));
    request.set_seq(1);
    kiv::fillClientInfo(request.mutable_client_info());
    com::kiv::im::proto::DevUserLoginResponse response;
    ASSERT_TRUE(response.ParseFromString(session->sendRpc("qauth", serializeMessage(request), 5000)));
    EXPECT_EQ(response.ret(), std::get<2>(c)) << std::get<1>(c);
  }
  kiv::udpcomm::ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
  session->destroy();
}

}  // namespace
