// A client session's data channels against the service peer: tunnel packets
// out on channel 1, and the routing of what arrives by channel.
#include <gtest/gtest.h>

#include <test_service_key.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "kivnet/rel_connection.h"
#include "kivnet/rel_session_mgr.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/seal_pool.h"
#include "kivnet/udp_client_session.h"
#include "servicepeer/service_peer.h"
#include "session_test_support.h"
#include "tunnel_test_support.h"
#include "watched_clock.h"

using kiv::udpcomm::ResendPacketSessionMgr;
using kiv::udpcomm::SessionNotify;
using kiv::udpcomm::UdpClientSession;
using kivtest::RecordingChannel;

namespace {

// A data channel whose receiver holds the read thread that delivers the packet "hold" until the
// test releases it, and notes the threads that deliver the others.
class HeldReceiver {
 public:
  HeldReceiver() : channel_(std::make_shared<RecordingChannel>()) {
    channel_->setHook([this](int, const std::string& packet) {
      std::unique_lock<std::mutex> lock(m_);
      if (packet != "hold") {
        deliveredOn_.insert(std::this_thread::get_id());
        return;
      }
      readThread_ = std::this_thread::get_id();
      held_ = true;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
    });
  }
  ~HeldReceiver() { release(); }

  const std::shared_ptr<RecordingChannel>& channel() const { return channel_; }
  // Whether the read thread came to "hold" within 10 s.
  bool waitHeld() {
    std::unique_lock<std::mutex> lock(m_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    changed_.notify_all();
  }
  // The threads other than the held one that delivered packets.
  std::set<std::thread::id> otherDeliverers() {
    std::lock_guard<std::mutex> lock(m_);
    std::set<std::thread::id> others = deliveredOn_;
    others.erase(readThread_);
    return others;
  }

 private:
  std::shared_ptr<RecordingChannel> channel_;
  std::mutex m_;
  std::condition_variable changed_;
  std::thread::id readThread_;        // guarded by m_
  bool held_ = false;                 // guarded by m_
  bool released_ = false;             // guarded by m_
  std::set<std::thread::id> deliveredOn_;  // guarded by m_
};

struct PeerPacket {
  uint64_t sessionId;
  uint8_t channel;
  std::string bytes;
};

class SessionChannels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kivtest::startWinsock(); }

  void SetUp() override {
    peer_.registerHandler("echo", [](const servicepeer::CallContext&, const std::string& param) {
      return servicepeer::CallReply::response(param);
    });
    peer_.setChannelReceiver([this](uint64_t sessionId, uint8_t channel, const std::string& packet) {
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(PeerPacket{sessionId, channel, packet});
      arrived_.notify_all();
    });
    peer_.start();
  }

  void TearDown() override {
    for (auto& s : sessions_) {
      s->destroy();
      ResendPacketSessionMgr::getInstance().UnRegistConnect(s);
    }
    peer_.stop();
  }

  std::shared_ptr<UdpClientSession> makeSession(
      const kiv::udpcomm::UdpSessionConfig& config = kivtest::testSessionConfig()) {
    std::string key(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32);
    auto s = std::make_shared<UdpClientSession>(key, "127.0.0.1", peer_.port(), config);
    ResendPacketSessionMgr::getInstance().Regist(s);
    sessions_.push_back(s);
    return s;
  }

  std::shared_ptr<UdpClientSession> startedSession(
      const kiv::udpcomm::UdpSessionConfig& config = kivtest::testSessionConfig()) {
    auto s = makeSession(config);
    EXPECT_TRUE(s->start(&queue_));
    return s;
  }

  std::vector<PeerPacket> peerReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

  // Waits for the peer's receiver to have taken `count` packets (on `channel`, or on any);
  // false when they did not come within the bound.
  bool peerReceives(size_t count, int channel = -1) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
      size_t n = 0;
      for (const PeerPacket& p : received_) n += channel < 0 || p.channel == channel;
      return n >= count;
    });
  }

  servicepeer::ServicePeer peer_;
  kiv::BlockingQueue<SessionNotify> queue_;
  std::vector<std::shared_ptr<UdpClientSession>> sessions_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<PeerPacket> received_;
};

