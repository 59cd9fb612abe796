// Client sessions against the service peer over loopback.
#include <gtest/gtest.h>

#include <test_service_key.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kivnet/aes_cbc.h"
#include "kivnet/control_bodies.h"
#include "kivnet/control_seal.h"
#include "kivnet/kiv_exception.h"
#include "kivnet/outer_layer.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/thread_cipher_cache.h"
#include "servicepeer/service_peer.h"
#include "session_test_support.h"

using kiv::udpcomm::KivException;
using kiv::udpcomm::ResendPacketSessionMgr;
using kiv::udpcomm::SessionNotify;
using kiv::udpcomm::UdpClientSession;
using kivtest::Clock;
using kivtest::RecordingCallback;
using kivtest::msSince;
using servicepeer::CallContext;
using servicepeer::CallReply;

namespace {

std::string testServerKey() {
  return std::string(reinterpret_cast<const char*>(servicepeer::kTestServicePublicKey), 32);
}

class SessionWithPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kivtest::startWinsock(); }

  void SetUp() override {
    peer_.registerHandler("echo", [](const CallContext&, const std::string& param) { return CallReply::response(param); });
    peer_.registerHandler("hang", [](const CallContext&, const std::string&) { return CallReply::none(); });
    peer_.registerHandler("refuse", [](const CallContext&, const std::string& param) {
      CallReply reply = CallReply::failure("refused: " + param);
      reply.fragmentSlice = 7;
      return reply;
    });
    peer_.registerHandler("last", [](const CallContext&, const std::string& param) {
      return CallReply::finalResponse(param);
    });
    peer_.start();
  }

  void TearDown() override {
    for (auto& s : sessions_) {
      s->destroy();
      ResendPacketSessionMgr::getInstance().UnRegistConnect(s);
    }
    sessions_.clear();
    peer_.stop();
  }

  std::shared_ptr<UdpClientSession> makeSession(const std::string& key = testServerKey(),
                                                kiv::udpcomm::UdpSessionConfig config = kivtest::testSessionConfig()) {
    auto s = std::make_shared<UdpClientSession>(key, "127.0.0.1", peer_.port(), config);
    ResendPacketSessionMgr::getInstance().Regist(s);
    sessions_.push_back(s);
    return s;
  }

  std::shared_ptr<UdpClientSession> startedSession(
      kiv::udpcomm::UdpSessionConfig config = kivtest::testSessionConfig()) {
    auto s = makeSession(testServerKey(), config);
    EXPECT_TRUE(s->start(&queue_));
    return s;
  }

  // Returns once nothing the peer sent earlier can still reach `session`: the
  // peer holds nothing unacknowledged (it resends nothing more), and the
  // answer to one more call has come back on the same socket behind whatever
  // the peer sent before it (a datagram held back by the fault lane leaves
  // ahead of the next one, and the reader handles its socket in order).
  void quiesce(const std::shared_ptr<UdpClientSession>& session) {
    ASSERT_TRUE(peer_.waitUntil(
        [this] {
          for (const servicepeer::SessionInfo& info : peer_.sessions())
            if (info.unacknowledged != 0) return false;
          return true;
        },
        10000));
    auto fence = std::make_shared<RecordingCallback>();
    session->asyncSendRpc("echo", "fence", 10000, fence);
    ASSERT_TRUE(fence->waitDone(10000));
    ASSERT_EQ(fence->reply(), "fence");
  }

  servicepeer::ServicePeer peer_;
  kiv::BlockingQueue<SessionNotify> queue_;
  std::vector<std::shared_ptr<UdpClientSession>> sessions_;
};

