// Cluster allocation against the service peer: the worker refreshes the
// mapping and its cache file, keeps to its interval, survives bad answers and
// damaged cache files, and the RPC proxy finds its servers through it.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>

#include "allot.pb.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/session_lifecycle.h"
#include "forging_relay.h"
#include "rpc_test_support.h"
#include "temp_dir.h"
#include "watched_clock.h"

namespace {

using kiv::AllotDnsMapping;
using kivtest::AccountPeer;
using servicepeer::MethodFault;

const char kRpcUrl[] = "udp://rpc.brimsel.test:443";

servicepeer::ClusterEntry cluster(const std::string& name, std::vector<servicepeer::ServerAddress> addresses) {
  servicepeer::ClusterEntry entry;
  entry.name = name;
  entry.addresses = std::move(addresses);
  return entry;
}

class AllotWithPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    kiv::deviceKeyHolder() = "device-allot";
    std::string port = std::to_string(peer_.peer.port());
    servicepeer::ClusterEntry rpc = cluster("rpc", {{"127.0.0.1", 8443, peer_.peer.port(), {}, {}}});
    servicepeer::ClusterEntry access =
        cluster("access", {{"198.51.100.40", {}, 443, {}, {}}, {"198.51.100.41", {}, {}, {}, {}}});
    peer_.store.setAllot({{"rpc.brimsel.test", {rpc}}, {"access.brimsel.test", {access}}});
    peerUrl_ = "udp://127.0.0.1:" + port;

    mapping_.setLogCallback([this](const std::string& line) { log_.push_back(line); });
    mapping_.setClock([this] { return uint64_t(now_.load()) * 1000; });
    mapping_.storePath_ = dir_.path();
    mapping_.domainUrl_ = kRpcUrl;
    mapping_.serviceKey_ = kivtest::testServerKey();
  }

  void TearDown() override {
    EXPECT_TRUE(mapping_.stopWorker());
    if (worker_ != nullptr) {
      WaitForSingleObject(worker_, INFINITE);
      CloseHandle(worker_);
    }
  }

  // Start-up as the facade does it, with the fixed servers installed before
  // the worker takes its first command.
  void startUp() {
    mapping_.rebuildAddressIndex();
    mapping_.loadCache();
    mapping_.overrideRpcServers({peerUrl_});
    worker_ = CreateThread(nullptr, 0, AllotDnsMapping::workerThreadProc, &mapping_, 0, nullptr);
    ASSERT_NE(worker_, nullptr);
  }

  bool waitCommands(uint64_t count) {
    return mapping_.waitCommandsHandled(count, 15000);
  }

  // Only the domain the request names is answered: the access domain of
  // the store stays out.
  kiv::ServerMapping expectedMapping() const {
    return {{"tcp://rpc.brimsel.test", {"tcp://127.0.0.1:8443"}}, {"udp://rpc.brimsel.test", {peerUrl_}}};
  }

  AccountPeer peer_;
  kivtest::TempDir dir_;
  AllotDnsMapping mapping_;
  std::vector<std::string> log_;
  std::atomic<int64_t> now_{1700000000};
  std::string peerUrl_;
  HANDLE worker_ = nullptr;
};

