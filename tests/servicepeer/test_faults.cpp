#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "kivnet/command_types.h"
#include "peer_fixture.h"

namespace servicepeer_test {

using namespace kiv::udpcomm;
using servicepeer::FaultConfig;
using servicepeer::PeerCounters;

namespace {

constexpr double kFraction = 0.1;
// Binomial spread at these counts is under 0.01; a wrong fraction (or one
// applied twice) lands far outside.
constexpr double kTolerance = 0.03;

FaultConfig tenPercentEverywhere(uint64_t seed) {
  FaultConfig f;
  f.inbound = {kFraction, kFraction, kFraction};
  f.outbound = {kFraction, kFraction, kFraction};
  f.seed = seed;
  return f;
}

// Sends `count` datagrams that are not ours and waits until they are all
// through the inbound lane.
PeerCounters sendNoise(servicepeer::ServicePeer& peer, ScriptedClient& client, size_t count) {
  for (size_t i = 0; i < count; ++i) client.sendRaw(randomBytes(40, uint32_t(i)));
  PeerCounters c;
  peer.waitUntil(
      [&] {
        c = peer.counters();
        return c.datagramsIn == count && c.droppedNotOurs == count - c.injectedDropIn + c.injectedDuplicateIn;
      },
      2000);
  return c;
}

}  // namespace

using Faults = PeerTest;

TEST_F(Faults, InboundFractionsMatchTheSeededDraws) {
  peer->setFaults(tenPercentEverywhere(42));
  ScriptedClient client(peer->port());
  const size_t n = 4000;
  PeerCounters c = sendNoise(*peer, client, n);
  ASSERT_EQ(c.datagramsIn, n);
  double survivors = double(n - c.injectedDropIn);
  EXPECT_NEAR(double(c.injectedDropIn) / n, kFraction, kTolerance);
  EXPECT_NEAR(c.injectedDuplicateIn / survivors, kFraction, kTolerance);
  EXPECT_NEAR(c.injectedReorderIn / survivors, kFraction, kTolerance);
  // Every datagram that was not dropped reached the engine, duplicates twice.
  EXPECT_EQ(c.droppedNotOurs, n - c.injectedDropIn + c.injectedDuplicateIn);
  EXPECT_EQ(c.injectedDropOut + c.injectedDuplicateOut + c.injectedReorderOut, 0u);

  // The same seed and traffic give the same faults.
  startPeer(servicepeer::PeerOptions());
  peer->setFaults(tenPercentEverywhere(42));
  ScriptedClient again(peer->port());
  PeerCounters d = sendNoise(*peer, again, n);
  EXPECT_EQ(d.injectedDropIn, c.injectedDropIn);
  EXPECT_EQ(d.injectedDuplicateIn, c.injectedDuplicateIn);
  EXPECT_EQ(d.injectedReorderIn, c.injectedReorderIn);
}

TEST_F(Faults, OutboundFaultsDropDuplicateAndReorderWhatTheClientSees) {
  auto client = connectedClient();
  FaultConfig f;
  f.outbound = {kFraction, kFraction, kFraction};
  f.seed = 7;
  peer->setFaults(f);
  const size_t n = 3000;
  for (size_t i = 0; i < n; ++i) ASSERT_TRUE(peer->sendNotification(client->sessionId(), "n", std::to_string(i)));
  std::vector<uint32_t> seqs;
  std::set<std::string> datagrams;
  size_t identical = 0;
  // Lost notices are resent until the client's acks arrive: read until every
  // notice has come (each is acknowledged as it comes), then wait until the
  // peer holds none unacknowledged.
  std::set<uint32_t> distinct;
  while (distinct.size() < n) {
    auto p = client->receive(5000);
    ASSERT_TRUE(p) << distinct.size() << " of " << n << " notices came; undecodable " << client->undecodable;
    if (p->header.cmdType != cmdtype::kOneWay) continue;
    seqs.push_back(p->header.seqId);
    distinct.insert(p->header.seqId);
    // A resend is enciphered afresh (new random padding); only the lane's
    // duplicate is the very same datagram.
    if (!datagrams.insert(p->datagram).second) ++identical;
  }
  ASSERT_TRUE(eventually([&] { return peer->sessions().at(0).unacknowledged == 0; }, 5000));
  PeerCounters c = peer->counters();
  size_t laneInput = c.datagramsOut + c.injectedDropOut - c.injectedDuplicateOut;
  double survivors = double(laneInput - c.injectedDropOut);
  EXPECT_NEAR(double(c.injectedDropOut) / laneInput, kFraction, kTolerance);
  EXPECT_NEAR(c.injectedDuplicateOut / survivors, kFraction, kTolerance);
  EXPECT_NEAR(c.injectedReorderOut / survivors, kFraction, kTolerance);
  EXPECT_GT(c.resends, 0u);

  size_t inversions = 0;
  for (size_t i = 1; i < seqs.size(); ++i)
    if (seqs[i] < seqs[i - 1]) ++inversions;
  EXPECT_GT(inversions, 0u);
  // Identical datagrams can only be the lane's duplicates (fewer when the
  // client's socket overflowed).
  EXPECT_LE(identical, c.injectedDuplicateOut);
  EXPECT_GT(identical, 0u);
  EXPECT_EQ(c.injectedDropIn + c.injectedDuplicateIn + c.injectedReorderIn, 0u);
}

TEST_F(Faults, CallsCompleteThroughLossInBothDirections) {
  peer->setFaults(tenPercentEverywhere(3));
  auto client = std::make_unique<ScriptedClient>(peer->port());
  // The scripted client does not resend: repeat the init and each call
  // until answered, as the real client's resend would.
  uint64_t session = 0;
  for (int i = 0; i < 20 && session == 0; ++i) session = client->handshake(400);
  ASSERT_NE(session, 0u);
  for (int call = 0; call < 30; ++call) {
    std::string param = randomBytes(size_t(call) * 97, uint32_t(call));
    std::optional<Answer> answer;
    for (int attempt = 0; attempt < 20 && !answer; ++attempt) answer = client->awaitAnswer(client->sendCall("echo", param), 400);
    ASSERT_TRUE(answer) << call;
    EXPECT_EQ(answer->bytes, param);
  }
}

TEST_F(Faults, SilentPeerAnswersNothing) {
  peer->setSilent(true);
  ScriptedClient client(peer->port());
  EXPECT_EQ(client.handshake(400), 0u);
  PeerCounters c = peer->counters();
  EXPECT_GE(c.droppedSilent, 1u);
  EXPECT_EQ(c.datagramsOut, 0u);
  EXPECT_TRUE(peer->sessions().empty());

  peer->setSilent(false);
  EXPECT_NE(client.handshake(), 0u);
}

TEST_F(Faults, SilentModeStopsResendsOfALiveSession) {
  auto client = connectedClient();
  client->setAcking(false);
  ASSERT_TRUE(peer->sendNotification(client->sessionId(), "n", "x"));
  ASSERT_TRUE(client->receive(500));
  peer->setSilent(true);
  uint64_t out = peer->counters().datagramsOut;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_EQ(peer->counters().datagramsOut, out);
}

TEST_F(Faults, NoAckModeAnswersCallsButNeverAcknowledges) {
  auto client = connectedClient();
  peer->setNoAck(true);
  uint64_t acksBefore = peer->counters().acksSent;
  uint32_t reqId = client->sendCall("echo", "still answered");
  auto answer = client->awaitAnswer(reqId);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "still answered");
  uint32_t ping = client->sendCall(".ping", "ping", true);
  while (client->receive(300)) {
  }
  EXPECT_FALSE(client->acknowledged(reqId));
  EXPECT_FALSE(client->acknowledged(ping));
  EXPECT_EQ(peer->counters().acksSent, acksBefore);

  peer->setNoAck(false);
  uint32_t later = client->sendCall(".ping", "ping", true);
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    return client->acknowledged(later);
  }));
}

}  // namespace servicepeer_test