TEST_F(SessionWithPeer, KeyExchangeThenCallsOfEverySizeAreAnsweredExactlyOnce) {
  auto session = startedSession();
  ASSERT_TRUE(session->snapshot().connected());
  EXPECT_EQ(session->snapshot().sessionId, peer_.latestSessionId());
  ASSERT_EQ(peer_.sessions().size(), 1u);
  EXPECT_EQ(peer_.sessions()[0].deviceKey, "test-device");

  struct Case {
    size_t size;
    bool fragmented;
  };
  const Case cases[] = {{10, false}, {1024, false}, {200 * 1024, true}};
  std::vector<std::shared_ptr<RecordingCallback>> callbacks;
  std::vector<std::string> params;
  for (const Case& c : cases) {
    params.push_back(kivtest::randomBytes(c.size, uint32_t(c.size)));
    callbacks.push_back(std::make_shared<RecordingCallback>());
    EXPECT_NE(session->asyncSendRpc("echo", params.back(), 10000, callbacks.back()), 0u);
  }
  for (size_t i = 0; i < callbacks.size(); ++i) {
    ASSERT_TRUE(callbacks[i]->waitDone(10000)) << "size " << cases[i].size;
    EXPECT_EQ(callbacks[i]->reply(), params[i]) << "size " << cases[i].size;
  }
  // Late duplicates and resends must not complete a call a second time.
  quiesce(session);
  for (size_t i = 0; i < callbacks.size(); ++i) {
    EXPECT_EQ(callbacks[i]->responses(), 1) << "size " << cases[i].size;
    EXPECT_EQ(callbacks[i]->failures(), 0) << "size " << cases[i].size;
  }
  servicepeer::PeerCounters counters = peer_.counters();
  EXPECT_EQ(counters.callsHandled, 4u);  // the three and the fence
  EXPECT_EQ(counters.fragmentedRequests, 1u);
  EXPECT_EQ(counters.fragmentedRepliesSent, 1u);
  EXPECT_EQ(session->snapshot().pendingCalls, 0u);
  // The peer acknowledges what it received before it answers, and the fence's answer came
  // behind those acknowledgements.
  EXPECT_EQ(session->snapshot().storedPackets, 0u);
}

TEST_F(SessionWithPeer, SendRpcReturnsTheAnswerOrThrowsTheFailureCode) {
  auto session = startedSession();
  EXPECT_EQ(session->sendRpc("echo", "hello", 5000), "hello");
  // A fragmented answer reaches the waiting caller whole.
  const std::string large = kivtest::randomBytes(100 * 1024, 5);
  EXPECT_EQ(session->sendRpc("echo", large, 10000), large);
  try {
    session->sendRpc("refuse", "x", 5000);
    FAIL() << "no exception";
  } catch (const KivException& e) {
    EXPECT_EQ(e.getCode(), -1);
  }
}

TEST_F(SessionWithPeer, FailureAndFinalAnswersReachTheCallbackOnce) {
  auto session = startedSession();
  // A failure answer in several fragments carries the server's reason.
  auto refused = std::make_shared<RecordingCallback>();
  session->asyncSendRpc("refuse", "because", 5000, refused);
  ASSERT_TRUE(refused->waitDone(5000));
  EXPECT_EQ(refused->code(), -1);
  EXPECT_EQ(refused->reason(), "refused: because");

  // A final answer is delivered, then the session ends with a notice.
  auto last = std::make_shared<RecordingCallback>();
  session->asyncSendRpc("last", "bye", 5000, last);
  ASSERT_TRUE(last->waitDone(5000));
  EXPECT_EQ(last->reply(), "bye");
  SessionNotify notify;
  ASSERT_TRUE(kivtest::popNotify(queue_, notify, 2000));
  EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
  EXPECT_EQ(notify.connUuid, session->connUuid());
  EXPECT_FALSE(session->snapshot().connected());
  EXPECT_EQ(refused->completions(), 1);
  EXPECT_EQ(last->completions(), 1);
}