TEST_F(AllotWithPeer, TheWorkerRefreshesFromThePeerAndKeepsToItsInterval) {
  startUp();
  ASSERT_TRUE(waitCommands(1));
  ASSERT_EQ(peer_.service.callCount("allot.Allot"), 1u);
  servicepeer::EnvelopeRecord envelope = peer_.service.calls()[0];
  EXPECT_TRUE(envelope.hasUid);
  EXPECT_EQ(envelope.uid, 10000);
  EXPECT_FALSE(envelope.hasToken);
  EXPECT_EQ(envelope.deviceId, "device-allot");
  app::AllotRequest request;
  ASSERT_TRUE(request.ParseFromString(envelope.param));
  EXPECT_EQ(request.uid(), 10000);
  ASSERT_EQ(request.domains_size(), 1);
  EXPECT_EQ(request.domains(0), "rpc.brimsel.test");

  AllotDnsMapping::State state = mapping_.snapshot();
  EXPECT_EQ(state.current, expectedMapping());
  EXPECT_EQ(state.last, (kiv::ServerMapping{{"udp://rpc.brimsel.test", {peerUrl_}}}));
  EXPECT_FALSE(state.syncing);
  kiv::ServerMapping saved;
  ASSERT_TRUE(kiv::decodeDnsCache(kivtest::readBytes(dir_.file("dns.cfg")), saved));
  EXPECT_EQ(saved, expectedMapping());
  EXPECT_EQ(mapping_.getServerList("udp://rpc.brimsel.test:443"), std::vector<std::string>{peerUrl_});

  now_ += 119;
  mapping_.syncAllot();
  ASSERT_TRUE(waitCommands(2));
  EXPECT_EQ(peer_.service.callCount("allot.Allot"), 1u);
  now_ += 1;
  mapping_.syncAllot();
  ASSERT_TRUE(waitCommands(3));
  EXPECT_EQ(peer_.service.callCount("allot.Allot"), 2u);
}

// An attacker on the path forges the server's session-failed notice the moment the allocation
// session shows and every 200 ms while the answer takes its time: each notice is checked with
// the server, which still has the session, and the pass succeeds.
TEST_F(AllotWithPeer, APassSucceedsWhileAnAttackerForgesSessionFailedNotices) {
  kivtest::ForgingRelay relay(kivtest::testServerKey(), peer_.peer.port(), 200);
  peer_.service.setMethodFault("allot.Allot", MethodFault::delay(700));
  mapping_.rebuildAddressIndex();
  mapping_.loadCache();
  mapping_.overrideRpcServers({"udp://127.0.0.1:" + std::to_string(relay.port())});
  worker_ = CreateThread(nullptr, 0, AllotDnsMapping::workerThreadProc, &mapping_, 0, nullptr);
  ASSERT_NE(worker_, nullptr);
  ASSERT_TRUE(waitCommands(1));
  EXPECT_GE(relay.forged(), 3) << "the notices came while the call was answered";
  EXPECT_EQ(relay.sessionsSeen(), 1);
  EXPECT_EQ(peer_.service.callCount("allot.Allot"), 1u);
  EXPECT_EQ(mapping_.snapshot().current, expectedMapping());
}

// The server ends each allocation session as soon as the call arrives: the pass tries the next
// server only after the back-off, on the mapping's clock, longer each time; a call that is
// answered brings the wait back to the least.
TEST_F(AllotWithPeer, AfterASessionEndedWithoutAnAnswerTheNextWaitsTheBackOff) {
  kivtest::WatchedClock clock;
  mapping_.setClock(clock.source());
  mapping_.overrideRpcServers({peerUrl_, peerUrl_, peerUrl_});
  // Ends the session of the allocation call `call` once it arrives; when a server is left to
  // ask, waits until the pass has looked at the clock a few times since: it is then waiting
  // out its back-off.
  auto endCall = [&](size_t call, bool serverLeft) {
    ASSERT_TRUE(peer_.peer.waitUntil([&] { return peer_.service.callCount("allot.Allot") == call; }, 5000));
    ASSERT_TRUE(peer_.peer.closeSession(peer_.peer.latestSessionId()));
    if (serverLeft) ASSERT_TRUE(clock.readSinceAdvance(5));
  };
  // No session before `waitMs` has passed on the clock; one at once after.
  auto expectWait = [&](uint64_t waitMs) {
    const size_t calls = peer_.service.callCount("allot.Allot");
    clock.advanceMs(waitMs - 1);
    ASSERT_TRUE(clock.readSinceAdvance(2));
    EXPECT_EQ(peer_.service.callCount("allot.Allot"), calls) << "asked again before " << waitMs << " ms";
    clock.advanceMs(1);
    EXPECT_TRUE(peer_.peer.waitUntil([&] { return peer_.service.callCount("allot.Allot") == calls + 1; }, 5000))
        << "not asked again after " << waitMs << " ms";
  };
  auto pass = [&](const std::function<void()>& script) {
    std::thread worker([&] { mapping_.doSyncAllot(); });
    script();
    worker.join();
  };

  peer_.service.setMethodFault("allot.Allot", MethodFault::noAnswer());
  pass([&] {
    endCall(1, true);
    expectWait(1000);
    endCall(2, true);
    expectWait(2000);
    endCall(3, false);
  });
  EXPECT_EQ(peer_.service.callCount("allot.Allot"), 3u);
  EXPECT_TRUE(mapping_.snapshot().current.count("tcp://rpc.brimsel.test") == 0) << "no answer, no new mapping";

  // The next pass, two minutes on: its first session need not wait, and is answered.
  clock.advanceMs(120000);
  peer_.service.setMethodFault("allot.Allot", MethodFault());
  pass([] {});
  EXPECT_EQ(peer_.service.callCount("allot.Allot"), 4u);
  EXPECT_EQ(mapping_.snapshot().current, expectedMapping());

  // And after that answer, a loss waits the least again (the answer named one server).
  clock.advanceMs(120000);
  mapping_.overrideRpcServers({peerUrl_, peerUrl_, peerUrl_});
  peer_.service.setMethodFault("allot.Allot", MethodFault::noAnswer());
  pass([&] {
    endCall(5, true);
    peer_.service.setMethodFault("allot.Allot", MethodFault());
    expectWait(1000);
  });
  EXPECT_EQ(peer_.service.callCount("allot.Allot"), 6u);
}

