// Start-up of the state and the networking library, and its end, in a namespace of its own with
// nothing but loopback, so that the library's connection attempts reach nothing.
#include <fcntl.h>
#include <sched.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/app_log.h"
#include "app/constants.h"
#include "app/kivnet_facade.h"
#include "app/tunnel_controller.h"
#include "app_state_fixture.h"
#include "kivnet/allot_dns_mapping.h"
#include "kivnet/dns_cache_file.h"
#include "kivnet/kiv_rpc_udp_proxy.h"
#include "kivnet/seal_pool.h"
#include "kivnet/session_lifecycle.h"
#include "service_namespaces.h"
#include "thread_state.h"
#include "tunproxy/tun_operation.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class InitNetnsTest : public AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    original_ = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "a network namespace of its own needs root";
    inNamespace_ = true;
    apptest::run("ip link set lo up");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setAppLogSink([this](const AppLogLine& line) {
      std::lock_guard<std::mutex> g(logLock_);
      log_ += line.text + "\n";
    });
  }
  void TearDown() override {
    KivNet::endKivNet();
    setAppLogSink(nullptr);
    if (inNamespace_) setns(original_, CLONE_NEWNET);
    close(original_);
    AppStateTest::TearDown();
  }
  std::string logText() {
    std::lock_guard<std::mutex> g(logLock_);
    return log_;
  }

  int original_ = -1;
  bool inNamespace_ = false;
  std::mutex logLock_;
  std::string log_;
};

TEST_F(InitNetnsTest, ForeignUserIsDroppedFixedServersWinAndAdapterFailureIsReported) {
  AppContext& ctx = AppContext::getInstance();
  // A file written on another computer, and an address cache that names other RPC servers.
  ctx.userInfo = UserInfo{"another-computer", 100001, "pw", "tok-ada-100001", 4102444800};
  ctx.clusterRegion.default_ = "de-fra";
  ctx.saveConfig();
  resetAppContext();
  kiv::ServerMapping cached{{kiv::urlDomainKey(rpcAccessUrl), {"udp://127.0.0.9:443"}}};
  writeFileBytes(dir_ + "/dns.cfg", kiv::encodeDnsCache(cached));

  ASSERT_TRUE(ctx.init());

  EXPECT_EQ(ctx.userInfo.deviceId, makeDeviceId());
  EXPECT_EQ(ctx.userInfo.uid, 0u);
  EXPECT_EQ(ctx.userInfo.token, "");
  EXPECT_EQ(ctx.userInfo.password, "");
  EXPECT_EQ(ctx.userInfo.expire, 0);
  EXPECT_EQ(ctx.clusterRegion.default_, "de-fra") << "only the user is dropped";
  resetAppContext();
  ctx.loadConfig();
  EXPECT_EQ(ctx.userInfo.deviceId, makeDeviceId()) << "the file was rewritten";
  EXPECT_EQ(ctx.userInfo.token, "");

  std::vector<std::string> servers = kiv::AllotDnsMapping::getInstance().getServerList(rpcAccessUrl);
  std::vector<std::string> fixed = fixedRpcServerUrls;
  std::sort(servers.begin(), servers.end());
  std::sort(fixed.begin(), fixed.end());
  EXPECT_EQ(servers, fixed);
  EXPECT_EQ(kiv::KivRpcUdpProxy::getInstance()->token(), "");

  const std::string log = logText();
  EXPECT_THAT(log, HasSubstr("[KivNet] Initializing KivNet - dbPath: " + dir_ + ", devKey: <42 chars>"));
  EXPECT_THAT(log, HasSubstr("[KivNet] Hardcoded server: " + fixedRpcServerUrls[0]));
  EXPECT_THAT(log, Not(HasSubstr(makeDeviceId())));
  EXPECT_THAT(log, Not(HasSubstr("tok-ada-100001")));

  // This namespace has no adapter: the failure is reported and nothing is left open.
  TunnelController& controller = TunnelController::getInstance();
  EXPECT_FALSE(controller.start({"udp://198.51.100.10:443"}));
  EXPECT_THAT(controller.lastError(), HasSubstr("There are no TAP-Windows adapters on this system."));
  EXPECT_FALSE(controller.tunnelOpen());
  EXPECT_EQ(TunOperation::getInstance()->tt_, nullptr);
  EXPECT_EQ(TunOperation::getInstance()->frame_, nullptr);
  EXPECT_EQ(apptest::run("ip -4 route show"), "");
}

// The run ends while the proxy still tries its servers and the allocation pass asks its own:
// once endKivNet has returned no thread the library started is left, so none runs on into the
// process's exit and what it frees (a reconnect there sealed with the crypto library's state
// already gone). And the end does not wait out the session starts nothing answers: a process
// that lingers would keep the single-instance lock, and a restart would find it "running".
TEST_F(InitNetnsTest, TheEndLeavesNoThreadOfTheLibraryWhileItStillConnects) {
  kiv::SealPool::shared();  // its workers stay for the life of the process
  const std::set<pid_t> before = threadsOfThisProcess();
  const ULONGLONG began = GetTickCount64();
  ASSERT_TRUE(AppContext::getInstance().init());
  ASSERT_TRUE(pollUntil([] { return kiv::KivRpcUdpProxy::getInstance()->connecting(); }));
  ASSERT_TRUE(pollUntil([] {
    kiv::AllotDnsMapping::State state = kiv::AllotDnsMapping::getInstance().snapshot();
    return state.passesRun > 0 && state.syncing;
  }));

  KivNet::endKivNet();
  // From before the start-up, so a session start waited out cannot hide in the time it took to
  // begin: the whole run is shorter than one.
  EXPECT_LT(GetTickCount64() - began, ULONGLONG(kiv::udpcomm::kSessionStartTimeoutMs))
      << "the end waited out a session start in progress";
  EXPECT_THAT(logText(), Not(HasSubstr("did not end within")));
  std::set<pid_t> left;
  pollUntil([&] {
    left.clear();
    for (pid_t thread : threadsOfThisProcess())
      if (before.count(thread) == 0) left.insert(thread);
    return left.empty();
  });
  EXPECT_TRUE(left.empty()) << left.size() << " threads left";
  EXPECT_FALSE(kiv::KivRpcUdpProxy::getInstance()->connecting());
  EXPECT_THAT(logText(), HasSubstr("[KivNet] KivNet ended"));
}

}  // namespace
