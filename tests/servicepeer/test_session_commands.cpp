#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <tuple>

#include "kivnet/channel_frame.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_bodies.h"
#include "kivnet/outer_layer.h"
#include "peer_fixture.h"

namespace servicepeer_test {

using namespace kiv;
using namespace kiv::udpcomm;

namespace {

std::optional<ReceivedPacket> receiveCmd(ScriptedClient& client, uint8_t cmd, int timeoutMs = 2000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    auto p = client.receive(20);
    if (p && p->channel == 0 && p->header.cmdType == cmd) return p;
  }
  return std::nullopt;
}

}  // namespace

class SessionCommands : public PeerTest {
 protected:
  void startPeerWithWorkers(unsigned workers) {
    servicepeer::PeerOptions options;
    options.sealWorkers = workers;
    startPeer(options);
  }
};

TEST_F(SessionCommands, CloseIsResentUntilAcknowledgedThenTheSessionIsGone) {
  auto client = connectedClient();
  client->setAcking(false);
  ASSERT_TRUE(peer->closeSession(client->sessionId()));
  auto close = receiveCmd(*client, cmdtype::kSessionClose);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->header.sessionId, client->sessionId());
  auto resent = receiveCmd(*client, cmdtype::kSessionClose, 1000);
  ASSERT_TRUE(resent);
  EXPECT_EQ(resent->header.seqId, close->header.seqId);
  EXPECT_EQ(peer->sessions().size(), 1u);
  client->sendAck({AckRange{close->header.seqId, close->header.seqId}});
  EXPECT_TRUE(eventually([&] { return peer->sessions().empty(); }));
  EXPECT_FALSE(peer->closeSession(client->sessionId()));
}

TEST_F(SessionCommands, SessionFailedCarriesTheServerKeyAndForgetsTheSession) {
  auto client = connectedClient();
  ASSERT_TRUE(peer->sendSessionFailed(client->sessionId()));
  auto failed = receiveCmd(*client, cmdtype::kSessionFailed);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->header.sessionId, client->sessionId());
  PackReader reader(failed->fields);
  EXPECT_EQ(readSessionFailedBody(reader), peer->publicKey());
  EXPECT_TRUE(peer->sessions().empty());
  // Later packets of that session are counted and dropped, not handled.
  client->sendCall("echo", "x");
  EXPECT_TRUE(eventually([&] { return peer->counters().droppedUnknownSession == 1; }))
      << peer->counters().droppedUnknownSession << " " << peer->counters().droppedTotal();
  EXPECT_EQ(peer->counters().callsHandled, 0u);
}

// A client that still uses a session the peer does not hold (the peer restarted) hears at once
// that it failed: an unsealed notice naming that session and carrying the server key, at most
// one per client address and port each second.
TEST_F(SessionCommands, PacketsOfAnUnknownSessionGetASessionFailedNoticePerSource) {
  auto client = connectedClient();
  const uint64_t gone = client->sessionId();
  ASSERT_TRUE(peer->sendSessionFailed(gone));
  ASSERT_TRUE(receiveCmd(*client, cmdtype::kSessionFailed));

  client->sendCall("echo", "x");
  auto notice = receiveCmd(*client, cmdtype::kSessionFailed);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->header.sessionId, gone);
  PackReader reader(notice->fields);
  EXPECT_EQ(readSessionFailedBody(reader), peer->publicKey());
  EXPECT_EQ(peer->counters().unknownSessionNotices, 1u);

  // A second datagram within the second is not answered; a datagram of the same session from
  // another port is. A tunnel packet names its session in front of the sealed part.
  client->sendCall("echo", "y");
  ASSERT_TRUE(eventually([&] { return peer->counters().unknownSessionNoticesHeldBack == 1; }));
  client->rebind();
  std::string channelPacket(1, '\x01');
  for (int shift = 56; shift >= 0; shift -= 8) channelPacket += char(gone >> shift);
  channelPacket += std::string(32, '\x07');
  client->sendRaw(ShufPacket(channelPacket));
  auto fromNewPort = receiveCmd(*client, cmdtype::kSessionFailed);
  ASSERT_TRUE(fromNewPort);
  EXPECT_EQ(fromNewPort->header.sessionId, gone);

  // Packets without a session id belong to no session that could be told.
  client->rebind();
  client->useSession(0);
  client->sendCall("echo", "z");
  ASSERT_TRUE(eventually([&] { return peer->counters().droppedUnknownSession == 4; }));
  EXPECT_FALSE(receiveCmd(*client, cmdtype::kSessionFailed, 300));
  EXPECT_EQ(peer->counters().unknownSessionNotices, 2u);
  EXPECT_EQ(peer->counters().callsHandled, 0u);
}

