/*
 * Plays the client's side of the key exchange against a running peer and checks both what comes
 * back and what the peer recorded. The tests that exchange packets build a ScriptedClient on the
 * peer's port, send an init by hand or through handshake(), and mostly wait in receiveCmd for one
 * command type. A refused init shows as a risen counter beside an empty session list. Sequence ids
 * tie the steps together: the init's id comes back in the answer or key change, and the answer's
 * own id is what the client acknowledges.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "kivnet/aes_cbc.h"
#include "kivnet/command_types.h"
#include "kivnet/control_bodies.h"
#include "peer_fixture.h"
#include "test_service_key.h"

namespace servicepeer_test {

using namespace kiv;
using namespace kiv::udpcomm;

namespace {

// Calls receive() in short slices until the deadline and returns nothing if no match came. Packets
// of other kinds are consumed on the way, so a test must wait for packets in the order it expects
// them.
std::optional<ReceivedPacket> receiveCmd(ScriptedClient& client, uint8_t cmd, int timeoutMs = 2000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = client.receive(20);
    if (p && p->channel == 0 && p->header.cmdType == cmd) return p;
  }
  return std::nullopt;
}

}  // namespace

using KeyExchange = PeerTest;

TEST_F(KeyExchange, TestKeyPairInTheRepositoryIsTheOneThePeerHolds) {
  // The length is given because the key is raw bytes, and a zero byte inside it would otherwise
  // end the string early.
  std::string repoKey(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32);
  EXPECT_EQ(peer->publicKey(), repoKey);
  EXPECT_EQ(peer->publicKeyBase64(), servicepeer::kTestServicePublicKeyBase64);
}

TEST_F(KeyExchange, InitIsAnsweredUnderTheSessionKeyWithANewSession) {
  ScriptedClient client(peer->port());
  uint32_t initSeq = client.nextSeq();
  client.setAcking(false);
  client.sendControl(client.initPacket(initSeq));
  auto answer = receiveCmd(client, cmdtype::kInitAnswer);
  ASSERT_TRUE(answer) << "no init answer";
  PackReader reader(answer->fields);  // unsealed with the client's session key
  InitAnswerFields fields = readInitAnswerFields(reader);
  // Zero stands for "no session" (a failed handshake() returns it too), so a real session must
  // have another id.
  EXPECT_NE(answer->header.sessionId, 0u);
  EXPECT_EQ(fields.sessionId, answer->header.sessionId);
  EXPECT_EQ(fields.clientKeyEcho, client.publicKey());
  EXPECT_EQ(fields.initSeqId, initSeq);

  auto sessions = peer->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].sessionId, fields.sessionId);
  EXPECT_EQ(sessions[0].deviceKey, "device-1");
  EXPECT_EQ(sessions[0].appName, "Dostrel");
  EXPECT_EQ(sessions[0].initSeqId, initSeq);
  EXPECT_EQ(peer->latestSessionId(), fields.sessionId);
}

TEST_F(KeyExchange, ResentInitGetsTheSameSessionAndAnswer) {
  ScriptedClient client(peer->port());
  client.setAcking(false);
  uint32_t initSeq = client.nextSeq();
  client.sendControl(client.initPacket(initSeq));
  auto first = receiveCmd(client, cmdtype::kInitAnswer);
  ASSERT_TRUE(first);
  client.sendControl(client.initPacket(initSeq));
  auto second = receiveCmd(client, cmdtype::kInitAnswer);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->header.sessionId, first->header.sessionId);
  // The whole datagram must match, not just the session id, so it makes no difference to the
  // client which copy got through.
  EXPECT_EQ(second->raw, first->raw);
  auto c = peer->counters();
  EXPECT_EQ(c.sessionsCreated, 1u);
  EXPECT_EQ(c.initsRepeated, 1u);

  // A new init seqId is a new key exchange.
  client.sendControl(client.initPacket(client.nextSeq()));
  auto third = receiveCmd(client, cmdtype::kInitAnswer);
  ASSERT_TRUE(third);
  EXPECT_NE(third->header.sessionId, first->header.sessionId);
}

TEST_F(KeyExchange, UnansweredInitAnswerIsResentUntilAcknowledged) {
  ScriptedClient client(peer->port());
  client.setAcking(false);
  uint32_t initSeq = client.nextSeq();
  client.sendControl(client.initPacket(initSeq));
  auto first = receiveCmd(client, cmdtype::kInitAnswer);
  ASSERT_TRUE(first);
  // The client sends nothing in between, so a second answer can only come from the peer's own
  // resending.
  auto again = receiveCmd(client, cmdtype::kInitAnswer, 1000);  // first resend after about 300 ms
  ASSERT_TRUE(again);
  EXPECT_EQ(again->header.seqId, first->header.seqId);
  EXPECT_GE(peer->counters().resends, 1u);

  // The exchange was driven by hand, so the client is told its session before it sends an
  // acknowledgement for it.
  client.useSession(first->header.sessionId);
  // Both ends of a range are included, so naming the same id twice acknowledges exactly one
  // packet.
  client.sendAck({AckRange{first->header.seqId, first->header.seqId}});
  ASSERT_TRUE(eventually([&] { return peer->sessions().at(0).unacknowledged == 0; }));
}

TEST_F(KeyExchange, InitForAnotherKeyIsDroppedAndCounted) {
  std::string otherKey(32, '\0');
  randombytes_buf(&otherKey[0], 32);
  std::string otherPublic(32, '\0');
  // Deriving the public key from a random secret gives a well-formed key that simply isn't the
  // peer's.
  crypto_scalarmult_curve25519_base(reinterpret_cast<unsigned char*>(&otherPublic[0]),
                                    reinterpret_cast<const unsigned char*>(otherKey.data()));
  ScriptedClient client(peer->port(), otherPublic);
  EXPECT_EQ(client.handshake(400), 0u);
  EXPECT_GE(peer->counters().droppedWrongKey, 1u);
  EXPECT_TRUE(peer->sessions().empty());
}

TEST_F(KeyExchange, InitWhoseSealDoesNotOpenIsDroppedAndCounted) {
  ScriptedClient client(peer->port());
  std::string packet = client.initPacket(client.nextSeq());
  // A damaged cipher block inside the sealed init block turns the length of
  // a field into noise, as a block sealed under another secret would.
  packet[packet.size() - 20] ^= 0x5A;
  client.sendControl(packet);
  // No answer comes to wait for, so the counter is polled. Once it has risen the packet has been
  // handled, and the empty session list below is not just an early look.
  ASSERT_TRUE(eventually([&] { return peer->counters().droppedWrongKey >= 1; }));
  EXPECT_TRUE(peer->sessions().empty());
}

TEST_F(KeyExchange, InitForARetiredKeyGetsAKeyChangeWithProof) {
  // Read before the change, because publicKey() returns the current key afterwards.
  std::string oldKey = peer->publicKey();
  peer->changeServerKey();
  std::string newKey = peer->publicKey();
  ASSERT_NE(newKey, oldKey);

  ScriptedClient client(peer->port(), oldKey);
  uint32_t initSeq = client.nextSeq();
  client.sendControl(client.initPacket(initSeq));
  auto change = receiveCmd(client, cmdtype::kServerKeyChanged);
  ASSERT_TRUE(change) << "no key change";
  // The key change carries the init's own sequence id, which lets the client match it to its
  // request.
  EXPECT_EQ(change->header.seqId, initSeq);
  PackReader reader(change->fields);
  KeyChangedBody body = readKeyChangedBody(reader);
  EXPECT_EQ(body.newServerKey, newKey);
  AesCbcCipher cipher(client.sessionKey());
  // The proof opens with this exchange's session key and the init's sequence id, and must yield
  // the client's own public key.
  EXPECT_EQ(openKeyChangeProof(cipher, initSeq, body.sealedProof), client.publicKey());
  EXPECT_EQ(peer->counters().keyChangesSent, 1u);
  EXPECT_TRUE(peer->sessions().empty());

  ScriptedClient renewed(peer->port(), newKey);
  EXPECT_NE(renewed.handshake(), 0u);
}

}  // namespace servicepeer_test