TEST_F(SessionChannels, TunnelPacketsGoOutOnChannelOneWhileConnected) {
  auto session = startedSession();
  ASSERT_TRUE(session->snapshot().connected());
  EXPECT_FALSE(session->snapshot().dataChannelActive);
  // Raw and compressed payloads on either side of the 256-byte threshold.
  const size_t sizes[] = {20, 100, 255, 256, 1400, 1350};
  for (size_t i = 0; i < std::size(sizes); ++i)
    EXPECT_EQ(session->sendChannelNetPacket(kivtest::numberedPacket(uint32_t(i), sizes[i])),
              kiv::udpcomm::kChannelNetPacketResult);
  EXPECT_TRUE(session->snapshot().dataChannelActive);
  ASSERT_TRUE(peerReceives(std::size(sizes)));
  std::vector<PeerPacket> got = peerReceived();
  ASSERT_EQ(got.size(), std::size(sizes));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].sessionId, session->snapshot().sessionId);
    EXPECT_EQ(got[i].channel, 1);
    EXPECT_EQ(got[i].bytes, kivtest::numberedPacket(uint32_t(i), sizes[i])) << i;
  }
}

TEST_F(SessionChannels, ABatchOfTunnelPacketsArrivesWholeAndInOrder) {
  auto session = startedSession();
  ASSERT_TRUE(session->snapshot().connected());
  // Long enough to be handed to the seal pool's workers; runs of equal sizes
  // (one segmented send each) broken by other sizes, and a shorter last one.
  std::vector<std::string> batch;
  for (uint32_t i = 0; i < 150; ++i) {
    const size_t size = i % 50 == 49 ? 300 : i == 149 ? 90 : 1350;
    batch.push_back(kivtest::numberedPacket(i, size));
  }
  EXPECT_EQ(session->sendChannelNetPackets(batch.data(), batch.size()), kiv::udpcomm::kChannelNetPacketResult);
  EXPECT_EQ(session->sendChannelNetPackets(batch.data(), 0), kiv::udpcomm::kChannelNetPacketResult);
  ASSERT_TRUE(peerReceives(batch.size()));
  std::vector<PeerPacket> got = peerReceived();
  ASSERT_EQ(got.size(), batch.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].channel, 1);
    EXPECT_EQ(got[i].bytes, batch[i]) << i;
  }
}

TEST_F(SessionChannels, BatchesSentOnTheCallerAndOnWorkersLeaveInTheOrderTheyCame) {
  // Small batches are sealed on the calling thread at once, big ones on the
  // pool's workers while the caller goes on: a small batch must not overtake
  // the big ones before it, copied or handed over.
  auto session = startedSession();
  ASSERT_TRUE(session->snapshot().connected());
  std::vector<std::string> sent;
  uint32_t number = 0;
  for (int round = 0; round < 10; ++round) {
    for (size_t size : {size_t(64), size_t(1), size_t(40), size_t(3), size_t(7), size_t(64)}) {
      std::vector<std::string> batch;
      for (size_t i = 0; i < size; ++i) batch.push_back(kivtest::numberedPacket(number++, i % 2 ? 700 : 1350));
      sent.insert(sent.end(), batch.begin(), batch.end());
      // Every other round hands the packets over instead of having them copied.
      if (round % 2 == 0) {
        session->sendChannelNetPackets(batch.data(), batch.size());
      } else {
        session->handOverChannelNetPackets(batch.data(), batch.size());
        for (const std::string& left : batch) ASSERT_TRUE(left.empty()) << "a handed-over packet is taken";
      }
    }
  }
  ASSERT_TRUE(peerReceives(sent.size()));
  std::vector<PeerPacket> got = peerReceived();
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].bytes, sent[i]) << i;
}

