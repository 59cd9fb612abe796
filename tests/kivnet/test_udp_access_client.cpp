// The tunnel access client against the service peer's tunnel access server:
// login outcomes, relogin, and tunnel packets both ways over every downlink.
#include <gtest/gtest.h>

#include <test_service_key.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/udp_access_client.h"
#include "kivnet/udp_client_session.h"
#include "servicepeer/account_store.h"
#include "servicepeer/service_peer.h"
#include "servicepeer/tunnel_access_server.h"
#include "session_test_support.h"
#include "tunnel_test_support.h"
#include "watched_clock.h"

using kivtest::RecordingReceiver;
using servicepeer::Downlink;

namespace {

constexpr int64_t kGoodUid = 1001;
constexpr int64_t kExpiredUid = 1002;
const char kGoodToken[] = "good-token";
const char kExpiredToken[] = "expired-token";

// The application's login events, as the access client reports them.
class RecordingProtocol final : public kiv::IUdpAccessClientProtocol {
 public:
  struct Event {
    std::string kind;  // "logining", "success", "fail", "notify:<method>"
    int ret = 0;
    std::string accessSrv, externIP, ipCountry, extraData;
    std::vector<std::string> srvIPArray;

    static Event named(std::string kind) {
      Event e;
      e.kind = std::move(kind);
      return e;
    }
  };

  // Called from OnLoginSuccess, as the application installs its receiver there.
  std::function<void()> onSuccess;

  void OnNotify(const std::string& method, const std::string&) override { add(Event::named("notify:" + method)); }
  void OnLoginFail(int ret, const std::string& accessSrv, const std::string& externIP, const std::string& ipCountry,
                   const std::string& extraData) override {
    add(Event{"fail", ret, accessSrv, externIP, ipCountry, extraData, {}});
  }
  void OnLoginSuccess(const std::string& externIP, const std::vector<std::string>& srvIPArray,
                      const std::string& ipCountry, const std::string& extraData) override {
    if (onSuccess) onSuccess();
    add(Event{"success", 0, "", externIP, ipCountry, extraData, srvIPArray});
  }
  void OnLogining() override { add(Event::named("logining")); }

  bool waitFor(const std::string& kind, size_t count, long long ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return countLocked(kind) >= count; });
  }
  size_t count(const std::string& kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    return countLocked(kind);
  }
  std::vector<Event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::string> kinds() {
    std::vector<std::string> out;
    for (const Event& e : events()) out.push_back(e.kind);
    return out;
  }

 private:
  void add(Event e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    changed_.notify_all();
  }
  size_t countLocked(const std::string& kind) const {
    return size_t(std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.kind == kind; }));
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// A UDP port on 127.0.0.1 where nothing listens.
uint16_t deadPort() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int length = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  closesocket(s);
  return ntohs(a.sin_port);
}

class AccessClientWithPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kivtest::startWinsock();
    kiv::deviceKeyHolder() = "tunnel-test-device";
  }

  void SetUp() override {
    servicepeer::UserAccount good;
    good.uid = kGoodUid;
    good.token = kGoodToken;
    store_.putUser(good);
    servicepeer::UserAccount expired;
    expired.uid = kExpiredUid;
    expired.token = kExpiredToken;
    expired.expire = int64_t(std::time(nullptr)) - 3600;
    store_.putUser(expired);

    access_ = std::make_unique<servicepeer::TunnelAccessServer>(peer_, store_);
    access_->setSink([this](uint64_t sessionId, const std::string& packet) {
      {
        std::lock_guard<std::mutex> lock(sinkMutex_);
        fromClient_.push_back(packet);
      }
      access_->sendTunnelPacket(sessionId, packet);
    });
    access_->attach();
    peer_.start();

    protocol_ = std::make_shared<RecordingProtocol>();
    receiver_ = std::make_shared<RecordingReceiver>();
    client_ = std::make_shared<UdpAccessClient>();
    protocol_->onSuccess = [this] { client_->startDataChannel(receiver_); };
  }

  void TearDown() override {
    client_->shutdown();
    access_->detach();
    peer_.stop();
  }

  std::string peerUrl() const { return "udp://127.0.0.1:" + std::to_string(peer_.port()); }

  // Starts the client as the application does, with the peer as the only
  // server unless a list is given. Failed servers are tried once more on the
  // peer's own port, so that no test reaches a real port 53.
  void startClient(const std::string& token, int64_t uid, std::vector<std::string> list = {},
                   UdpAccessClientOptions options = UdpAccessClientOptions()) {
    options.mapping = &mapping_;
    // The client reads its clock once a login counts, so a test can wait for that read.
    if (!options.nowMs) options.nowMs = clock_.source();
    if (options.fallbackPort == UdpAccessClientOptions().fallbackPort) options.fallbackPort = peer_.port();
    options.loginRetryMs = 200;
    client_->configure(options);
    std::string key(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32);
    ASSERT_TRUE(client_->start(peerUrl(), key, protocol_));
    client_->setServerList(list.empty() ? std::vector<std::string>{peerUrl()} : list);
    client_->setUser(token, uid);
    client_->connect();
  }

  void loginAndWait(const std::string& token = kGoodToken, int64_t uid = kGoodUid) {
    startClient(token, uid);
    ASSERT_TRUE(protocol_->waitFor("success", 1, 10000));
    ASSERT_TRUE(clock_.waitUntil(2000, [&] { return client_->loggedIn(); }));
  }

  std::vector<std::string> fromClient() {
    std::lock_guard<std::mutex> lock(sinkMutex_);
    return fromClient_;
  }

  // Numbered packets of random sizes from 20 to 1350 bytes, sent through the
  // access client and echoed by the peer, with at most `window` unanswered.
  // True when every echo came back.
  bool pumpEcho(uint32_t first, size_t count, uint32_t seed, size_t window = 64) {
    std::mt19937 rng(seed);
    size_t base = receiver_->count();
    for (size_t i = 0; i < count; ++i) {
      if (i >= window && !receiver_->waitCount(base + i - window + 1, 5000)) return false;
      size_t size = 20 + rng() % (1350 - 20 + 1);
      EXPECT_EQ(client_->sendTunnelPacket(kivtest::numberedPacket(first + uint32_t(i), size)), kTunnelPacketResult);
    }
    return receiver_->waitCount(base + count, 10000);
  }

  // Each of the numbers first .. first + count - 1 exactly once among the
  // packets, every packet intact.
  // The packets per batch of a receiver's trace; fails where a batch begins
  // inside another or a packet comes outside one.
  static ::testing::AssertionResult batchSizes(const std::string& trace, std::vector<size_t>& sizes) {
    bool inBatch = false;
    for (char c : trace) {
      if (c == '[') {
        if (inBatch) return ::testing::AssertionFailure() << "a batch begins inside another: " << trace;
        inBatch = true;
        sizes.push_back(0);
      } else if (c == ']') {
        if (!inBatch) return ::testing::AssertionFailure() << "a batch ends twice: " << trace;
        inBatch = false;
      } else {
        if (!inBatch) return ::testing::AssertionFailure() << "a packet outside a batch: " << trace;
        ++sizes.back();
      }
    }
    return ::testing::AssertionSuccess();
  }

  static ::testing::AssertionResult eachOnceIntact(const std::vector<std::string>& packets, uint32_t first,
                                                   size_t count) {
    std::map<int64_t, int> seen;
    for (const std::string& p : packets) {
      int64_t n = kivtest::packetNumber(p);
      if (n < 0) return ::testing::AssertionFailure() << "a damaged packet of " << p.size() << " bytes";
      ++seen[n];
    }
    for (uint32_t n = first; n < first + count; ++n) {
      auto it = seen.find(n);
      if (it == seen.end()) return ::testing::AssertionFailure() << "packet " << n << " missing";
      if (it->second != 1) return ::testing::AssertionFailure() << "packet " << n << " came " << it->second << " times";
    }
    if (seen.size() != count) return ::testing::AssertionFailure() << seen.size() - count << " packets of other numbers";
    return ::testing::AssertionSuccess();
  }

  servicepeer::ServicePeer peer_;
  servicepeer::AccountStore store_;
  std::unique_ptr<servicepeer::TunnelAccessServer> access_;
  kiv::AllotDnsMapping mapping_;
  kivtest::WatchedClock clock_ = kivtest::WatchedClock::followingWall();
  std::shared_ptr<RecordingProtocol> protocol_;
  std::shared_ptr<RecordingReceiver> receiver_;
  std::shared_ptr<UdpAccessClient> client_;
  std::mutex sinkMutex_;
  std::vector<std::string> fromClient_;
};

