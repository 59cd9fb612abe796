// The connected main window while an attacker in the client's namespace forges the tunnel
// server's session-failed notice for the live session, or sends the client's own sealed
// control packets back to it with another command byte: the tunnel keeps carrying traffic and
// the client opens no new session, whether the notices come once a second or the moment a
// session is seen; the packets sent back get no answer.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/kivnet_facade.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "mainwnd_fixture.h"
#include "notice_forger.h"
#include "packet_reflector.h"

namespace mainwnd_test {
namespace {

using apptest::run;

constexpr char kTunnelServer[] = "198.51.100.10";
constexpr uint16_t kTunnelPort = 443;
constexpr int kPings = 100;
// Copies the reflector sends back at most each second: a client that answered every copy would
// otherwise keep an exchange with itself going as fast as the machine allows.
constexpr int kMaxCopiesPerSecond = 1000;

class NoticeAttackTest : public MainWndTest {
 protected:
  // Sends kPings pings 0.2 s apart through the tunnel (20 s) while the window's thread runs;
  // the number answered, or -1 when ping did not finish.
  int pingThroughTheTunnel(const std::string& file) {
    run("ping -n -q -c " + std::to_string(kPings) + " -i 0.2 -W 1 203.0.113.5 > " + file + " 2>&1 &");
    std::string summary;
    const bool done = pumpUntil(
        [&] {
          std::ifstream in(file);
          std::stringstream text;
          text << in.rdbuf();
          summary = text.str();
          return summary.find("packets transmitted") != std::string::npos;
        },
        40000);
    if (!done) return -1;
    const size_t comma = summary.find("transmitted, ");
    return comma == std::string::npos ? -1 : std::atoi(summary.c_str() + comma + 13);
  }
};

TEST_F(NoticeAttackTest, ForgedSessionFailedNoticesNeitherCutTheTunnelNorOpenNewSessions) {
  openMainWindow();
  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  std::shared_ptr<UdpAccessClient> client = UdpAccessClient::getInstance();

  const struct {
    NoticeForger::Mode mode;
    const char* name;
    uint64_t notices;  // at least this many must reach the client
    uint64_t checked;  // and at least this many be checked with the server, which answers
  } attacks[] = {{NoticeForger::Mode::kEverySecond, "one a second", 10, 10},
                 {NoticeForger::Mode::kEachNewSession, "at once for every new session", 1, 0}};
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.name);
    const kiv::udpcomm::FailNoticeStats before = client->failNotices();
    NoticeForger forger(attack.mode, KivNet::decodeServiceKey(), kTunnelServer, kTunnelPort);
    if (attack.mode == NoticeForger::Mode::kEachNewSession) {
      // The user connects again: the attacker strikes the moment the new session shows.
      click(L"btn_stop_connect");
      ASSERT_EQ(window_->connectState(), kNotConnected);
      ASSERT_EQ(forger.start(), "");
      click(L"btn_start_connect");
      ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
      ASSERT_TRUE(pumpUntil([&] { return forger.sent() == 1; }, 5000)) << "the new session never showed";
    } else {
      ASSERT_EQ(forger.start(), "");
    }
    const std::string tag = client->keepAliveTag();
    ASSERT_FALSE(tag.empty());
    const int answered = pingThroughTheTunnel(ns_.scratch() + "/ping.txt");
    forger.stop();
    const kiv::udpcomm::FailNoticeStats after = client->failNotices();
    std::printf("[ measured ] %s: %d forged notices, %d of %d pings answered, %llu checks answered by the "
                "server\n",
                attack.name, forger.sent(), answered, kPings,
                static_cast<unsigned long long>(after.answered - before.answered));

    EXPECT_GE(answered, kPings * 9 / 10);
    // The notices reached the client, and each one it checked the server answered under the key.
    EXPECT_GE((after.checks + after.ignored) - (before.checks + before.ignored), attack.notices);
    EXPECT_GE(after.answered - before.answered, attack.checked);
    EXPECT_EQ(after.answered - before.answered, after.checks - before.checks);
    EXPECT_EQ(after.lost, before.lost) << "a session was given up";
    EXPECT_EQ(client->keepAliveTag(), tag) << "a new session was opened";
    EXPECT_EQ(forger.sessionsSeen(), 1) << "the wire carried another session";
    EXPECT_EQ(window_->connectState(), kConnected);
  }

  click(L"btn_stop_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_TRUE(pumpUntil([] { return UdpAccessClient::getInstance()->loginThreads() == 0; }, 6000));
  EXPECT_EQ(apptest::networkState(), before_);
}

TEST_F(NoticeAttackTest, TheClientsOwnSealedPacketsSentBackNeitherCutTheTunnelNorDrawAnswers) {
  openMainWindow();
  click(L"btn_start_connect");
  ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
  std::shared_ptr<UdpAccessClient> client = UdpAccessClient::getInstance();
  const std::string tag = client->keepAliveTag();
  ASSERT_FALSE(tag.empty());
  auto counters = [&client] {
    auto session = client->session();
    return session ? session->snapshot().counters : kiv::udpcomm::SessionCounters();
  };
  const kiv::udpcomm::SessionCounters before = counters();
  // Keep-alive pings every few seconds give the attacker control packets to send back.
  client->setPingIntervalSec(3);

  // Session close, the final answer and its fragments, the init answer, and a byte the client
  // does not know.
  PacketReflector reflector(kTunnelServer, kTunnelPort, {19, 23, 25, 24, 1, 42}, kMaxCopiesPerSecond);
  ASSERT_EQ(reflector.start(), "");
  const int answered = pingThroughTheTunnel(ns_.scratch() + "/ping.txt");
  reflector.stop();
  // The last copies reach the client.
  auto droppedUnanswered = [&] {
    const kiv::udpcomm::SessionCounters now = counters();
    return (now.droppedOwnNumber - before.droppedOwnNumber) + (now.droppedUnhandled - before.droppedUnhandled);
  };
  pumpUntil([&] { return droppedUnanswered() >= uint64_t(reflector.sent()); }, 2000);
  std::printf("[ measured ] own packets sent back: %d packets of the client's, %d copies sent back, %llu dropped "
              "unanswered, %d of %d pings answered, %d sessions on the wire\n",
              reflector.seen(), reflector.sent(), static_cast<unsigned long long>(droppedUnanswered()), answered,
              kPings, reflector.sessionsSeen());

  EXPECT_GE(answered, kPings * 95 / 100);
  EXPECT_GT(reflector.sent(), 0) << "the client sent no control packet to send back";
  EXPECT_EQ(client->keepAliveTag(), tag) << "a new session was opened";
  EXPECT_EQ(reflector.sessionsSeen(), 1) << "the wire carried another session";
  EXPECT_EQ(window_->connectState(), kConnected);
  // Every copy was dropped without an answer, so the client sent only its own traffic: no copy
  // of an answer could be sent back again.
  EXPECT_EQ(droppedUnanswered(), uint64_t(reflector.sent()));
  EXPECT_EQ(reflector.sent(), reflector.seen() * 6);
  EXPECT_LT(reflector.seen(), kPings) << "the client kept an exchange with itself going";

  client->setPingIntervalSec(UdpAccessClientOptions().pingIntervalSec);
  click(L"btn_stop_connect");
  EXPECT_EQ(window_->connectState(), kNotConnected);
  EXPECT_TRUE(pumpUntil([] { return UdpAccessClient::getInstance()->loginThreads() == 0; }, 6000));
  EXPECT_EQ(apptest::networkState(), before_);
}

}  // namespace
}  // namespace mainwnd_test