// A stop while the pass waits on a server, for a session start nothing answers (true) or for a
// call no answer comes to (false), ends that wait: the worker ends without waiting it out and
// without asking the servers left, so the run that started it can end promptly.
class AllotStopWithPeer : public AllotWithPeer, public ::testing::WithParamInterface<bool> {};

TEST_P(AllotStopWithPeer, AStopEndsTheWaitOfThePassInFlight) {
  const bool startUnanswered = GetParam();
  if (startUnanswered) {
    peer_.peer.setSilent(true);
  } else {
    peer_.service.setMethodFault("allot.Allot", MethodFault::noAnswer());
  }
  const ULONGLONG began = GetTickCount64();
  startUp();
  mapping_.overrideRpcServers({peerUrl_, peerUrl_, peerUrl_});
  if (startUnanswered) {
    ASSERT_TRUE(peer_.peer.waitUntil([&] { return peer_.peer.counters().datagramsIn >= 1; }, 5000));
  } else {
    ASSERT_TRUE(peer_.peer.waitUntil([&] { return peer_.service.callCount("allot.Allot") == 1; }, 5000));
  }

  EXPECT_TRUE(mapping_.stopWorker());
  // Measured from before the pass began, so a wait that was waited out cannot hide in the time
  // the pass took to reach it.
  EXPECT_LT(GetTickCount64() - began, ULONGLONG(kiv::udpcomm::kSessionStartTimeoutMs));
  EXPECT_LE(peer_.service.callCount("allot.Allot"), 1u) << "asked another server after the stop";
  EXPECT_EQ(mapping_.snapshot().current.count("tcp://rpc.brimsel.test"), 0u);
}

INSTANTIATE_TEST_SUITE_P(StartOrCall, AllotStopWithPeer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "StartUnanswered" : "CallUnanswered");
                         });

TEST_F(AllotWithPeer, TheProxyReachesTheServiceThroughTheMappedServers) {
  startUp();
  ASSERT_TRUE(waitCommands(1));
  kiv::RpcProxyOptions options;
  options.mapping = &mapping_;
  auto proxy = kivtest::startProxy(kRpcUrl, options);
  auto callback = std::make_shared<kivtest::RecordingRpcCallback>();
  proxy->asyncCall("allot.GetClusterRegions", std::string("\x0a\x10rpc.brimsel.test", 18), callback);
  ASSERT_TRUE(callback->waitDone(8000));
  EXPECT_EQ(callback->successes(), 1);
  EXPECT_EQ(proxy->serverList(), std::vector<std::string>{peerUrl_});
  proxy->shutdown();
}