struct LoginCase {
  const char* token;
  int64_t uid;
  int ret;  // 0: success
};

class LoginOutcomes : public AccessClientWithPeer, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOutcomes, ReachTheCallbacks) {
  const LoginCase& c = GetParam();
  startClient(c.token, c.uid);
  ASSERT_TRUE(protocol_->waitFor(c.ret == 0 ? "success" : "fail", 1, 10000));
  std::vector<RecordingProtocol::Event> events = protocol_->events();
  ASSERT_EQ(protocol_->kinds(), (std::vector<std::string>{"logining", c.ret == 0 ? "success" : "fail"}));
  const RecordingProtocol::Event& e = events[1];
  EXPECT_EQ(e.ret, c.ret);
  EXPECT_EQ(e.externIP, "127.0.0.1");
  EXPECT_EQ(e.ipCountry, "ZZ");
  if (c.ret == 0) {
    // The list as the client holds it, without its "udp://".
    EXPECT_EQ(e.srvIPArray, std::vector<std::string>{"127.0.0.1:" + std::to_string(peer_.port())});
    EXPECT_TRUE(clock_.waitUntil(2000, [&] { return client_->loggedIn(); }));
  } else {
    EXPECT_EQ(e.accessSrv, peerUrl());
  }
  std::vector<servicepeer::LoginRecord> logins = access_->logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].uid, c.uid);
  EXPECT_EQ(logins[0].token, c.token);
  // A refused login is not tried again by itself: the round's thread has ended, and only a
  // close of its session would start another.
  ASSERT_TRUE(client_->waitLoginThreadsEnded(5000));
  EXPECT_FALSE(client_->connecting());
  EXPECT_EQ(access_->logins().size(), 1u);
  EXPECT_EQ(client_->loggedIn(), c.ret == 0);
}

INSTANTIATE_TEST_SUITE_P(GoodBadExpired, LoginOutcomes,
                         ::testing::Values(LoginCase{kGoodToken, kGoodUid, 0}, LoginCase{"wrong-token", kGoodUid, 208},
                                           LoginCase{kExpiredToken, kExpiredUid, 210}));

TEST_F(AccessClientWithPeer, ConnectNeedsATokenAndStartsOneRoundAtATime) {
  startClient("", kGoodUid);
  // connect decides at once: without a token no round, and so no thread, is started.
  EXPECT_EQ(client_->loginThreads(), 0);
  EXPECT_FALSE(client_->connecting());
  EXPECT_EQ(client_->session(), nullptr);

  client_->setUser(kGoodToken, kGoodUid);
  client_->connect();
  client_->connect();
  ASSERT_TRUE(protocol_->waitFor("success", 1, 10000));
  ASSERT_TRUE(client_->waitLoginThreadsEnded(5000));
  EXPECT_EQ(protocol_->kinds(), (std::vector<std::string>{"logining", "success"}));
  EXPECT_EQ(access_->logins().size(), 1u);
}