TEST_F(SessionCommands, AddressChangeNoticeAndTheClientsAnswer) {
  auto client = connectedClient();
  ASSERT_TRUE(peer->sendAddressChange(client->sessionId()));
  auto notice = receiveCmd(*client, cmdtype::kAddressChange);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->header.sessionId, client->sessionId());
  EXPECT_FALSE(peer->sendAddressChange(12345));
}

TEST_F(SessionCommands, NotificationsSingleAndFragmented) {
  auto client = connectedClient();
  for (size_t size : {size_t(20), size_t(6000)}) {
    std::string param = randomBytes(size, uint32_t(size));
    ASSERT_TRUE(peer->sendNotification(client->sessionId(), "ntf.method", param));
    std::map<uint32_t, std::string> slices;
    uint32_t first = 0, last = 0;
    std::string payload;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (payload.empty() && std::chrono::steady_clock::now() < deadline) {
      auto p = client->receive(20);
      if (!p) continue;
      PackReader reader(p->fields);
      uint8_t cmd = p->header.cmdType;
      if (cmd == cmdtype::kOneWay) {
        payload = readPayloadFields(reader, false).payload;
      } else if (cmd == cmdtype::kOneWayFragment || cmd == cmdtype::kOneWayLastFragment) {
        bool isLast = cmd == cmdtype::kOneWayLastFragment;
        PayloadFields f = readPayloadFields(reader, isLast);
        slices[p->header.seqId] = f.payload;
        if (isLast) {
          first = f.firstSeqId;
          last = p->header.seqId;
        }
        if (first != 0 && slices.size() == last - first + 1)
          for (auto& [seq, slice] : slices) payload += slice;
      }
    }
    ASSERT_FALSE(payload.empty()) << size;
    EXPECT_EQ(size > 1300, !slices.empty());
    std::string plain = decompressPayload(payload);
    PackReader reader(plain);
    MethodBody body = readMethodBody(reader);
    EXPECT_EQ(body.method, "ntf.method");
    EXPECT_EQ(body.bytes, param);
  }
  EXPECT_TRUE(eventually([&] { return peer->sessions().at(0).unacknowledged == 0; }));
}

TEST_F(SessionCommands, ClientAddressChangeIsAcknowledgedAndFollowed) {
  auto client = connectedClient();
  // The same session continued from a new socket, as after a network change.
  client->rebind();
  uint32_t seq = client->nextSeq();
  client->sendSealed(cmdtype::kAddressChange, seq,
                     writeSessionRefFields(SessionRefFields{client->sessionId(), peer->publicKey()}));
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    return client->acknowledged(seq);
  }));
  EXPECT_GE(peer->counters().clientAddressChanges, 1u);
  EXPECT_EQ(peer->sessions().at(0).clientAddress, client->localAddress());
  auto answer = client->awaitAnswer(client->sendCall("echo", "still here"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->bytes, "still here");
}

TEST_F(SessionCommands, ClientCloseForgetsTheSession) {
  auto client = connectedClient();
  uint32_t seq = client->nextSeq();
  client->sendSealed(cmdtype::kSessionClose, seq,
                     writeSessionRefFields(SessionRefFields{client->sessionId(), peer->publicKey()}));
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    return client->acknowledged(seq);
  }));
  EXPECT_TRUE(peer->sessions().empty());
  EXPECT_EQ(peer->counters().sessionsClosedByClient, 1u);
}

TEST_F(SessionCommands, IdleSessionsExpire) {
  servicepeer::PeerOptions options;
  options.idleExpiryMs = 200;
  startPeer(options);
  auto client = connectedClient();
  EXPECT_EQ(peer->sessions().size(), 1u);
  EXPECT_TRUE(eventually([&] { return peer->sessions().empty(); }));
  EXPECT_EQ(peer->counters().sessionsExpired, 1u);
}

