// The connected main window while an attacker in the client's namespace forges the tunnel
// server's session-failed notice for the live session, or sends the client's own sealed
// control packets back to it with another command byte, or the servers' sealed packets a
// while after their originals: the tunnel keeps carrying traffic and the client opens no new
// session, whether the notices come once a second or the moment a session is seen; the
// packets sent back get no answer; the sign-in to the service goes through with a handful of
// sessions at most.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>
#include <sstream>
#include <string>

#include "app/kivnet_facade.h"
#include "kivnet/command_types.h"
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

// Close, final answer and its two fragments: the command bytes that end a session.
const std::vector<uint8_t> kEndingKinds = {19, 23, 24, 25};

TEST_F(NoticeAttackTest, TheServersSealedPacketsSentBackNeitherCutTheTunnelNorOpenNewSessions) {
  openMainWindow();
  std::shared_ptr<UdpAccessClient> client = UdpAccessClient::getInstance();
  // Keep-alive pings every few seconds give the attacker answers and acknowledgements to copy.
  client->setPingIntervalSec(3);
  auto counters = [&client] {
    auto session = client->session();
    return session ? session->snapshot().counters : kiv::udpcomm::SessionCounters();
  };
  const struct {
    const char* name;
    int delayMs;
    std::vector<uint8_t> only;  // empty: every sealed packet
  } attacks[] = {{"each sealed packet 1 s after it", 1000, {}},
                 {"the init answer 0.3 s after it", 300, {kiv::udpcomm::cmdtype::kInitAnswer}}};
  for (const auto& attack : attacks) {
    SCOPED_TRACE(attack.name);
    PacketReflector::Options options;
    options.servers = {kTunnelServer};
    options.port = kTunnelPort;
    options.kinds = kEndingKinds;
    options.maxPerSecond = kMaxCopiesPerSecond;
    options.copies = PacketReflector::Copies::kServersPackets;
    options.delayMs = attack.delayMs;
    options.only = attack.only;
    // On the path before the session starts: its init answer is copied too.
    PacketReflector reflector(options);
    ASSERT_EQ(reflector.start(), "");
    click(L"btn_start_connect");
    ASSERT_TRUE(pumpUntil([&] { return window_->connectState() == kConnected; })) << "no tunnel login";
    const std::string tag = client->keepAliveTag();
    ASSERT_FALSE(tag.empty());
    const int answered = pingThroughTheTunnel(ns_.scratch() + "/ping.txt");
    reflector.stop();
    // The last copies reach the client.
    auto refused = [&] {
      const kiv::udpcomm::SessionCounters now = counters();
      return now.droppedWrongShape + now.droppedDuplicate;
    };
    pumpUntil([&] { return refused() >= uint64_t(reflector.sent()); }, 2000);
    std::printf("[ measured ] servers' packets sent back, %s: %d packets of the server's, %d copies sent back, "
                "%llu refused, %d of %d pings answered, %d sessions started\n",
                attack.name, reflector.seen(), reflector.sent(), static_cast<unsigned long long>(refused()),
                answered, kPings, reflector.sessionsStarted());

    EXPECT_GE(answered, kPings * 95 / 100);
    EXPECT_GT(reflector.sent(), 0) << "the server sent nothing to copy";
    EXPECT_EQ(client->keepAliveTag(), tag) << "a new session was opened";
    EXPECT_EQ(reflector.sessionsStarted(), 1) << "the service started another session";
    EXPECT_EQ(reflector.sessionsSeen(), 1) << "the wire carried another session";
    EXPECT_EQ(window_->connectState(), kConnected);
    // Every copy was refused: laid out as another kind, or numbered like a packet handled.
    EXPECT_EQ(refused(), uint64_t(reflector.sent()));

    click(L"btn_stop_connect");
    EXPECT_EQ(window_->connectState(), kNotConnected);
    EXPECT_TRUE(pumpUntil([] { return UdpAccessClient::getInstance()->loginThreads() == 0; }, 6000));
  }
  client->setPingIntervalSec(UdpAccessClientOptions().pingIntervalSec);
  EXPECT_EQ(apptest::networkState(), before_);
}

// The same attacker on the path to the RPC access servers from before the program starts: the
// sign-in and the service's replies go through, and the service starts a handful of sessions
// in the minute at most.
class ServiceCopyAttackTest : public NoticeAttackTest {
 protected:
  void beforeProgramStarts() override {
    PacketReflector::Options options;
    options.servers = {"192.0.2.1", "192.0.2.11", "192.0.2.12"};
    options.port = 443;
    options.kinds = kEndingKinds;
    options.maxPerSecond = kMaxCopiesPerSecond;
    options.copies = PacketReflector::Copies::kServersPackets;
    options.delayMs = 1000;
    reflector_ = std::make_unique<PacketReflector>(options);
    ASSERT_EQ(reflector_->start(), "");
    started_ = GetTickCount64();
  }
  void TearDown() override {
    if (reflector_) reflector_->stop();
    NoticeAttackTest::TearDown();
  }

  std::unique_ptr<PacketReflector> reflector_;
  ULONGLONG started_ = 0;
};

TEST_F(ServiceCopyAttackTest, TheSignInGoesThroughWithAHandfulOfSessionsAMinute) {
  openMainWindow();
  const ULONGLONG minute = 60000;
  const ULONGLONG now = GetTickCount64();
  if (now < started_ + minute) pumpFor(static_cast<DWORD>(started_ + minute - now));
  reflector_->stop();
  std::printf("[ measured ] servers' packets sent back during sign-in: %d packets of the servers', %d copies sent "
              "back, %d sessions started in the minute\n",
              reflector_->seen(), reflector_->sent(), reflector_->sessionsStarted());
  EXPECT_GT(reflector_->sent(), 0) << "the servers sent nothing to copy";
  EXPECT_GE(reflector_->sessionsStarted(), 1);
  EXPECT_LE(reflector_->sessionsStarted(), 6);
}

}  // namespace
}  // namespace mainwnd_test