TEST_F(AccessClientWithPeer, AnUnreachableServerIsTriedOnTheFallbackPortThenTheNextOne) {
  UdpAccessClientOptions options;
  options.fallbackPort = deadPort();
  std::string unreachable = "udp://127.0.0.1:" + std::to_string(deadPort());
  startClient(kGoodToken, kGoodUid, {unreachable, peerUrl()}, options);
  ASSERT_TRUE(protocol_->waitFor("success", 1, 20000));
  EXPECT_EQ(protocol_->kinds(), (std::vector<std::string>{"logining", "logining", "logining", "success"}));
}

TEST_F(AccessClientWithPeer, AnAnswerThatIsNoLoginResponseIsAFailedAttempt) {
  std::atomic<int> calls{0};
  // Field 6 (externIP) without the required ret.
  peer_.registerHandler("qauth", [&](const servicepeer::CallContext&, const std::string&) {
    ++calls;
    return servicepeer::CallReply::response(std::string("\x32\x03" "abc", 5));
  });
  startClient(kGoodToken, kGoodUid);
  ASSERT_TRUE(peer_.waitUntil([&] { return calls >= 3; }, 5000));
  EXPECT_EQ(protocol_->count("success"), 0u);
  EXPECT_EQ(protocol_->count("fail"), 0u);
  EXPECT_FALSE(client_->loggedIn());
  // The round goes on until a real answer comes.
  access_->attach();
  ASSERT_TRUE(protocol_->waitFor("success", 1, 5000));
  EXPECT_EQ(protocol_->count("fail"), 0u);
}

TEST_F(AccessClientWithPeer, TenThousandPacketsCrossEachWayIntact) {
  loginAndWait();
  ASSERT_TRUE(pumpEcho(0, 10000, 1));
  EXPECT_TRUE(eachOnceIntact(fromClient(), 0, 10000));
  EXPECT_TRUE(eachOnceIntact(receiver_->packets(), 0, 10000));
  for (int channel : receiver_->channels()) ASSERT_EQ(channel, 1);
  uint64_t id = access_->latestLoggedInSession();
  ASSERT_TRUE(access_->session(id));
  EXPECT_EQ(access_->session(id)->packetsIn, 10000u);
}

// Datagrams that wait in the socket together reach the receiver as one batch, at most 32
// datagrams long, and every batch is over before the read thread waits again.
TEST_F(AccessClientWithPeer, WaitingDatagramsReachTheReceiverInBatches) {
  loginAndWait();
  const uint64_t id = access_->latestLoggedInSession();
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool held = false;
  bool open = false;
  receiver_->setHook([&] {
    std::unique_lock<std::mutex> lock(gateMutex);
    held = true;
    gateChanged.notify_all();
    gateChanged.wait(lock, [&] { return open; });
  });
  access_->sendTunnelPacket(id, kivtest::numberedPacket(0, 200));
  {
    std::unique_lock<std::mutex> lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, std::chrono::seconds(5), [&] { return held; }));
  }
  // These queue up while the read thread is held inside the first packet.
  constexpr uint32_t kQueued = 200;
  for (uint32_t n = 1; n <= kQueued; ++n) access_->sendTunnelPacket(id, kivtest::numberedPacket(n, 200));
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    open = true;
  }
  gateChanged.notify_all();
  ASSERT_TRUE(receiver_->waitCount(kQueued + 1, 10000));
  EXPECT_TRUE(eachOnceIntact(receiver_->packets(), 0, kQueued + 1));
  // The last batch ends although no datagram follows it.
  ASSERT_TRUE(receiver_->waitBatchEnded(2000));

  const std::string trace = receiver_->trace();
  std::vector<size_t> sizes;
  ASSERT_TRUE(batchSizes(trace, sizes));
  ASSERT_FALSE(sizes.empty());
  EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), 32u) << trace;
  EXPECT_GT(*std::max_element(sizes.begin(), sizes.end()), 1u) << trace;
  EXPECT_LT(sizes.size(), size_t(kQueued)) << trace;
}