TEST_F(SessionCommands, DataChannelPacketsBothWays) {
  std::vector<std::tuple<uint64_t, uint8_t, std::string>> got;
  std::mutex m;
  peer->setChannelReceiver([&](uint64_t id, uint8_t channel, const std::string& packet) {
    std::lock_guard<std::mutex> lock(m);
    got.emplace_back(id, channel, packet);
  });
  auto client = connectedClient();
  AesCbcCipher cipher(client->sessionKey());
  std::string packet = randomBytes(1400, 9);
  client->sendRaw(sealClientChannelDatagram(cipher, 1, client->sessionId(), packet.data(), packet.size()));
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(m);
    return !got.empty();
  }));
  EXPECT_EQ(got[0], std::make_tuple(client->sessionId(), uint8_t(1), packet));

  ASSERT_TRUE(peer->sendChannelData(client->sessionId(), 1, "reply-packet"));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::string received;
  while (received.empty() && std::chrono::steady_clock::now() < deadline) {
    auto p = client->receive(20);
    if (!p || p->channel != 1) continue;
    openServerChannelPayload(cipher, reinterpret_cast<uint8_t*>(&p->raw[0]), p->raw.size(), received);
  }
  EXPECT_EQ(received, "reply-packet");
}

// The client's channel packets on a session, opened by the client's key.
std::vector<std::string> receiveChannelPackets(ScriptedClient& client, AesCbcCipher& cipher, size_t count) {
  std::vector<std::string> received;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (received.size() < count && std::chrono::steady_clock::now() < deadline) {
    auto p = client.receive(20);
    if (!p || p->channel != 1) continue;
    std::string packet;
    openServerChannelPayload(cipher, reinterpret_cast<uint8_t*>(&p->raw[0]), p->raw.size(), packet);
    received.push_back(packet);
  }
  return received;
}

// A burst each way, on the service thread alone and on a pool of workers
// that open and seal several batches at once: the packets arrive in the order
// they were sent, a packet under another key is counted and dropped (its
// length prefix comes out as noise, or its inner session id does), and every
// one opens. The replies go out as many batches back to back, each big enough
// for a worker, so that several are sealed at once.
TEST_F(SessionCommands, DataChannelBurstsKeepTheirOrderThroughTheLanes) {
  for (unsigned workers : {0u, 4u, servicepeer::PeerOptions::kFromMachine}) {
    SCOPED_TRACE(workers);
    startPeerWithWorkers(workers);
    std::vector<std::string> got;
    std::mutex m;
    peer->setChannelReceiver([&](uint64_t, uint8_t, const std::string& packet) {
      std::lock_guard<std::mutex> lock(m);
      got.push_back(packet);
    });
    auto client = connectedClient();
    AesCbcCipher cipher(client->sessionKey());
    AesCbcCipher otherKey(std::string(32, 'x'));
    std::vector<std::string> sent;
    for (int i = 0; i < 400; ++i) {
      std::string packet = i % 3 == 0 ? std::string(1300, char('a' + i % 26)) : randomBytes(1300, unsigned(i));
      packet.replace(0, 4, std::to_string(1000 + i));
      sent.push_back(packet);
      client->sendRaw(sealClientChannelDatagram(cipher, 1, client->sessionId(), packet.data(), packet.size()));
      if (i == 60)
        client->sendRaw(sealClientChannelDatagram(otherKey, 1, client->sessionId(), packet.data(), packet.size()));
    }
    ASSERT_TRUE(eventually([&] {
      std::lock_guard<std::mutex> lock(m);
      return got.size() >= sent.size();
    }));
    EXPECT_TRUE(got == sent);
    EXPECT_TRUE(eventually([&] {
      servicepeer::PeerCounters c = peer->counters();
      return c.droppedWrongKey + c.droppedTruncated + c.droppedMalformed == 1;
    }));

    std::vector<std::string> replies;
    for (size_t first = 0; first < 160; first += 16) {
      std::vector<std::string> batch(sent.begin() + long(first), sent.begin() + long(first) + 16);
      ASSERT_EQ(batch.size(), peer->sendChannelData(client->sessionId(), 1, batch));
      replies.insert(replies.end(), batch.begin(), batch.end());
    }
    EXPECT_TRUE(receiveChannelPackets(*client, cipher, replies.size()) == replies);
  }
}