TEST_F(SessionChannels, ASessionDestroyedWithBatchesInFlightSendsAnInOrderPrefixAndNothingAfter) {
  auto session = startedSession();
  ASSERT_TRUE(session->snapshot().connected());
  std::vector<std::string> sent;
  for (uint32_t b = 0; b < 40; ++b) {
    std::vector<std::string> batch;
    for (uint32_t i = 0; i < 64; ++i) batch.push_back(kivtest::numberedPacket(b * 64 + i, 1350));
    session->sendChannelNetPackets(batch.data(), batch.size());
    sent.insert(sent.end(), batch.begin(), batch.end());
  }
  const uint64_t id = session->snapshot().sessionId;
  session->destroy();
  std::vector<std::string> late;
  for (uint32_t i = 0; i < 64; ++i) late.push_back(kivtest::numberedPacket(100000 + i, 1350));
  session->sendChannelNetPackets(late.data(), late.size());
  // Whatever the destroyed session sent went out before destroy returned, so
  // it reaches the peer before a packet another session sends now.
  auto fence = startedSession();
  fence->sendChannelNetPacket("fence");
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ASSERT_TRUE(arrived_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const PeerPacket& p : received_)
        if (p.bytes == "fence") return true;
      return false;
    }));
  }
  size_t n = 0;
  bool fenced = false;
  for (const PeerPacket& p : peerReceived()) {
    fenced = fenced || p.bytes == "fence";
    if (p.sessionId != id) continue;
    ASSERT_FALSE(fenced) << "sent after destroy returned";
    ASSERT_LT(n, sent.size());
    ASSERT_EQ(p.bytes, sent[n]) << n;
    ++n;
  }
}

TEST_F(SessionChannels, NothingGoesOutWithoutAConnection) {
  auto fresh = makeSession();
  EXPECT_EQ(fresh->sendChannelNetPacket("before start"), kiv::udpcomm::kChannelNetPacketResult);
  EXPECT_FALSE(fresh->snapshot().dataChannelActive);
  EXPECT_FALSE(fresh->sendChannelData("bytes", 2));

  const std::string batch[] = {"before start 1", "before start 2"};
  EXPECT_EQ(fresh->sendChannelNetPackets(batch, 2), kiv::udpcomm::kChannelNetPacketResult);

  auto ended = startedSession();
  ended->destroy();
  EXPECT_EQ(ended->sendChannelNetPacket("after destroy"), kiv::udpcomm::kChannelNetPacketResult);
  EXPECT_EQ(ended->sendChannelNetPackets(batch, 2), kiv::udpcomm::kChannelNetPacketResult);

  auto live = startedSession();
  live->sendChannelNetPacket("marker");
  ASSERT_TRUE(peerReceives(1));
  ASSERT_EQ(peerReceived().size(), 1u);
  EXPECT_EQ(peerReceived()[0].bytes, "marker");
}

TEST_F(SessionChannels, ReceivedPacketsAreRoutedByChannel) {
  auto session = startedSession();
  uint64_t id = session->snapshot().sessionId;
  // Before a receiver is installed, nothing is delivered.
  ASSERT_TRUE(peer_.sendChannelData(id, 1, "too early"));
  auto channel = std::make_shared<RecordingChannel>();
  // The peer sent the packet before it answers the call, and the session handles them in order.
  ASSERT_EQ(session->sendRpc("echo", "fence", 5000), "fence");
  ASSERT_EQ(session->snapshot().counters.droppedNoChannel, 1u);
  session->setDataChannel(channel);

  std::string large = kivtest::numberedPacket(7, 1350);
  struct Case {
    uint8_t channel;
    std::string bytes;
    int deliveredOn;  // 0: dropped
    std::string delivered;
  } cases[] = {
      {2, "two", 2, "two"},
      {4, "no receiver", 0, ""},
      {3, std::string("\x01") + "inner one", 1, "inner one"},
      {3, std::string("\x03") + "envelope in envelope", 0, ""},
      {3, std::string(), 0, ""},
      {3, std::string("\x04") + "inner without receiver", 0, ""},
      {3, std::string("\x11") + "inner seventeen", 17, "inner seventeen"},
      // The reliable channels have no manager before the login.
      {33, std::string(30, 'r'), 0, ""},
      {34, std::string(30, 's'), 0, ""},
      {1, large, 1, large},
  };
  for (const Case& c : cases) ASSERT_TRUE(peer_.sendChannelData(id, c.channel, c.bytes));
  // A last packet on a plain channel: once it is in, everything before it was handled.
  ASSERT_TRUE(peer_.sendChannelData(id, 2, "end"));
  ASSERT_TRUE(channel->waitCount(5, 3000));
  std::vector<std::pair<int, std::string>> expected;
  for (const Case& c : cases)
    if (c.deliveredOn != 0) expected.emplace_back(c.deliveredOn, c.delivered);
  expected.emplace_back(2, "end");
  EXPECT_EQ(channel->packets(), expected);
  kiv::udpcomm::SessionCounters counters = session->snapshot().counters;
  EXPECT_EQ(counters.droppedNoChannel, 3u);    // too early, channel 4, inner 4
  EXPECT_EQ(counters.droppedChannelData, 4u);  // inner 3, empty envelope, 33, 34
}