TEST_F(SessionWithPeer, LossyReorderingPeerCompletes500MixedCallsWithCorrectBytes) {
  servicepeer::FaultConfig faults;
  faults.inbound.drop = faults.outbound.drop = 0.10;
  faults.inbound.reorder = faults.outbound.reorder = 0.10;
  faults.seed = 20240601;
  peer_.setFaults(faults);
  auto session = startedSession();
  ASSERT_TRUE(session->snapshot().connected());

  const size_t sizes[] = {1, 10, 100, 700, 1299, 1300, 2600, 5000, 20000, 70000};
  constexpr int kCalls = 500;
  constexpr int kInFlight = 16;
  std::mt19937 random(7);
  std::vector<std::string> params(kCalls);
  std::vector<std::shared_ptr<RecordingCallback>> callbacks(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    params[size_t(i)] = kivtest::randomBytes(sizes[random() % (sizeof sizes / sizeof sizes[0])], uint32_t(i));
    callbacks[size_t(i)] = std::make_shared<RecordingCallback>();
  }
  for (int i = 0; i < kCalls; ++i) {
    if (i >= kInFlight) {
      ASSERT_TRUE(callbacks[size_t(i - kInFlight)]->waitDone(30000)) << "call " << i - kInFlight;
    }
    ASSERT_NE(session->asyncSendRpc("echo", params[size_t(i)], 30000, callbacks[size_t(i)]), 0u) << "call " << i;
  }
  for (int i = 0; i < kCalls; ++i) ASSERT_TRUE(callbacks[size_t(i)]->waitDone(30000)) << "call " << i;
  quiesce(session);
  int wrong = 0;
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(callbacks[size_t(i)]->responses(), 1) << "call " << i;
    EXPECT_EQ(callbacks[size_t(i)]->failures(), 0) << "call " << i << ": " << callbacks[size_t(i)]->reason();
    if (callbacks[size_t(i)]->reply() != params[size_t(i)]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  servicepeer::PeerCounters counters = peer_.counters();
  EXPECT_GT(counters.injectedDropIn, 0u);
  EXPECT_GT(counters.injectedDropOut, 0u);
  EXPECT_GT(counters.injectedReorderOut, 0u);
  EXPECT_GT(counters.resends, 0u);
  EXPECT_TRUE(session->snapshot().connected());
}

TEST_F(SessionWithPeer, DuplicatedAnswersAreDroppedCountedAndAcknowledged) {
  servicepeer::FaultConfig faults;
  faults.outbound.duplicate = 0.5;
  faults.seed = 99;
  peer_.setFaults(faults);
  auto session = startedSession();
  std::vector<std::shared_ptr<RecordingCallback>> callbacks;
  for (int i = 0; i < 20; ++i) {
    callbacks.push_back(std::make_shared<RecordingCallback>());
    session->asyncSendRpc("echo", kivtest::randomBytes(size_t(100 + i * 300), uint32_t(i)), 5000, callbacks.back());
  }
  for (auto& cb : callbacks) ASSERT_TRUE(cb->waitDone(5000));
  quiesce(session);
  for (auto& cb : callbacks) EXPECT_EQ(cb->completions(), 1);
  EXPECT_GT(session->snapshot().counters.droppedDuplicate, 0u);
}

TEST_F(SessionWithPeer, SilentPeerFailsTheStartAfterFiveSecondsAndARestartWorks) {
  peer_.setSilent(true);
  auto first = makeSession();
  auto start = Clock::now();
  EXPECT_FALSE(first->start(&queue_));
  long long elapsed = msSince(start);
  EXPECT_GE(elapsed, 5000);
  EXPECT_LT(elapsed, 6500);
  EXPECT_FALSE(first->snapshot().connected());
  // A call on a session that never connected fails at once, on the caller's thread.
  auto call = std::make_shared<RecordingCallback>();
  EXPECT_EQ(first->asyncSendRpc("echo", "x", 1000, call), 0u);
  EXPECT_EQ(call->failures(), 1);
  EXPECT_EQ(call->reason(), "not connected");

  // Owners replace a failed session with a new one.
  peer_.setSilent(false);
  first->destroy();
  auto second = makeSession();
  ASSERT_TRUE(second->start(&queue_));
  EXPECT_EQ(second->sendRpc("echo", "again", 5000), "again");
}

TEST_F(SessionWithPeer, CallsToAPeerThatStopsAnsweringTimeOutWithTheirCodes) {
  auto session = startedSession();
  peer_.setSilent(true);

  struct Case {
    int timeoutMs;
    long long expectMs;
  };
  // Time-outs below 1000 ms are raised to 1000 ms.
  const Case cases[] = {{1000, 1000}, {500, 1000}, {1500, 1500}};
  std::vector<std::shared_ptr<RecordingCallback>> callbacks;
  auto start = Clock::now();
  for (const Case& c : cases) {
    callbacks.push_back(std::make_shared<RecordingCallback>());
    ASSERT_NE(session->asyncSendRpc("echo", "x", c.timeoutMs, callbacks.back()), 0u);
  }
  for (size_t i = 0; i < callbacks.size(); ++i) {
    ASSERT_TRUE(callbacks[i]->waitDone(5000));
    long long after = std::chrono::duration_cast<std::chrono::milliseconds>(callbacks[i]->doneAt() - start).count();
    // The session's clock counts whole milliseconds, so a deadline can fall up to 1 ms early
    // on this finer clock.
    EXPECT_GE(after, cases[i].expectMs - 1) << "time-out " << cases[i].timeoutMs;
    EXPECT_LT(after, cases[i].expectMs + 400) << "time-out " << cases[i].timeoutMs;
    EXPECT_EQ(callbacks[i]->code(), -1);
    EXPECT_EQ(callbacks[i]->reason(), "call timeout");
  }

  start = Clock::now();
  try {
    session->sendRpc("echo", "x", 1000);
    FAIL() << "no exception";
  } catch (const KivException& e) {
    // Whichever ends first: the session's call time-out or the caller's wait.
    EXPECT_TRUE(e.getCode() == -1 || e.getCode() == 258) << e.getCode();
  }
  long long elapsed = msSince(start);
  EXPECT_GE(elapsed, 999);
  EXPECT_LT(elapsed, 1600);
  EXPECT_TRUE(session->snapshot().connected());
}

TEST_F(SessionWithPeer, PeerThatStopsAcknowledgingMakesAnEstablishedSessionDead) {
  peer_.setNoAck(true);
  // The session's clock stands still through the handshake: a round trip of
  // 0 ms, so its first wait is the floor of one and a half 150 ms intervals.
  kivtest::VirtualClock clock;
  auto session = startedSession(kivtest::testSessionConfig(clock));
  ASSERT_TRUE(session->snapshot().connected());
  ASSERT_EQ(session->snapshot().rttEstimate, 0u);
  const uint64_t established = clock.now();

  // A packet given up while the session is young does not end it: sixteen
  // sends, 225, 450 and then 500 ms apart.
  session->asyncSendRpc("hang", "early", 60000, nullptr);
  kivtest::runResendPasses(*session, clock, 225 + 450 + 13 * 500, 5);
  EXPECT_EQ(session->snapshot().storedPackets, 0u);
  EXPECT_TRUE(session->snapshot().connected());
  EXPECT_EQ(queue_.size(), 0);

  // One given up after more than ten seconds of connection does.
  kivtest::runResendPasses(*session, clock, established + 11000 - clock.now(), 5);
  auto waiting = std::make_shared<RecordingCallback>();
  ASSERT_NE(session->asyncSendRpc("hang", "late", 60000, waiting), 0u);
  uint64_t deadAfter = kivtest::runResendPasses(*session, clock, 20000, 5, [&] { return queue_.size() > 0; });
  // No sample came since the early packet's first wait of 225 ms ran out in
  // vain, so this one first waits twice that; its resends stay within the
  // bound of the measured time alone: sixteen sends, 450 ms and then 500 ms
  // apart; the sixteenth is given up at that pass.
  EXPECT_EQ(deadAfter, 450u + 14 * 500u);
  SessionNotify notify;
  ASSERT_TRUE(kivtest::popNotify(queue_, notify, 1000));
  EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
  EXPECT_EQ(notify.hostPort, session->serverHostPort());
  EXPECT_FALSE(session->snapshot().connected());
  ASSERT_TRUE(waiting->waitDone(1000));
  EXPECT_EQ(waiting->code(), -1);
  EXPECT_EQ(waiting->reason(), "session closed");

  // The owner's next session works once the peer acknowledges again.
  peer_.setNoAck(false);
  auto next = startedSession();
  EXPECT_EQ(next->sendRpc("echo", "revived", 5000), "revived");
}

// A close ends the session at once; a failure notice (after which the peer no longer has the
// session) only once the check it starts has gone unanswered.
TEST_F(SessionWithPeer, PeerCloseAndFailureNoticeAreReportedAsClosed) {
  enum class How { Close, Failed };
  for (How how : {How::Close, How::Failed}) {
    kivtest::VirtualClock clock;
    auto session = startedSession(kivtest::testSessionConfig(clock));
    auto waiting = std::make_shared<RecordingCallback>();
    session->asyncSendRpc("hang", "x", 60000, waiting);
    ASSERT_TRUE(how == How::Close ? peer_.closeSession(session->snapshot().sessionId)
                                  : peer_.sendSessionFailed(session->snapshot().sessionId));
    if (how == How::Failed) {
      ASSERT_TRUE(peer_.waitUntil([&] { return session->snapshot().failNotices.checks == 1; }, 3000));
      EXPECT_TRUE(session->snapshot().connected()) << "ended before the check";
      kivtest::runResendPasses(*session, clock, 10000, 10, [&] { return !session->snapshot().connected(); });
    }
    SessionNotify notify;
    ASSERT_TRUE(kivtest::popNotify(queue_, notify, 3000));
    EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
    EXPECT_EQ(notify.connUuid, session->connUuid());
    EXPECT_EQ(notify.lostAfterCheck, how == How::Failed);
    ASSERT_TRUE(waiting->waitDone(1000));
    EXPECT_EQ(waiting->reason(), "session closed");
    EXPECT_FALSE(session->snapshot().connected());
    // After the close the owner's next session works.
    auto next = startedSession();
    EXPECT_EQ(next->sendRpc("echo", "after", 5000), "after");
    next->destroy();
    session->destroy();
  }
}

TEST_F(SessionWithPeer, ServerNotificationsReachTheOwnerWholeAndInFragments) {
  auto session = startedSession();
  std::string large = kivtest::randomBytes(5000, 3);
  ASSERT_TRUE(peer_.sendNotification(session->snapshot().sessionId, "note", "small"));
  ASSERT_TRUE(peer_.sendNotification(session->snapshot().sessionId, "bulk", large, 1000));
  SessionNotify first, second;
  ASSERT_TRUE(kivtest::popNotify(queue_, first, 3000));
  ASSERT_TRUE(kivtest::popNotify(queue_, second, 3000));
  if (first.method == "bulk") std::swap(first, second);
  EXPECT_EQ(first.kind, SessionNotify::kServerNotification);
  EXPECT_EQ(first.method, "note");
  EXPECT_EQ(first.param, "small");
  EXPECT_EQ(second.method, "bulk");
  EXPECT_EQ(second.param, large);
  EXPECT_EQ(second.connUuid, session->connUuid());
}

TEST_F(SessionWithPeer, KeyChangeLeadsToANewKeyExchange) {
  auto session = makeSession();
  peer_.changeServerKey();
  std::string newKey = peer_.publicKey();
  ASSERT_NE(newKey, testServerKey());
  ASSERT_TRUE(session->start(&queue_));
  EXPECT_EQ(session->snapshot().serverKey, newKey);
  EXPECT_EQ(session->sendRpc("echo", "rekeyed", 5000), "rekeyed");
  EXPECT_EQ(peer_.counters().keyChangesSent, 1u);
}

TEST_F(SessionWithPeer, AddressChangeNoticeIsAnsweredAndTheSessionGoesOn) {
  auto session = startedSession();
  ASSERT_TRUE(peer_.sendAddressChange(session->snapshot().sessionId));
  EXPECT_TRUE(peer_.waitUntil([&] { return peer_.counters().clientAddressChanges >= 1; }, 2000));
  EXPECT_EQ(session->sendRpc("echo", "moved", 5000), "moved");
  // The address change and the call were acknowledged ahead of the answer, on the same socket.
  EXPECT_EQ(session->snapshot().storedPackets, 0u);
}

TEST_F(SessionWithPeer, ForeignAndDamagedDatagramsAreDroppedAndCounted) {
  auto session = startedSession();
  std::string clientAddress = peer_.sessions().at(0).clientAddress;
  uint16_t clientPort = uint16_t(std::stoi(clientAddress.substr(clientAddress.find(':') + 1)));

  SOCKET junk = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(junk, INVALID_SOCKET);
  SOCKADDR_IN to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(clientPort);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto send = [&](const std::string& bytes) {
    sendto(junk, bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  send(std::string(3, 'x'));                          // too short
  send(kivtest::randomBytes(200, 11));                // no outer record
  // A session-failed notice (unsealed) from an address other than the server's.
  kiv::udpcomm::UdpPacketHeader header;
  header.seqId = 77;
  header.cmdType = 2;
  header.sessionId = session->snapshot().sessionId;
  std::string failed = kiv::udpcomm::plainControlPacket(header, kiv::udpcomm::writeSessionFailedBody(testServerKey()));
  send(kiv::udpcomm::ShufPacket(std::string(1, '\0') + failed));
  // A response sealed with another key.
  header.cmdType = 6;
  std::string wrongKey(32, 'k');
  send(kiv::udpcomm::ShufPacket(std::string(1, '\0') +
                               kiv::udpcomm::sealedControlPacket(kiv::threadCipherFor(wrongKey), header,
                                                                 std::string(20, '\0'))));
  // Data for a channel nobody receives.
  send(kiv::udpcomm::ShufPacket(std::string(1, '\x01') + std::string(40, 'd')));
  closesocket(junk);

  // The answer comes to the same socket behind the junk, and is read after it.
  EXPECT_EQ(session->sendRpc("echo", "still here", 5000), "still here");
  kiv::udpcomm::SessionCounters counters = session->snapshot().counters;
  EXPECT_GE(counters.droppedTotal(), 5u);
  EXPECT_EQ(counters.droppedTruncated, 1u);
  EXPECT_EQ(counters.droppedNotOurs, 1u);
  EXPECT_EQ(counters.droppedForeignSource, 1u);
  EXPECT_EQ(counters.droppedWrongKey, 1u);
  EXPECT_EQ(counters.droppedNoChannel, 1u);
  EXPECT_TRUE(session->snapshot().connected());
}

TEST_F(SessionWithPeer, HundredOpenCloseCyclesLeakNoThreadsOrSockets) {
  auto cycle = [&] {
    auto s = std::make_shared<UdpClientSession>(testServerKey(), "127.0.0.1", peer_.port(), kivtest::testSessionConfig());
    ResendPacketSessionMgr::getInstance().Regist(s);
    ASSERT_TRUE(s->start(&queue_));
    ASSERT_EQ(s->sendRpc("echo", "cycle", 5000), "cycle");
    s->destroy();
    ResendPacketSessionMgr::getInstance().UnRegistConnect(s);
  };
  // The first cycle starts what lives for the whole process (the resend thread).
  cycle();
  std::set<int> threads = kivtest::threadIds();
  int descriptors = kivtest::openDescriptorCount();
  for (int i = 0; i < 100; ++i) {
    cycle();
    if (HasFatalFailure()) return;
  }
  // Each reader closes its socket before it ends, and destroy waits for the readers: the
  // descriptors are gone when it returns. A reader's handle is signalled as its thread
  // finishes, a moment before the system has removed the thread, so that end is waited for.
  EXPECT_LE(kivtest::openDescriptorCount(), descriptors);
  EXPECT_TRUE(kivtest::waitThreadsEnded(threads, 3000))
      << kivtest::threadCount() << " threads, " << threads.size() << " before";
}

}  // namespace