// A session that ends while batches of it are in flight: the sent batches
// already handed to the workers still go out sealed under the session's key,
// nothing is sent for it afterwards, and the received packets behind the held
// first one (waiting in the lane, opened, or still in the socket) are counted
// as for a session the peer no longer holds.
TEST_F(SessionCommands, ASessionEndingWithBatchesInFlightIsSafe) {
  for (unsigned workers : {2u, 4u}) {
    SCOPED_TRACE(workers);
    startPeerWithWorkers(workers);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    size_t delivered = 0;
    peer->setChannelReceiver([&](uint64_t, uint8_t, const std::string&) {
      std::unique_lock<std::mutex> lock(m);
      ++delivered;
      if (held) return;
      held = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
    });
    auto client = connectedClient();
    AesCbcCipher cipher(client->sessionKey());
    auto send = [&](size_t i) {
      std::string packet = randomBytes(1200, unsigned(i));
      client->sendRaw(sealClientChannelDatagram(cipher, 1, client->sessionId(), packet.data(), packet.size()));
    };
    send(0);
    {
      std::unique_lock<std::mutex> lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return held; }));
    }
    // Whatever fails below, the receiver is let go, or the peer could not stop.
    auto release = [&] {
      std::lock_guard<std::mutex> lock(m);
      released = true;
      cv.notify_all();
    };
    std::unique_ptr<void, std::function<void(void*)>> releaseOnExit(&released, [&](void*) { release(); });
    const size_t burst = 300;
    for (size_t i = 1; i < burst; ++i) send(i);
    std::vector<std::string> replies;
    for (unsigned i = 0; i < 6; ++i) {
      std::vector<std::string> batch;
      for (unsigned k = 0; k < 16; ++k) batch.push_back(randomBytes(1000, 7000 + i * 16 + k));
      ASSERT_EQ(batch.size(), peer->sendChannelData(client->sessionId(), 1, batch));
      replies.insert(replies.end(), batch.begin(), batch.end());
    }
    ASSERT_TRUE(peer->sendSessionFailed(client->sessionId()));
    EXPECT_EQ(0u, peer->sendChannelData(client->sessionId(), 1, replies));
    release();
    EXPECT_TRUE(eventually([&] { return peer->counters().droppedUnknownSession == burst - 1; }))
        << peer->counters().droppedUnknownSession;
    {
      std::lock_guard<std::mutex> lock(m);
      EXPECT_EQ(delivered, 1u);
    }
    EXPECT_TRUE(receiveChannelPackets(*client, cipher, replies.size()) == replies);
    // The peer goes on with a new session.
    auto next = connectedClient();
    auto answer = next->awaitAnswer(next->sendCall("echo", "after"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->bytes, "after");
  }
}

// Datagrams of two sessions that arrive together are opened in one batch, in
// chunks on several threads at once: each under its own session's key, in
// the order each client sent them; one sealed under the other session's key
// is dropped. The service thread is held in the receiver while the clients
// send, so that what they send waits in the socket and is read as one batch.
TEST_F(SessionCommands, ABatchMixingSessionsOpensEachUnderItsOwnKey) {
  for (unsigned workers : {0u, 3u, servicepeer::PeerOptions::kFromMachine}) {
    SCOPED_TRACE(workers);
    startPeerWithWorkers(workers);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    std::map<uint64_t, std::vector<std::string>> got;
    peer->setChannelReceiver([&](uint64_t sessionId, uint8_t, const std::string& packet) {
      std::unique_lock<std::mutex> lock(m);
      if (!held) {
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        return;
      }
      got[sessionId].push_back(packet);
    });
    auto release = [&] {
      std::lock_guard<std::mutex> lock(m);
      released = true;
      cv.notify_all();
    };
    auto a = connectedClient();
    auto b = connectedClient();
    AesCbcCipher keyA(a->sessionKey()), keyB(b->sessionKey());
    a->sendRaw(sealClientChannelDatagram(keyA, 1, a->sessionId(), "hold", 4));
    {
      std::unique_lock<std::mutex> lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return held; }));
    }
    std::map<uint64_t, std::vector<std::string>> sent;
    for (int i = 0; i < 100; ++i) {
      for (ScriptedClient* c : {a.get(), b.get()}) {
        std::string packet = randomBytes(1200 + 3 * i, unsigned(i) * 2 + (c == b.get()));
        c->sendRaw(sealClientChannelDatagram(c == a.get() ? keyA : keyB, 1, c->sessionId(), packet.data(),
                                             packet.size()));
        sent[c->sessionId()].push_back(packet);
      }
      if (i == 50) {
        std::string stray = randomBytes(500, 99);
        b->sendRaw(sealClientChannelDatagram(keyA, 1, b->sessionId(), stray.data(), stray.size()));
      }
    }
    release();
    EXPECT_TRUE(eventually([&] {
      std::lock_guard<std::mutex> lock(m);
      return got[a->sessionId()].size() + got[b->sessionId()].size() >= 200;
    }));
    {
      std::lock_guard<std::mutex> lock(m);
      EXPECT_TRUE(got == sent);
    }
    EXPECT_TRUE(eventually([&] {
      servicepeer::PeerCounters c = peer->counters();
      return c.droppedWrongKey + c.droppedTruncated + c.droppedMalformed == 1;
    }));
    EXPECT_EQ(peer->counters().channelPacketsIn, 201u);
  }
}

}  // namespace servicepeer_test