TEST_F(SessionChannels, ABatchTheServerSendsAtOnceIsDeliveredWholeAndInOrder) {
  auto session = startedSession();
  const uint64_t id = session->snapshot().sessionId;
  auto channel = std::make_shared<RecordingChannel>();
  session->setDataChannel(channel);
  const kiv::udpcomm::SessionCounters before = session->snapshot().counters;
  // Equal sizes, so that the receive joins them: more than one batch's worth.
  std::vector<std::string> batch;
  for (uint32_t i = 0; i < 150; ++i) batch.push_back(kivtest::numberedPacket(i, 1350));
  ASSERT_EQ(peer_.sendChannelData(id, 1, batch), batch.size());
  ASSERT_TRUE(channel->waitCount(batch.size(), 5000));
  std::vector<std::pair<int, std::string>> expected;
  for (const std::string& packet : batch) expected.emplace_back(1, packet);
  EXPECT_EQ(channel->packets(), expected);
  const kiv::udpcomm::SessionCounters after = session->snapshot().counters;
  EXPECT_EQ(after.datagramsIn - before.datagramsIn, batch.size());
  EXPECT_EQ(after.droppedTotal(), before.droppedTotal());
}

// A backlog: the read thread is held in a receiver while the server sends datagram after
// datagram, which wait in the socket. Once read rounds leave datagrams behind, their batches are
// opened and handled on the seal pool's workers while the read thread reads on, and every packet
// still arrives, in order. A process that may run on one processor has no workers: there the
// read thread handles it all, in the same order.
TEST_F(SessionChannels, ABacklogIsHandedToTheWorkersAndArrivesInOrder) {
  auto session = startedSession();
  const uint64_t id = session->snapshot().sessionId;
  HeldReceiver receiver;
  session->setDataChannel(receiver.channel());
  ASSERT_TRUE(peer_.sendChannelData(id, 2, "hold"));
  ASSERT_TRUE(receiver.waitHeld());
  // One datagram each, more than three read rounds' worth, small enough for the socket to hold.
  std::vector<std::string> backlog;
  for (uint32_t i = 0; i < 120; ++i) {
    backlog.push_back(kivtest::numberedPacket(i, 64));
    ASSERT_TRUE(peer_.sendChannelData(id, 1, backlog.back()));
  }
  receiver.release();
  ASSERT_TRUE(receiver.channel()->waitCount(backlog.size() + 1, 10000));
  std::vector<std::pair<int, std::string>> expected{{2, "hold"}};
  for (const std::string& packet : backlog) expected.emplace_back(1, packet);
  EXPECT_EQ(receiver.channel()->packets(), expected);
  EXPECT_EQ(session->snapshot().counters.droppedTotal(), 0u);
  if (kiv::SealPool::shared().workerCount() == 0)
    EXPECT_TRUE(receiver.otherDeliverers().empty()) << "a worker ran where the pool has none";
  else
    EXPECT_FALSE(receiver.otherDeliverers().empty()) << "the read thread handled the whole backlog itself";
}

// The resend pass serves every session: one whose read thread is held in a receiver (with its
// batch still being handled) holds up no other session's retransmissions, reliable output or
// notice checks. Each session's pass reads that session's clock.
TEST_F(SessionChannels, AReadThreadHeldInAReceiverHoldsUpNoOtherSessionsPass) {
  kivtest::WatchedClock heldClock = kivtest::WatchedClock::followingWall();
  kivtest::WatchedClock otherClock = kivtest::WatchedClock::followingWall();
  kiv::udpcomm::UdpSessionConfig heldConfig = kivtest::testSessionConfig();
  heldConfig.clock = heldClock.source();
  kiv::udpcomm::UdpSessionConfig otherConfig = kivtest::testSessionConfig();
  otherConfig.clock = otherClock.source();
  auto held = startedSession(heldConfig);
  startedSession(otherConfig);
  HeldReceiver receiver;
  held->setDataChannel(receiver.channel());
  ASSERT_TRUE(peer_.sendChannelData(held->snapshot().sessionId, 1, "hold"));
  ASSERT_TRUE(receiver.waitHeld());
  // Whatever the held session's pass does now and then (once a second, a minute on) is due.
  heldClock.advanceMs(60000);
  ASSERT_TRUE(heldClock.readSinceAdvance(1)) << "no pass came to the held session";
  otherClock.advanceMs(0);
  EXPECT_TRUE(otherClock.readSinceAdvance(50))
      << "the passes stopped at the session whose read thread is held";
  receiver.release();
  EXPECT_TRUE(receiver.channel()->waitCount(1, 10000));
}

