// The connected main window when a session-failed notice meets a path that loses packets, and
// when the service really restarts: one notice forged 0.1 s into a 2.5 s loss of the client's
// packets changes nothing (the client checks with the server, which answers under the key once
// the loss ends), while a restarted service, which no longer has the session, is noticed and the
// tunnel carries traffic again within 5 s of its return.
//
// The access client runs on a clock of the test's: it follows the tick count, and the test
// holds it while the loss lasts, so that the loss is 2.5 s of the client's time however slowly
// the machine runs, and moves it on only as fast as the client keeps up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/kivnet_facade.h"
#include "kivnet/udp_access_client.h"
#include "mainwnd_fixture.h"
#include "notice_forger.h"
#include "tunnel_pinger.h"

namespace mainwnd_test {
namespace {

using apptest::run;

constexpr char kTunnelServer[] = "198.51.100.10";
constexpr uint16_t kTunnelPort = 443;

// The tick count, or the time it was held at and moved on from by the test.
class HeldClock {
 public:
  uint64_t nowMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_ ? heldMs_ : GetTickCount64() + offsetMs_;
  }
  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    heldMs_ = GetTickCount64() + offsetMs_;
    held_ = true;
  }
  void advanceMs(uint64_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    heldMs_ += ms;
  }
  // Follows the tick count again, from where it was held.
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    offsetMs_ = heldMs_ - GetTickCount64();
    held_ = false;
  }

 private:
  std::mutex mutex_;
  bool held_ = false;
  uint64_t heldMs_ = 0;
  uint64_t offsetMs_ = 0;
};

// The access client is the process's, started once: it gets the clock before its first start.
HeldClock& accessClock() {
  static HeldClock* clock = new HeldClock();  // outlives the client's threads
  return *clock;
}

class NoticeLossTest : public MainWndTest {
 protected:
  void SetUp() override {
    static std::once_flag configured;
    std::call_once(configured, [] {
      UdpAccessClientOptions options;
      options.nowMs = [] { return accessClock().nowMs(); };
      UdpAccessClient::getInstance()->configure(options);
    });
    MainWndTest::SetUp();
  }

  // Moves the held clock on by `ms` in steps of `stepMs`, giving the client's resend passes
  // (every 30 ms) time to act at each step, until `done` holds; true when it did.
  bool moveClock(uint64_t ms, uint64_t stepMs, const std::function<bool()>& done) {
    for (uint64_t moved = 0; moved < ms; moved += stepMs) {
      if (done()) return true;
      accessClock().advanceMs(stepMs);
      pumpFor(100);
    }
    return done();
  }

  // Drops what reaches the tunnel server's address (every datagram of the client) while `on`.
  void loseTheClientsPackets(bool on) {
    if (on) {
      const std::string rules = ns_.scratch() + "/notice_loss.nft";
      std::ofstream(rules) << "table inet notice_loss {\n"
                              "  chain input { type filter hook input priority -10; policy accept;\n"
                              "    ip daddr 198.51.100.10 meta l4proto udp drop\n"
                              "  }\n"
                              "}\n";
      ASSERT_EQ(run(ns_.inService("nft -f " + rules)), "");
    } else {
      ASSERT_EQ(run(ns_.inService("nft delete table inet notice_loss")), "");
    }
  }

  void connect() {
    openMainWindow();
    click(L"btn_start_connect");
    ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  }

  void disconnect() {
    click(L"btn_stop_connect");
    EXPECT_EQ(window_->connectState(), kNotConnected);
    EXPECT_TRUE(pumpUntil([] { return UdpAccessClient::getInstance()->loginThreads() == 0; }, 6000));
    EXPECT_EQ(apptest::networkState(), before_);
  }
};