// An answer without any server, or one that does not parse, leaves the
// mapping, its index and its cache file as they were.
TEST_F(AllotWithPeer, AnEmptyOrUnreadableAnswerLeavesTheMappingAlone) {
  mapping_.overrideRpcServers({peerUrl_});
  AllotDnsMapping::State before = mapping_.snapshot();
  struct Case {
    const char* name;
    std::vector<servicepeer::AllotEntry> allot;
    MethodFault fault;
  };
  const Case cases[] = {
      {"no items", {}, MethodFault()},
      {"addresses without ports", {{"rpc.brimsel.test", {cluster("rpc", {{"127.0.0.1", {}, {}, {}, {}}})}}}, MethodFault()},
      {"not an envelope", {}, MethodFault::rawReply("\xff\xfe garbage")},
      {"refused", {}, MethodFault::refuse(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.store.setAllot(c.allot);
    peer_.service.setMethodFault("allot.Allot", c.fault);
    now_ += 1000;
    size_t calls = peer_.service.callCount("allot.Allot");
    mapping_.doSyncAllot();
    EXPECT_EQ(peer_.service.callCount("allot.Allot"), calls + 1);
    AllotDnsMapping::State after = mapping_.snapshot();
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.addressIndex, before.addressIndex);
    EXPECT_FALSE(after.syncing);
    EXPECT_FALSE(kivtest::fileExists(dir_.file("dns.cfg")));
  }
}

// Whatever state the cache file is in at start-up, the start goes on and the
// first sync replaces the file with a sound one.
TEST_F(AllotWithPeer, ADamagedCacheFileIsSurvivedAndReplaced) {
  std::string good = kiv::encodeDnsCache({{"udp://rpc.brimsel.test", {"udp://10.1.1.1:443"}}});
  std::string flipped = good;
  flipped[20] ^= 0x01;
  std::mt19937 random(11);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) c = char(random());
  const std::pair<const char*, std::string> damage[] = {
      {"truncated", good.substr(0, good.size() - 16)},
      {"flipped bytes", flipped},
      {"empty", ""},
      {"1 MiB of garbage", garbage},
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.first);
    kivtest::TempDir dir;
    kivtest::writeBytes(dir.file("dns.cfg"), d.second);
    AllotDnsMapping mapping;
    mapping.setLogCallback([](const std::string&) {});
    int64_t now = 1700000000;
    mapping.setClock([&now] { return uint64_t(now) * 1000; });
    mapping.storePath_ = dir.path();
    mapping.domainUrl_ = kRpcUrl;
    mapping.serviceKey_ = kivtest::testServerKey();
    mapping.rebuildAddressIndex();
    ASSERT_NO_THROW(mapping.loadCache());
    EXPECT_TRUE(mapping.snapshot().current.empty());
    EXPECT_EQ(mapping.snapshot().queuedCommands, 1);
    mapping.overrideRpcServers({peerUrl_});
    mapping.doSyncAllot();
    kiv::ServerMapping saved;
    ASSERT_TRUE(kiv::decodeDnsCache(kivtest::readBytes(dir.file("dns.cfg")), saved));
    EXPECT_EQ(saved, expectedMapping());
    EXPECT_FALSE(kivtest::fileExists(dir.file("dns.cfg.tmp")));
  }
}

// An address too long for a server URL is skipped; the rest of the answer
// still makes the new mapping.
TEST_F(AllotWithPeer, AnAddressTooLongForAServerUrlIsSkipped) {
  std::string longIp(120, '1');
  peer_.store.setAllot(
      {{"rpc.brimsel.test", {cluster("rpc", {{longIp, {}, 443, {}, {}}, {"127.0.0.1", {}, peer_.peer.port(), {}, {}}})}}});
  mapping_.overrideRpcServers({peerUrl_});
  mapping_.doSyncAllot();
  EXPECT_EQ(mapping_.snapshot().current, (kiv::ServerMapping{{"udp://rpc.brimsel.test", {peerUrl_}}}));
  EXPECT_EQ(mapping_.snapshot().passesRun, 1u);
  bool logged = false;
  for (const std::string& line : log_) logged |= line.find("skipped") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