TEST_F(AccessClientWithPeer, BurstsAndSinglePacketsReachTheReceiverInOrderInBatchesThatNeverOverlap) {
  // Single datagrams are handled on the read thread, bursts (joined on
  // receive) on the seal pool's workers: what the read thread handled must
  // reach the receiver before a worker's later batch, and never inside it.
  loginAndWait();
  const uint64_t id = access_->latestLoggedInSession();
  uint32_t next = 0;
  for (int round = 0; round < 20; ++round) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(access_->sendTunnelPacket(id, kivtest::numberedPacket(next++, 200)));
    std::vector<std::string> burst;
    for (int i = 0; i < 48; ++i) burst.push_back(kivtest::numberedPacket(next++, 1300));
    ASSERT_EQ(access_->sendTunnelPackets(id, burst), burst.size());
  }
  ASSERT_TRUE(receiver_->waitCount(next, 10000));
  ASSERT_TRUE(receiver_->waitBatchEnded(2000));
  // Every thread that ended batches, the read thread and the workers alike, is told they are done.
  EXPECT_TRUE(receiver_->waitBatchesDone(2000));
  const std::vector<std::string> packets = receiver_->packets();
  ASSERT_EQ(packets.size(), size_t(next));
  for (uint32_t n = 0; n < next; ++n) ASSERT_EQ(kivtest::packetNumber(packets[n]), int64_t(n));
  std::vector<size_t> sizes;
  EXPECT_TRUE(batchSizes(receiver_->trace(), sizes));
}

TEST_F(AccessClientWithPeer, EveryDownlinkDeliversEachPacketOnce) {
  loginAndWait();
  struct Case {
    Downlink downlink;
    int channel;
  } cases[] = {{Downlink::Envelope, 1}, {Downlink::Fec65, 65}, {Downlink::Fec81, 81}, {Downlink::Reliable, 33}};
  uint32_t first = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    access_->setDownlink(c.downlink);
    receiver_->clear();
    ASSERT_TRUE(pumpEcho(first, 2000, first + 1));
    EXPECT_TRUE(eachOnceIntact(receiver_->packets(), first, 2000));
    for (int channel : receiver_->channels()) ASSERT_EQ(channel, c.channel);
    first += 2000;
  }
}

// The service's device reader hands on what it read together: every packet, in order, counted.
TEST_F(AccessClientWithPeer, PacketsSentTogetherArriveInOrderAndAreCounted) {
  loginAndWait();
  const uint64_t id = access_->latestLoggedInSession();
  EXPECT_EQ(access_->sendTunnelPackets(id + 1, {kivtest::numberedPacket(0, 100)}), 0u);
  uint32_t first = 0;
  for (Downlink downlink : {Downlink::Plain, Downlink::Envelope}) {
    access_->setDownlink(downlink);
    receiver_->clear();
    const uint64_t before = access_->session(id)->packetsOut;
    std::vector<std::string> packets;
    for (uint32_t n = first; n < first + 40; ++n) packets.push_back(kivtest::numberedPacket(n, 60 + 30 * (n % 40)));
    ASSERT_EQ(access_->sendTunnelPackets(id, packets), packets.size());
    EXPECT_EQ(access_->session(id)->packetsOut, before + packets.size());
    ASSERT_TRUE(receiver_->waitCount(packets.size(), 10000));
    EXPECT_EQ(receiver_->packets(), packets);
    first += 40;
  }
}