TEST_F(NoticeLossTest, OneForgedNoticeDuringALossOfTwoAndAHalfSecondsCausesNoNewLogin) {
  TunnelPinger pings(ns_.scratch() + "/ping.txt");
  connect();
  std::shared_ptr<UdpAccessClient> client = UdpAccessClient::getInstance();
  const std::string tag = client->keepAliveTag();
  ASSERT_FALSE(tag.empty());
  NoticeForger forger(NoticeForger::Mode::kOnDemand, KivNet::decodeServiceKey(), kTunnelServer, kTunnelPort);
  ASSERT_EQ(forger.start(), "");
  const uint64_t connectedAt = wallMs();
  ASSERT_TRUE(pumpUntil([&] { return pings.firstReplyAfter(connectedAt) != 0; }, 5000));

  constexpr int kRuns = 3;
  constexpr uint64_t kLossMs = 2500;
  for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
    SCOPED_TRACE(runIndex);
    const kiv::udpcomm::FailNoticeStats before = client->failNotices();
    const int forged = forger.sent();
    accessClock().hold();
    loseTheClientsPackets(true);
    accessClock().advanceMs(100);
    forger.forgeNow();
    ASSERT_TRUE(pumpUntil([&] { return forger.sent() == forged + 1; }, 1000)) << "no notice forged";
    ASSERT_TRUE(pumpUntil([&] { return client->failNotices().checks == before.checks + 1; }, 1000))
        << "the notice started no check";
    // The rest of the loss, on the client's clock: its probes go out and are lost.
    moveClock(kLossMs - 100, 100, [] { return false; });
    loseTheClientsPackets(false);
    const uint64_t lossEnd = wallMs();
    // What the client sends from now on reaches the server; the check runs 3 s of the client's
    // time from the notice, and the clock moves on only as the client keeps up.
    const bool answered =
        moveClock(1000, 25, [&] { return client->failNotices().answered == before.answered + 1; });
    accessClock().release();
    ASSERT_TRUE(answered) << "the check got no answer after the loss";
    // Traffic flows again on the same session.
    ASSERT_TRUE(pumpUntil([&] { return pings.firstReplyAfter(lossEnd) != 0; }, 5000));
    const kiv::udpcomm::FailNoticeStats after = client->failNotices();
    std::printf("[ measured ] notice 0.1 s into a 2.5 s loss: checked, answered, sessions lost %llu\n",
                static_cast<unsigned long long>(after.lost - before.lost));
    EXPECT_EQ(after.lost, before.lost) << "the session was given up";
    EXPECT_EQ(client->keepAliveTag(), tag) << "a new session was opened";
    EXPECT_TRUE(client->loggedIn());
    EXPECT_EQ(window_->connectState(), kConnected);
    // The next notice of a run is taken more than a second after this one.
    accessClock().hold();
    accessClock().advanceMs(1000);
    accessClock().release();
  }
  EXPECT_EQ(forger.sessionsSeen(), 1) << "the wire carried another session";
  forger.stop();
  disconnect();
}

TEST_F(NoticeLossTest, AServiceThatRestartedIsNoticedAndTheTunnelCarriesTrafficWithinFiveSecondsOfItsReturn) {
  TunnelPinger pings(ns_.scratch() + "/ping.txt");
  connect();
  std::shared_ptr<UdpAccessClient> client = UdpAccessClient::getInstance();
  const std::string tag = client->keepAliveTag();
  const uint64_t connectedAt = wallMs();
  ASSERT_TRUE(pumpUntil([&] { return pings.firstReplyAfter(connectedAt) != 0; }, 5000));
  const kiv::udpcomm::FailNoticeStats before = client->failNotices();

  // Killed: the service tells its clients nothing, and forgets their sessions.
  ns_.killService();
  pumpFor(3000);
  std::string why;
  ASSERT_TRUE(ns_.startService(&why)) << why;
  const uint64_t returnedAt = wallMs();
  ASSERT_TRUE(pumpUntil([&] { return pings.firstReplyAfter(returnedAt) != 0; }, 10000)) << "no traffic again";
  const uint64_t trafficAt = pings.firstReplyAfter(returnedAt);
  const kiv::udpcomm::FailNoticeStats after = client->failNotices();
  std::printf("[ measured ] service back -> first ping reply through the tunnel %llu ms\n",
              static_cast<unsigned long long>(trafficAt - returnedAt));
  EXPECT_LT(trafficAt - returnedAt, 5000u);
  EXPECT_EQ(after.lost, before.lost + 1) << "the restart was not found by a check";
  EXPECT_NE(client->keepAliveTag(), tag);
  EXPECT_EQ(window_->connectState(), kConnected);
  disconnect();
}

}  // namespace
}  // namespace mainwnd_test
