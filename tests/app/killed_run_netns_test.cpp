// A run killed while connected leaves the computer online: the adapter loses its media with the
// process, so the system stops using the tunnel's routes at once, the DNS block goes with the
// process, and the next start connects as usual.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "service_namespaces.h"

namespace {

using apptest::run;
using ::testing::HasSubstr;
using ::testing::Not;

// Reached through the default route when the tunnel is not in the way.
constexpr char kOutsideHost[] = "203.0.113.5";

class KilledRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!ns_.up(&reason)) GTEST_SKIP() << reason;
    state_ = ns_.scratch() + "/state";
    ASSERT_EQ(run("mkdir -p " + state_), "");
  }

  // Starts the program; returns its pid once it reports the tunnel up.
  std::string startConnected(const std::string& out) {
    std::string pid = run("cd " + state_ + " && " + HARLUNE_HEADLESS + " --state " + state_ +
                          " --email ada@brimsel.test --password Correct-Horse-7 > " + out + " 2>&1 & echo $!");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    for (int i = 0; i < 300; ++i) {
      if (run("cat " + out).find("connected") != std::string::npos) return pid;
      if (run("kill -0 " + pid + " 2>/dev/null && echo alive").empty()) break;
      usleep(100000);
    }
    ADD_FAILURE() << "the program did not connect: " << run("cat " + out);
    return std::string();
  }

  apptest::ServiceNamespaces ns_;
  std::string state_;
};

TEST_F(KilledRunTest, KillMinusNineLeavesTheComputerOnlineAndTheNextStartConnects) {
  const std::string before = apptest::networkState();
  const std::string pid = startConnected(state_ + "/first.txt");
  ASSERT_FALSE(pid.empty());
  ASSERT_THAT(run(std::string("ip route get ") + kOutsideHost), HasSubstr("dev tun0"));
  ASSERT_THAT(run(std::string("ping -c 1 -W 2 ") + kOutsideHost), HasSubstr("1 received")) << "through the tunnel";
  ASSERT_THAT(run("nft list ruleset"), HasSubstr("dport 53")) << "the DNS block is in place";

  int killed = 1;
  run("kill -KILL " + pid + " && while kill -0 " + pid + " 2>/dev/null; do sleep 0.05; done", &killed);
  ASSERT_EQ(killed, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    answered = run(std::string("ping -c 1 -W 1 ") + kOutsideHost).find("1 received") != std::string::npos;
  }
  EXPECT_TRUE(answered) << "within 2 s of the kill: " << run("ip route show; ip link show tun0");
  EXPECT_THAT(run(std::string("ip route get ") + kOutsideHost), HasSubstr("dev c0"));
  for (const char* destination : {"8.8.8.8", "1.1.1.1", "200.1.1.1", "10.128.225.117"}) {
    EXPECT_THAT(run(std::string("ip route get ") + destination), Not(HasSubstr("dev tun0"))) << destination;
  }
  EXPECT_THAT(run("ip link show tun0"), HasSubstr("NO-CARRIER"));
  EXPECT_THAT(run("nft list ruleset"), Not(HasSubstr("dport 53"))) << "the DNS block went with the process";

  // The next start removes what the killed run recorded and connects; its disconnect leaves the
  // system as it was before the first start.
  const std::string next = startConnected(state_ + "/second.txt");
  ASSERT_FALSE(next.empty());
  EXPECT_THAT(run(std::string("ping -c 1 -W 2 ") + kOutsideHost), HasSubstr("1 received"));
  EXPECT_THAT(run(std::string("ip route get ") + kOutsideHost), HasSubstr("dev tun0"));
  run("kill -INT " + next + " && while kill -0 " + next + " 2>/dev/null; do sleep 0.05; done");
  EXPECT_THAT(run("cat " + state_ + "/second.txt"), HasSubstr("disconnected"));
  EXPECT_EQ(apptest::networkState(), before);
}

}  // namespace