TEST_F(AccessClientWithPeer, LostFecShardsAreRebuiltAndLossIsReported) {
  loginAndWait();
  access_->setDownlink(Downlink::Fec65);
  // One shard of every ten lost: with the (7, 3) groups the server starts
  // with, data shard 2 of each group comes only from the rebuild.
  access_->setFecShardFilter([](uint16_t, uint16_t index) { return index != 2; });
  uint64_t id = access_->latestLoggedInSession();
  uint32_t first = 0;
  auto start = std::chrono::steady_clock::now();
  // Reports leave at most every 3 s, with the packets that follow.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3300)) {
    receiver_->clear();
    ASSERT_TRUE(pumpEcho(first, 700, first + 7));
    ASSERT_TRUE(eachOnceIntact(receiver_->packets(), first, 700));
    first += 700;
  }
  ASSERT_TRUE(peer_.waitUntil([&] { return !access_->session(id)->lossReports.empty(); }, 2000));
  std::vector<uint8_t> reports = access_->session(id)->lossReports;
  for (uint8_t loss : reports) {
    EXPECT_GE(loss, 8);
    EXPECT_LE(loss, 12);
  }
}

TEST_F(AccessClientWithPeer, ReliableDownlinkSurvivesALossyLink) {
  loginAndWait();
  uint64_t id = access_->latestLoggedInSession();
  servicepeer::FaultConfig faults;
  faults.inbound = servicepeer::DirectionFaults{0.2, 0.05, 0.1};
  faults.outbound = servicepeer::DirectionFaults{0.2, 0.05, 0.1};
  faults.seed = 33;
  peer_.setFaults(faults);
  const uint32_t count = 3000;
  std::mt19937 rng(5);
  for (uint32_t i = 0; i < count; ++i)
    ASSERT_TRUE(access_->sendReliable(id, kivtest::numberedPacket(i, 20 + rng() % 1331)));
  ASSERT_TRUE(receiver_->waitCount(count, 30000)) << receiver_->count();
  std::vector<std::string> got = receiver_->packets();
  ASSERT_EQ(got.size(), count);
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(kivtest::packetNumber(got[i]), int64_t(i)) << "in order, intact";
  peer_.setFaults(servicepeer::FaultConfig());
  EXPECT_TRUE(peer_.waitUntil([&] { return access_->session(id)->reliableWaiting == 0; }, 5000));
}

TEST_F(AccessClientWithPeer, StreamsTheServerOpensAreClosedAndCloseSignalsResent) {
  loginAndWait();
  uint64_t id = access_->latestLoggedInSession();
  // The client's resend pass drives its reliable output once it has sent
  // tunnel traffic.
  ASSERT_TRUE(pumpEcho(0, 1, 1));
  servicepeer::FaultConfig deaf;
  deaf.inbound.drop = 1.0;
  const uint64_t droppedBefore = peer_.counters().injectedDropIn;
  peer_.setFaults(deaf);
  ASSERT_TRUE(access_->openStream(id, 7, "stream data"));
  // The client's answer came and was dropped.
  ASSERT_TRUE(peer_.waitUntil([&] { return peer_.counters().injectedDropIn > droppedBefore; }, 3000));
  EXPECT_TRUE(access_->session(id)->streamsClosedByClient.empty());
  peer_.setFaults(servicepeer::FaultConfig());
  ASSERT_TRUE(peer_.waitUntil([&] { return !access_->session(id)->streamsClosedByClient.empty(); }, 3000));
  EXPECT_EQ(access_->session(id)->streamsClosedByClient, std::vector<uint32_t>{7});

  // The same stream again within 30 s: left alone.
  ASSERT_TRUE(access_->openStream(id, 7, "more"));
  // Handled by the client once it acknowledged the data; a close would have come with it.
  ASSERT_TRUE(peer_.waitUntil([&] { return access_->session(id)->reliableWaiting == 0; }, 3000));
  EXPECT_EQ(access_->session(id)->streamsClosedByClient, std::vector<uint32_t>{7});

  // A close signal of the server for a stream the client does not keep is
  // acknowledged and otherwise ignored.
  ASSERT_TRUE(access_->sendStreamClose(id, 9));
  EXPECT_TRUE(peer_.waitUntil([&] { return access_->session(id)->controlWaiting == 0; }, 3000));
  EXPECT_EQ(receiver_->count(), 1u);
}