TEST_F(SessionChannels, ReceiversRunWithoutTheSessionLock) {
  auto session = startedSession();
  auto channel = std::make_shared<RecordingChannel>();
  // A receiver that waits for another thread that needs the session: held
  // under the session's lock, it would wait out its whole time limit.
  bool otherThreadFinished = false;
  channel->setHook([&](int, const std::string&) {
    auto other = std::async(std::launch::async, [&] { return session->snapshot().sessionId; });
    otherThreadFinished = other.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  });
  session->setDataChannel(channel);
  ASSERT_TRUE(peer_.sendChannelData(session->snapshot().sessionId, 1, "packet"));
  ASSERT_TRUE(channel->waitCount(1, 5000));
  EXPECT_TRUE(otherThreadFinished);
}

TEST_F(SessionChannels, ReliableChannelsAfterTheManagerIsSet) {
  auto session = startedSession();
  uint64_t id = session->snapshot().sessionId;
  auto channel = std::make_shared<RecordingChannel>();
  session->setDataChannel(channel);
  session->setRelSessionMgr();
  auto manager = session->snapshot().relSessionMgr;
  ASSERT_TRUE(manager);
  session->setRelSessionMgr();
  EXPECT_EQ(session->snapshot().relSessionMgr, manager);

  // Channel 33: a message of the server's reliable connection is delivered
  // and acknowledged on the same channel.
  kiv::RelConnection server(id, 0);
  std::vector<std::string> out;
  ASSERT_EQ(server.send("reliable message", 16, out), 0);
  for (const std::string& d : out) ASSERT_TRUE(peer_.sendChannelData(id, 33, d));
  ASSERT_TRUE(channel->waitCount(1, 3000));
  EXPECT_EQ(channel->packets()[0], std::make_pair(33, std::string("reliable message")));
  ASSERT_TRUE(peerReceives(1, 33));
  for (const PeerPacket& p : peerReceived()) {
    if (p.channel != 33) continue;
    std::vector<std::string> delivered, answer;
    bool closed = false;
    EXPECT_EQ(server.input(p.bytes.data(), p.bytes.size(), delivered, answer, closed), 0);
  }
  EXPECT_EQ(server.waitingSegments(), 0u);

  // Channel 34: a stream the server opens is answered with a close signal
  // in a data segment of the control connection.
  kiv::RelSegment open;
  open.conv = 7;
  open.cmd = kiv::kRelCmdData;
  open.wnd = 1024;
  open.len = 5;
  std::string datagram(kiv::kRelSegmentHeaderSize, '\0');
  kiv::encodeSegmentHeader(open, reinterpret_cast<uint8_t*>(&datagram[0]));
  datagram += "hello";
  ASSERT_TRUE(peer_.sendChannelData(id, 34, datagram));
  ASSERT_TRUE(peerReceives(1, 34));
  for (const PeerPacket& p : peerReceived()) {
    if (p.channel != 34) continue;
    kiv::RelSegment segment;
    ASSERT_TRUE(kiv::decodeSegmentHeader(reinterpret_cast<const uint8_t*>(p.bytes.data()), p.bytes.size(), segment));
    EXPECT_EQ(segment.conv, 0u);
    EXPECT_EQ(segment.cmd, kiv::kRelCmdData);
    EXPECT_EQ(p.bytes.substr(kiv::kRelSegmentHeaderSize), kiv::makeCloseSegment(7));
  }
  EXPECT_EQ(manager->closedChannelCount(), 1u);
}

}  // namespace
