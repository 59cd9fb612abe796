// The connected main window when a session-failed notice meets a path that loses packets, and
// when the service really restarts: one notice forged 0.1 s into a 2.5 s loss of the client's
// packets changes nothing (the client checks with the server, which answers under the key once
// the loss ends), while a restarted service, which no longer has the session, is noticed and the
// tunnel carries traffic again within 5 s of its return.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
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

class NoticeLossTest : public MainWndTest {
 protected:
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
  for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
    SCOPED_TRACE(runIndex);
    const kiv::udpcomm::FailNoticeStats before = client->failNotices();
    const int forged = forger.sent();
    loseTheClientsPackets(true);
    const uint64_t lossStart = wallMs();
    pumpFor(100);
    forger.forgeNow();
    ASSERT_TRUE(pumpUntil([&] { return forger.sent() == forged + 1; }, 1000)) << "no notice forged";
    ASSERT_TRUE(pumpUntil([&] { return client->failNotices().checks == before.checks + 1; }, 1000))
        << "the notice started no check";
    const uint64_t lossSoFar = wallMs() - lossStart;
    if (lossSoFar < 2500) pumpFor(DWORD(2500 - lossSoFar));
    loseTheClientsPackets(false);
    const uint64_t lossEnd = wallMs();
    ASSERT_TRUE(pumpUntil([&] { return client->failNotices().answered == before.answered + 1; }, 5000))
        << "the check got no answer after the loss";
    const uint64_t answeredAt = wallMs();
    // Traffic flows again on the same session.
    ASSERT_TRUE(pumpUntil([&] { return pings.firstReplyAfter(lossEnd) != 0; }, 5000));
    const kiv::udpcomm::FailNoticeStats after = client->failNotices();
    std::printf("[ measured ] notice 0.1 s into a 2.5 s loss: checked, answered %llu ms after the loss, "
                "sessions lost %llu\n",
                static_cast<unsigned long long>(answeredAt - lossEnd),
                static_cast<unsigned long long>(after.lost - before.lost));
    EXPECT_EQ(after.lost, before.lost) << "the session was given up";
    EXPECT_EQ(client->keepAliveTag(), tag) << "a new session was opened";
    EXPECT_TRUE(client->loggedIn());
    EXPECT_EQ(window_->connectState(), kConnected);
    // The next notice of a run is taken more than a second after this one.
    pumpFor(1000);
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