TEST_F(AccessClientWithPeer, AfterThePeerClosesTheSessionTheClientLogsInAgain) {
  loginAndWait();
  ASSERT_TRUE(pumpEcho(0, 200, 1));
  uint64_t first = access_->latestLoggedInSession();
  std::string firstTag = client_->keepAliveTag();
  ASSERT_TRUE(access_->closeSession(first));
  ASSERT_TRUE(protocol_->waitFor("success", 2, 10000));
  EXPECT_EQ(protocol_->kinds(), (std::vector<std::string>{"logining", "success", "logining", "success"}));
  ASSERT_TRUE(clock_.waitUntil(2000, [&] { return client_->loggedIn(); }));
  uint64_t second = access_->latestLoggedInSession();
  EXPECT_NE(second, first);
  EXPECT_NE(client_->keepAliveTag(), firstTag);
  // The application's handler installed the receiver on the new session.
  receiver_->clear();
  ASSERT_TRUE(pumpEcho(200, 500, 2));
  EXPECT_TRUE(eachOnceIntact(receiver_->packets(), 200, 500));
  EXPECT_EQ(access_->session(second)->packetsIn, 500u);
  // Two requests of one process carry consecutive numbers.
  std::vector<servicepeer::LoginRecord> logins = access_->logins();
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[1].seq, logins[0].seq + 1);
}

TEST_F(AccessClientWithPeer, ARefusedLoginIsRetriedOnlyWhenTheServerClosesItsSession) {
  startClient("wrong-token", kGoodUid);
  ASSERT_TRUE(protocol_->waitFor("fail", 1, 10000));
  uint64_t refused = access_->logins().at(0).sessionId;
  client_->setUser(kGoodToken, kGoodUid);
  ASSERT_TRUE(client_->waitLoginThreadsEnded(5000));
  EXPECT_EQ(protocol_->count("logining"), 1u);
  EXPECT_FALSE(client_->connecting());
  ASSERT_TRUE(access_->closeSession(refused));
  ASSERT_TRUE(protocol_->waitFor("success", 1, 10000));
  EXPECT_EQ(protocol_->kinds(), (std::vector<std::string>{"logining", "fail", "logining", "success"}));
}

TEST_F(AccessClientWithPeer, PingsFollowTheInterval) {
  kivtest::WatchedClock clock;
  UdpAccessClientOptions options;
  options.nowMs = clock.source();
  options.keepAlivePollMs = 10;
  startClient(kGoodToken, kGoodUid, {}, options);
  // An interval longer than the session lasts sends no ping at all.
  client_->setPingIntervalSec(1000000);
  ASSERT_TRUE(protocol_->waitFor("success", 1, 10000));
  ASSERT_TRUE(clock.waitUntil(2000, [&] { return client_->loggedIn(); }));
  uint64_t id = access_->latestLoggedInSession();
  // Two looks of the keep-alive after the clock moved.
  auto waitForLooks = [&] {
    const uint64_t seen = client_->keepAliveLooks();
    return clock.waitUntil(3000, [&] { return client_->keepAliveLooks() >= seen + 2; });
  };
  clock.advanceMs(31000);
  ASSERT_TRUE(waitForLooks());
  EXPECT_EQ(client_->pingsSent(), 0u);

  client_->setPingIntervalSec(30);
  ASSERT_TRUE(peer_.waitUntil([&] { return access_->session(id)->pings == 1; }, 3000));
  EXPECT_EQ(client_->pingsSent(), 1u);
  clock.advanceMs(20000);
  ASSERT_TRUE(waitForLooks());
  EXPECT_EQ(client_->pingsSent(), 1u);
  clock.advanceMs(10000);
  EXPECT_TRUE(peer_.waitUntil([&] { return access_->session(id)->pings == 2; }, 3000));
  EXPECT_EQ(client_->pingsSent(), 2u);
}

}  // namespace
