// Client sessions against a scripted server that sends exactly what each
// test asks for: the key exchange, duplicates, acknowledgements, resends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kivnet/channel_iv.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_seal.h"
#include "kivnet/library_log.h"
#include "kivnet/pack_cipher.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/received_seq_window.h"
#include "kivnet/session_receive.h"
#include "kivnet/thread_cipher_cache.h"
#include "scripted_server.h"
#include "session_test_support.h"

using namespace kiv::udpcomm;
using kivtest::ClientPacket;
using kivtest::Clock;
using kivtest::RecordingCallback;
using kivtest::msSince;

namespace {

constexpr uint64_t kSessionId = 0x1122334455667788ull;

// A session pointed at a scripted server, started on a thread of its own;
// on the system's clock, or on `clock`, which the test moves.
class Harness {
 public:
  explicit Harness(kivtest::VirtualClock* clock = nullptr) : clock_(clock) {
    session = std::make_shared<UdpClientSession>(
        server.publicKey(), "127.0.0.1", server.port(),
        clock != nullptr ? kivtest::testSessionConfig(*clock) : kivtest::testSessionConfig());
    ResendPacketSessionMgr::getInstance().Regist(session);
  }
  ~Harness() {
    if (starter.joinable()) starter.join();
    session->destroy();
    ResendPacketSessionMgr::getInstance().UnRegistConnect(session);
  }

  // Returns once the client's init packet has arrived.
  bool beginStart() {
    starter = std::thread([this] { started = session->start(&queue) ? 1 : 0; });
    ClientPacket init;
    return server.receiveCommand(cmdtype::kSessionInit, init, 2000);
  }
  bool finishStart() {
    starter.join();
    return started == 1;
  }
  // The answer comes `handshakeMs` later on the session's virtual clock.
  bool connect(uint64_t handshakeMs = 0) {
    if (!beginStart()) return false;
    if (handshakeMs > 0) clock_->advance(handshakeMs);
    initAnswer = server.answerInit(kSessionId, server.initSeqId(), server.clientPublicKey());
    return finishStart();
  }

  // The session's log lines from now on.
  void recordLog() {
    session->logger().setCallback([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex);
      logLines.push_back(line);
      logged_.notify_all();
    });
  }
  // Waits until `count` lines hold `text`: the session's own word that it
  // handled a packet the way that line tells.
  bool waitLogged(const std::string& text, int count = 1, long long ms = 2000) {
    std::unique_lock<std::mutex> lock(logMutex);
    return logged_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      int n = 0;
      for (const std::string& line : logLines) n += line.find(text) != std::string::npos ? 1 : 0;
      return n >= count;
    });
  }
  // Sends an answer to no call (acknowledged, changing nothing) and collects
  // what the client sends up to that packet's acknowledgement: the client
  // handles its datagrams in order, so whatever it sends on account of what
  // was sent before has arrived by then. `fenced` tells whether the fence's
  // acknowledgement came.
  std::vector<ClientPacket> packetsUpToFence(bool& fenced) {
    const uint32_t noCall = 1;
    std::string fence = server.sendSealed(
        cmdtype::kResponse, kSessionId, writePayloadFields(PayloadFields{noCall, 0, compressPayload("")}, false));
    uint32_t fenceSeqId = kiv::loadBe32(reinterpret_cast<const uint8_t*>(fence.data()));
    std::vector<ClientPacket> packets;
    fenced = false;
    auto start = Clock::now();
    ClientPacket p;
    // The bound only keeps a lost fence from hanging the test: a loaded machine under the
    // race checker can take seconds to answer.
    constexpr long long kBoundMs = 10000;
    while (!fenced && msSince(start) < kBoundMs && server.receive(p, kBoundMs - msSince(start))) {
      packets.push_back(p);
      if (p.header.cmdType != cmdtype::kAck) continue;
      kiv::PackReader reader(p.fields);
      for (const AckRange& r : readAckFields(reader)) fenced = fenced || (r.begin <= fenceSeqId && fenceSeqId <= r.end);
    }
    return packets;
  }
  // The ranges acknowledged up to the fence (packetsUpToFence).
  std::vector<AckRange> acksUpToFence(bool& fenced) {
    std::vector<AckRange> ranges;
    for (const ClientPacket& p : packetsUpToFence(fenced)) {
      if (p.header.cmdType != cmdtype::kAck) continue;
      kiv::PackReader reader(p.fields);
      for (const AckRange& r : readAckFields(reader)) ranges.push_back(r);
    }
    return ranges;
  }
  // The times on the session's clock at which it sent `seqId`, from its own
  // log lines: the first send by the store, the rest by resend passes.
  std::vector<uint64_t> sendTimes(uint32_t seqId) {
    std::vector<uint64_t> times;
    const std::string tail = ",seqId=" + std::to_string(seqId) + "\n";
    std::lock_guard<std::mutex> lock(logMutex);
    for (const std::string& line : logLines) {
      bool send = line.rfind("saveOutPacketArray,", 0) == 0 || line.rfind("reSendOutPacktes,", 0) == 0;
      size_t at = line.find("nowms=");
      if (send && at != std::string::npos && line.size() >= tail.size() &&
          line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
        times.push_back(std::stoull(line.substr(at + 6)));
    }
    return times;
  }

  // Acknowledges `seqId` (up to `last`) and returns once the session has handled the
  // acknowledgement.
  bool ackAndWait(uint32_t seqId, uint32_t last = 0) {
    std::string ack = server.ack(kSessionId, {AckRange{seqId, std::max(seqId, last)}});
    const uint32_t ackSeqId = kiv::loadBe32(reinterpret_cast<const uint8_t*>(ack.data()));
    // Logged under the session's lock as the handling begins: the snapshot,
    // which takes the lock, waits for its end.
    if (!waitLogged("processRpcAck, sessionId=" + std::to_string(kSessionId) + ",seqId=" + std::to_string(ackSeqId) + "\n"))
      return false;
    session->snapshot();
    return true;
  }
  // Moves the session's clock on `ms` in resend passes of 10 ms (what the
  // client sends meanwhile is dropped), then acknowledges `seqId`: a round
  // trip of `ms` on a path that loses nothing.
  bool acknowledgeAfter(uint32_t seqId, uint64_t ms) {
    ClientPacket p;
    for (uint64_t moved = 0; moved < ms; moved += 10) {
      while (server.receive(p, 0)) {
      }
      kivtest::runResendPasses(*session, *clock_, 10, 10);
    }
    return ackAndWait(seqId);
  }
  // The estimate now, with what it was before: the estimates so far.
  void traceEstimate() { estimates += (estimates.empty() ? "" : " ") + std::to_string(session->snapshot().rttEstimate); }
  // How long the session waited before it first sent `seqId` again, running
  // resend passes of 5 ms until it did (at most `ms`); 0 when it did not.
  uint64_t firstResendGap(uint32_t seqId, uint64_t ms = 60000) {
    kivtest::runResendPasses(*session, *clock_, ms, 5, [&] { return sendTimes(seqId).size() >= 2; });
    std::vector<uint64_t> sends = sendTimes(seqId);
    return sends.size() >= 2 ? sends[1] - sends[0] : 0;
  }

  // Moves the session's clock on in resend passes of 10 ms for `ms`, or until
  // the session ends or `stop` holds, while a check of a session-failed notice
  // (sent at `noticeAt`) runs: the server hears nothing until `lossMs` after
  // the notice, then acknowledges what reaches it, each acknowledgement
  // handled before the clock moves on. The probes it saw go to `probes`.
  void serveCheck(uint64_t noticeAt, uint64_t lossMs, uint64_t ms, const std::function<bool()>& stop,
                  std::set<uint32_t>& probes) {
    for (uint64_t moved = 0; moved < ms && session->snapshot().connected() && !stop(); moved += 10) {
      ClientPacket p;
      while (server.receive(p, 0)) {
        if (p.header.cmdType == cmdtype::kAck) continue;
        if (p.header.cmdType == cmdtype::kOneWay) probes.insert(p.header.seqId);
        if (clock_->now() - noticeAt < lossMs) continue;
        ASSERT_TRUE(ackAndWait(p.header.seqId));
      }
      kivtest::runResendPasses(*session, *clock_, 10, 10);
    }
  }

  // Collects the acknowledged ranges the client sends within `ms`.
  std::vector<AckRange> acksWithin(long long ms) {
    std::vector<AckRange> ranges;
    auto start = Clock::now();
    ClientPacket p;
    while (msSince(start) < ms && server.receive(p, ms - msSince(start))) {
      if (p.header.cmdType != cmdtype::kAck) continue;
      kiv::PackReader reader(p.fields);
      for (const AckRange& r : readAckFields(reader)) ranges.push_back(r);
    }
    return ranges;
  }

  kivtest::ScriptedServer server;
  std::shared_ptr<UdpClientSession> session;
  kiv::BlockingQueue<SessionNotify> queue;
  std::thread starter;
  std::atomic<int> started{-1};
  std::string initAnswer;
  std::mutex logMutex;
  std::vector<std::string> logLines;
  std::string estimates;  // traceEstimate

 private:
  kivtest::VirtualClock* clock_;
  std::condition_variable logged_;
};

bool names(const std::vector<AckRange>& ranges, uint32_t seqId) {
  for (const AckRange& r : ranges) {
    if (r.begin <= seqId && seqId <= r.end) return true;
  }
  return false;
}

std::string responseFields(uint32_t reqId, const std::string& reply) {
  return writePayloadFields(PayloadFields{reqId, 0, compressPayload(reply)}, false);
}

// Sends `payload` as the fragmented response to reqId, and sends again, as
// a server would, what the client has not acknowledged (a busy machine's
// loopback drops bursts that outrun the reader).
void sendFragmentedResponse(Harness& h, uint32_t reqId, const std::string& payload) {
  const size_t slice = 1300;
  const size_t count = (payload.size() + slice - 1) / slice;
  std::map<uint32_t, std::string> unacked;
  uint32_t first = 0;
  for (size_t i = 0; i < count; ++i) {
    bool last = i + 1 == count;
    uint32_t seqId = h.server.nextSeqId();
    if (i == 0) first = seqId;
    unacked[seqId] = h.server.sealedPacket(
        seqId, last ? cmdtype::kResponseLastFragment : cmdtype::kResponseFragment, kSessionId,
        writePayloadFields(PayloadFields{reqId, last ? first : 0, payload.substr(i * slice, slice)}, last));
  }
  for (int round = 0; round < 4 && !unacked.empty(); ++round) {
    size_t sent = 0;
    for (const auto& entry : unacked) {
      h.server.sendPacket(entry.second);
      if (++sent % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const AckRange& r : h.acksWithin(400)) {
      for (auto it = unacked.lower_bound(r.begin); it != unacked.end() && it->first <= r.end;) it = unacked.erase(it);
    }
  }
}

// A key-change answer to the init numbered `seqId`, with a valid proof.
void sendKeyChange(Harness& h, uint32_t seqId, const std::string& newKey) {
  UdpPacketHeader header;
  header.seqId = seqId;
  header.netType = 6;
  header.cmdType = cmdtype::kServerKeyChanged;
  header.sessionId = 0;
  kiv::AesCbcCipher cipher(h.server.sessionKey());
  std::string proof = sealKeyChangeProof(cipher, seqId, h.server.clientPublicKey());
  h.server.sendPacket(plainControlPacket(header, writeKeyChangedBody(KeyChangedBody{newKey, proof})));
}

// Whether an init other than (a resend of) `initSeqId` has arrived: a new
// init would have been sent while the key change was handled, before the
// session logged its verdict, and is queued at the server by then.
bool newInitSent(Harness& h, uint32_t initSeqId) {
  ClientPacket p;
  while (h.server.receiveCommand(cmdtype::kSessionInit, p, 1)) {
    if (p.header.seqId != initSeqId) return true;
  }
  return false;
}

class SessionScripted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kivtest::startWinsock(); }
};

TEST_F(SessionScripted, TheInitAnswerSetsTheRoundTripEstimateCappedAt600Ms) {
  struct Case {
    uint64_t handshakeMs;
    uint64_t rtt;
  };
  const Case cases[] = {{0, 0}, {50, 50}, {600, 600}, {900, 600}};
  for (const Case& c : cases) {
    kivtest::VirtualClock clock;
    Harness h(&clock);
    ASSERT_TRUE(h.connect(c.handshakeMs));
    EXPECT_EQ(h.session->snapshot().rttEstimate, c.rtt) << c.handshakeMs;
    EXPECT_EQ(h.session->snapshot().sessionId, kSessionId);
  }
}

TEST_F(SessionScripted, InitAnswersThatDoNotFitTheExchangeAreIgnored) {
  Harness h;
  h.recordLog();
  ASSERT_TRUE(h.beginStart());
  std::string echo = h.server.clientPublicKey();
  std::string otherEcho = echo;
  otherEcho[0] ^= 1;
  struct Case {
    const char* name;
    uint64_t headerSessionId;
    InitAnswerFields fields;
    const char* refusal;  // the line the session logs as it refuses the answer
    int refusals;         // how many such lines by then
  };
  const Case cases[] = {
      {"wrong key echo", kSessionId, {otherEcho, kSessionId, "", h.server.initSeqId(), 0}, "tmpclienteccpubkey not equal", 1},
      {"session ids differ", kSessionId, {echo, kSessionId + 1, "", h.server.initSeqId(), 0}, "sessionId not equal", 1},
      {"another init answered", kSessionId, {echo, kSessionId, "", h.server.initSeqId() + 7, 0}, "answers init seqId", 1},
      {"session id 0", 0, {echo, 0, "", h.server.initSeqId(), 0}, "sessionId not equal", 2},
  };
  for (const Case& c : cases) {
    h.server.sendSealed(cmdtype::kInitAnswer, c.headerSessionId, writeInitAnswerFields(c.fields));
    ASSERT_TRUE(h.waitLogged(c.refusal, c.refusals)) << c.name;
    EXPECT_FALSE(h.session->snapshot().connected()) << c.name;
  }
  h.server.answerInit(kSessionId, h.server.initSeqId(), echo);
  EXPECT_TRUE(h.finishStart());
}

TEST_F(SessionScripted, ARepeatedInitAnswerIsOnlyAcknowledgedAgain) {
  Harness h;
  ASSERT_TRUE(h.connect());
  h.acksWithin(100);
  h.server.sendPacket(h.initAnswer);
  uint32_t answerSeqId = kiv::loadBe32(reinterpret_cast<const uint8_t*>(h.initAnswer.data()));
  EXPECT_TRUE(names(h.acksWithin(300), answerSeqId));
  EXPECT_EQ(h.session->snapshot().sessionId, kSessionId);
}

TEST_F(SessionScripted, AnInitAnswerDoesNotReviveASessionThatEnded) {
  Harness h;
  ASSERT_TRUE(h.connect());
  h.recordLog();
  h.server.sendSealed(cmdtype::kSessionClose, kSessionId, std::string());
  SessionNotify notify;
  ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
  EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
  h.server.sendPacket(h.initAnswer);
  ASSERT_TRUE(h.waitLogged("drop packet after the session ended"));
  EXPECT_FALSE(h.session->snapshot().connected());
  auto call = std::make_shared<RecordingCallback>();
  EXPECT_EQ(h.session->asyncSendRpc("m", "p", 1000, call), 0u);
  EXPECT_EQ(call->reason(), "not connected");
}

TEST_F(SessionScripted, ADuplicatedResponseCompletesTheCallOnceAndIsAcknowledgedTwice) {
  Harness h;
  ASSERT_TRUE(h.connect());
  auto call = std::make_shared<RecordingCallback>();
  uint32_t reqId = h.session->asyncSendRpc("m", "question", 5000, call);
  ClientPacket request;
  ASSERT_TRUE(h.server.receiveCommand(cmdtype::kRequest, request, 2000));
  EXPECT_EQ(request.header.seqId, reqId);
  std::string response = h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(reqId, "answer"));
  h.server.sendPacket(response);
  uint32_t responseSeqId = kiv::loadBe32(reinterpret_cast<const uint8_t*>(response.data()));
  std::vector<AckRange> acks = h.acksWithin(400);
  int named = 0;
  for (const AckRange& r : acks) named += (r.begin == responseSeqId && r.end == responseSeqId) ? 1 : 0;
  EXPECT_EQ(named, 2);
  ASSERT_TRUE(call->waitDone(1000));
  EXPECT_EQ(call->reply(), "answer");
  EXPECT_EQ(call->completions(), 1);
  EXPECT_EQ(h.session->snapshot().counters.droppedDuplicate, 1u);
  // The answer also took the request out of the store.
  EXPECT_EQ(h.session->snapshot().storedPackets, 0u);
}

TEST_F(SessionScripted, AFragmentedResponseArrivingBackwardsCompletesOnce) {
  Harness h;
  ASSERT_TRUE(h.connect());
  auto call = std::make_shared<RecordingCallback>();
  uint32_t reqId = h.session->asyncSendRpc("m", "p", 5000, call);
  std::string reply = kivtest::randomBytes(3000, 5);
  std::string payload = compressPayload(reply);
  size_t third = payload.size() / 3 + 1;
  uint32_t s1 = h.server.nextSeqId(), s2 = h.server.nextSeqId(), s3 = h.server.nextSeqId();
  std::string p1 = h.server.sealedPacket(
      s1, cmdtype::kResponseFragment, kSessionId, writePayloadFields(PayloadFields{reqId, 0, payload.substr(0, third)}, false));
  std::string p2 = h.server.sealedPacket(
      s2, cmdtype::kResponseFragment, kSessionId,
      writePayloadFields(PayloadFields{reqId, 0, payload.substr(third, third)}, false));
  std::string p3 = h.server.sealedPacket(
      s3, cmdtype::kResponseLastFragment, kSessionId,
      writePayloadFields(PayloadFields{reqId, s1, payload.substr(2 * third)}, true));
  h.acksWithin(50);
  h.server.sendPacket(p3);
  h.server.sendPacket(p2);
  bool fenced = false;
  std::vector<AckRange> acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_TRUE(names(acks, s3) && names(acks, s2));
  EXPECT_EQ(call->completions(), 0);
  h.server.sendPacket(p1);
  h.server.sendPacket(p3);
  ASSERT_TRUE(call->waitDone(1000));
  // The repeated last fragment has been handled (and acknowledged again) by the fence.
  acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_TRUE(names(acks, s3));
  EXPECT_EQ(call->reply(), reply);
  EXPECT_EQ(call->completions(), 1);
  EXPECT_EQ(h.session->snapshot().reassemblyEntries, 0u);
}

TEST_F(SessionScripted, AcknowledgementsRemoveWhatTheyNameWithoutWalkingTheWholeRange) {
  Harness h;
  ASSERT_TRUE(h.connect());
  // A one-way call of four fragments and one of a single packet.
  uint32_t bulk = h.session->asyncSendRpc("m", kivtest::randomBytes(5000, 1), 30000, nullptr);
  uint32_t small = h.session->asyncSendRpc("m", "x", 30000, nullptr);
  ASSERT_EQ(h.session->snapshot().storedPackets, 5u);
  // Naming a request's reqId acknowledges every one of its fragments.
  h.server.ack(kSessionId, {AckRange{bulk, bulk}});
  bool fenced = false;
  h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_EQ(h.session->snapshot().storedPackets, 1u);

  uint32_t again = h.session->asyncSendRpc("m", kivtest::randomBytes(3000, 2), 30000, nullptr);
  ASSERT_EQ(h.session->snapshot().storedPackets, 4u);
  // A void range does not void the ranges after it, and a range over the
  // whole numbering costs no more than what is stored.
  auto start = Clock::now();
  h.server.ack(kSessionId, {AckRange{0xFFFFFFFFu, 0xFFFFFFFFu}, AckRange{1, 0xFFFFFFFEu}});
  h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_EQ(h.session->snapshot().storedPackets, 0u);
  EXPECT_LT(msSince(start), 1000);
  EXPECT_TRUE(h.session->snapshot().connected());
  (void)small;
  (void)again;
}

// Each resend of a packet doubles its wait, up to 500 ms or twice the measured retransmission
// time; after its sixteenth send it is given up.
TEST_F(SessionScripted, AnUnacknowledgedPacketIsResentOnTheBackOffScheduleThenGivenUp) {
  struct Case {
    uint64_t handshakeMs;
    uint64_t firstWaitMs;  // the retransmission time after the handshake alone
    uint64_t boundMs;
  } cases[] = {{0, 225, 500}, {100, 300, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handshakeMs);
    kivtest::VirtualClock clock;
    Harness h(&clock);
    ASSERT_TRUE(h.connect(c.handshakeMs));
    h.recordLog();
    uint32_t reqId = h.session->asyncSendRpc("m", "never acknowledged", 30000, nullptr);
    kivtest::runResendPasses(*h.session, clock, 10000, 5, [&] { return h.session->snapshot().storedPackets == 0; });
    std::vector<uint64_t> sends = h.sendTimes(reqId);
    ASSERT_EQ(sends.size(), 16u);
    uint64_t wait = c.firstWaitMs;
    for (size_t i = 1; i < sends.size(); ++i) {
      EXPECT_EQ(sends[i] - sends[i - 1], wait) << "gap " << i;
      wait = std::min(2 * wait, c.boundMs);
    }
    // Every one of them reached the server.
    int arrived = 0;
    ClientPacket p;
    while (arrived < 16 && h.server.receive(p, 2000)) arrived += p.header.seqId == reqId ? 1 : 0;
    EXPECT_EQ(arrived, 16);
    EXPECT_EQ(h.session->snapshot().storedPackets, 0u);
    // Connected for less than ten seconds: giving the packet up does not end the session.
    EXPECT_TRUE(h.session->snapshot().connected());
    EXPECT_EQ(h.queue.size(), 0);
  }
}

// A sample is the time from a request's only send to its acknowledgement: never to its
// answer, which holds the server's work. A server that acknowledges each request at once
// and answers 3 s later leaves the estimate at the path's, and a packet lost after that is
// resent within two of the handshake's round trips (or two shortest resend intervals).
TEST_F(SessionScripted, AnswersThatTakeTheServerAWhileLeaveTheResendTimeAtThePath) {
  constexpr uint64_t kHandshakeMs = 50;
  constexpr uint64_t kMinResendIntervalMs = 150;  // network type 3
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect(kHandshakeMs));
  h.recordLog();
  h.traceEstimate();
  for (int call = 0; call < 5; ++call) {
    auto answer = std::make_shared<RecordingCallback>();
    uint32_t reqId = h.session->asyncSendRpc("work", "x", 60000, answer);
    ClientPacket request;
    ASSERT_TRUE(h.server.receiveCommand(cmdtype::kRequest, request, 2000));
    ASSERT_TRUE(h.ackAndWait(reqId));
    clock.advance(3000);
    h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(reqId, "done"));
    ASSERT_TRUE(answer->waitDone(2000)) << "call " << call;
    h.traceEstimate();
  }
  RecordProperty("estimates", h.estimates);
  uint32_t lost = h.session->asyncSendRpc("lost", "x", 60000, nullptr);
  const uint64_t gap = h.firstResendGap(lost);
  EXPECT_NE(gap, 0u);
  EXPECT_LE(gap, 2 * std::max(kHandshakeMs, kMinResendIntervalMs)) << "estimates " << h.estimates;
}

// Every request's first send is lost; its resend is acknowledged and answered at once.
// Neither the acknowledgement of a packet sent again nor an answer is a sample, so the
// estimate stays the handshake's however often that happens (the waits back off in the
// meantime), and once a request gets through at its only send, a packet lost after it is
// resent as soon as after the handshake.
TEST_F(SessionScripted, FirstSendsLostDoNotRatchetTheEstimateUp) {
  constexpr uint64_t kHandshakeMs = 50;
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect(kHandshakeMs));
  h.recordLog();
  h.traceEstimate();
  uint32_t lost = h.session->asyncSendRpc("lost", "x", 60000, nullptr);
  const uint64_t afterHandshake = h.firstResendGap(lost);
  ASSERT_NE(afterHandshake, 0u);
  ASSERT_TRUE(h.ackAndWait(lost));
  for (int call = 0; call < 5; ++call) {
    auto answer = std::make_shared<RecordingCallback>();
    uint32_t reqId = h.session->asyncSendRpc("m", "x", 60000, answer);
    ASSERT_NE(h.firstResendGap(reqId), 0u) << "call " << call;
    ASSERT_TRUE(h.ackAndWait(reqId));
    h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(reqId, "done"));
    ASSERT_TRUE(answer->waitDone(2000)) << "call " << call;
    h.traceEstimate();
    EXPECT_EQ(h.session->snapshot().rttEstimate, kHandshakeMs) << "estimates " << h.estimates;
  }
  RecordProperty("estimates", h.estimates);
  uint32_t through = h.session->asyncSendRpc("m", "x", 60000, nullptr);
  ASSERT_TRUE(h.ackAndWait(through));
  lost = h.session->asyncSendRpc("lost", "x", 60000, nullptr);
  EXPECT_EQ(h.firstResendGap(lost), afterHandshake);
}

// A loss of 2.5 s, over and over, each ending as a resend gets through and is acknowledged a
// round trip later. The back-off of a loss ends with it: a packet's resends come at most the
// bound apart, so one goes out within the bound of the loss's end, or at its first wait where
// that is longer than the loss. The acknowledgement of a packet sent again is no sample and
// ends no raise: each loss's wait in vain doubles the first wait of the next packet, until one
// outlasts the loss.
TEST_F(SessionScripted, TheBackOffOfALossEndsWithIt) {
  constexpr uint64_t kLossMs = 2500;
  constexpr uint64_t kRttMs = 50;
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect(kRttMs));
  h.recordLog();
  std::vector<uint64_t> firstWaits;
  while (firstWaits.empty() || firstWaits.back() <= kLossMs) {
    SCOPED_TRACE(firstWaits.size());
    ASSERT_LT(firstWaits.size(), 10u) << "the first waits stopped growing";
    const uint32_t seqId = h.session->asyncSendRpc("lost", "x", 60000, nullptr);
    const uint64_t sentAt = clock.now();
    ClientPacket p;
    kivtest::runResendPasses(*h.session, clock, kLossMs, 5, [&] {
      while (h.server.receive(p, 0)) {
      }
      return false;
    });
    const size_t lostSends = h.sendTimes(seqId).size();
    kivtest::runResendPasses(*h.session, clock, 60000, 5, [&] { return h.sendTimes(seqId).size() > lostSends; });
    clock.advance(kRttMs);
    ASSERT_TRUE(h.ackAndWait(seqId));
    std::vector<uint64_t> sends = h.sendTimes(seqId);
    ASSERT_GE(sends.size(), 2u);
    firstWaits.push_back(sends[1] - sends[0]);
    for (size_t i = 2; i < sends.size(); ++i)
      EXPECT_LE(sends[i] - sends[i - 1], SessionTiming::kBackOffBoundMs) << "gap " << i;
    EXPECT_LE(sends.back() - sentAt, std::max(kLossMs + SessionTiming::kBackOffBoundMs, firstWaits.back()));
    EXPECT_TRUE(h.session->snapshot().connected());
    while (h.server.receive(p, 0)) {
    }
  }
  EXPECT_EQ(firstWaits, (std::vector<uint64_t>{225, 450, 900, 1800, 3600}));
}

// The first send of every request is lost, many requests in a row; each resend gets through and
// is acknowledged and answered a round trip later. No acknowledgement is a sample, so the first
// waits double from one request to the next, but never past a quarter of a packet's life: each
// request is still resent well within it, acknowledged soon after, and the session lives on.
TEST_F(SessionScripted, FirstSendsLostRequestAfterRequestLeaveEachRequestItsResend) {
  constexpr uint64_t kRttMs = 50;
  constexpr int kRequests = 12;
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect(kRttMs));
  h.recordLog();
  std::vector<uint64_t> firstWaits;
  std::string waits;
  for (int call = 0; call < kRequests; ++call) {
    SCOPED_TRACE(call);
    auto answer = std::make_shared<RecordingCallback>();
    const uint32_t reqId = h.session->asyncSendRpc("m", "x", 60000, answer);
    ASSERT_NE(reqId, 0u) << "the session ended; first waits so far: " << waits;
    const uint64_t gap = h.firstResendGap(reqId);
    ASSERT_NE(gap, 0u) << "given up without a resend; first waits so far: " << waits;
    firstWaits.push_back(gap);
    waits += std::to_string(gap) + " ";
    clock.advance(kRttMs);
    ASSERT_TRUE(h.ackAndWait(reqId));
    h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(reqId, "done"));
    ASSERT_TRUE(answer->waitDone(2000));
    EXPECT_EQ(answer->completions(), 1);
    EXPECT_EQ(h.sendTimes(reqId).size(), 2u);
    EXPECT_EQ(h.session->snapshot().storedPackets, 0u);
  }
  const uint64_t cap = SessionTiming::kMaxRetransmitMs;
  EXPECT_EQ(firstWaits, (std::vector<uint64_t>{225, 450, 900, 1800, 3600, 7200, cap, cap, cap, cap, cap, cap}));
  EXPECT_TRUE(h.session->snapshot().connected());
  EXPECT_EQ(h.queue.size(), 0);
}

// A 5 s outage raises the first waits of the packets sent during it to 3.6 s. A clean sample
// after it brings the retransmission time back, and a packet sent under the old raise and lost
// once then doubles only the time the sample brought back, not its own stale wait: the next
// single loss is resent within twice that time.
TEST_F(SessionScripted, APacketSentUnderAStaleRaiseDoublesOnlyTheCurrentTime) {
  constexpr uint64_t kRttMs = 50;
  constexpr uint64_t kOutageMs = 5000;
  // The retransmission time of a 50 ms path: one and a half shortest resend intervals.
  constexpr uint64_t kRetransmitMs = 225;
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect(kRttMs));
  h.recordLog();
  const uint64_t outageAt = clock.now();
  std::vector<uint32_t> lost;
  std::vector<uint64_t> firstWaits;
  while (firstWaits.size() < 4) {
    lost.push_back(h.session->asyncSendRpc("lost", "x", 60000, nullptr));
    firstWaits.push_back(h.firstResendGap(lost.back()));
  }
  ASSERT_EQ(firstWaits, (std::vector<uint64_t>{225, 450, 900, 1800}));
  ASSERT_LT(clock.now() - outageAt, kOutageMs);
  kivtest::runResendPasses(*h.session, clock, outageAt + kOutageMs - clock.now(), 5);
  // The outage ends: what it kept from the server is acknowledged, sent many times, so no sample.
  ASSERT_TRUE(h.ackAndWait(lost.front(), lost.back()));
  ASSERT_EQ(h.session->snapshot().storedPackets, 0u);

  // Two packets under the raise: the first acknowledged at its only send, the second lost once.
  const uint32_t clean = h.session->asyncSendRpc("clean", "x", 60000, nullptr);
  const uint32_t stale = h.session->asyncSendRpc("stale", "x", 60000, nullptr);
  clock.advance(kRttMs);
  ASSERT_TRUE(h.ackAndWait(clean));
  EXPECT_EQ(h.firstResendGap(stale), 3600u) << "sent under the raise";
  ASSERT_TRUE(h.ackAndWait(stale));

  const uint32_t next = h.session->asyncSendRpc("lost once", "x", 60000, nullptr);
  const uint64_t gap = h.firstResendGap(next);
  EXPECT_NE(gap, 0u);
  EXPECT_LE(gap, 2 * kRetransmitMs);
  EXPECT_TRUE(h.session->snapshot().connected());
}

// After a 50 ms handshake the path slows: the server acknowledges each request that long after
// it came, loses nothing and answers none (one-way requests). A request resent before its
// acknowledgement is no sample and ends nothing, but its wait in vain raises the first wait of
// the requests after it until one is acknowledged at its only send: the estimate follows the
// path up, and the requests go out once again.
TEST_F(SessionScripted, TheEstimateFollowsAPathThatSlowedAfterTheHandshake) {
  constexpr int kRequests = 30;
  constexpr size_t kLastSentOnce = 10;
  for (uint64_t pathMs : {300, 400, 600, 800, 1200, 1500}) {
    SCOPED_TRACE(pathMs);
    kivtest::VirtualClock clock;
    Harness h(&clock);
    ASSERT_TRUE(h.connect(50));
    h.recordLog();
    h.traceEstimate();
    std::vector<size_t> sends;
    for (int call = 0; call < kRequests; ++call) {
      uint32_t reqId = h.session->asyncSendRpc("slow", "x", 60000, nullptr);
      ASSERT_TRUE(h.acknowledgeAfter(reqId, pathMs)) << "call " << call;
      sends.push_back(h.sendTimes(reqId).size());
      h.traceEstimate();
    }
    std::string sendCounts;
    for (size_t n : sends) sendCounts += std::to_string(n) + " ";
    const uint64_t rtt = h.session->snapshot().rttEstimate;
    EXPECT_GE(rtt, pathMs * 80 / 100) << "estimates " << h.estimates;
    EXPECT_LE(rtt, pathMs) << "estimates " << h.estimates;
    for (size_t i = sends.size() - kLastSentOnce; i < sends.size(); ++i)
      EXPECT_EQ(sends[i], 1u) << "request " << i << "; sends of each: " << sendCounts;
  }
}

TEST_F(SessionScripted, SessionFailedNoticesCountOnlyWithTheServersKeyAndTheLiveSessionsId) {
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  h.recordLog();
  h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(std::string(32, 'x')));
  ASSERT_TRUE(h.waitLogged("giveup SessionFail ntf from server, invalid key"));
  h.server.sendPlain(cmdtype::kSessionFailed, kSessionId + 1, writeSessionFailedBody(h.server.publicKey()));
  ASSERT_TRUE(h.waitLogged("giveup processSessionFail"));
  // Neither started a check: the server hears nothing, however long the session waits.
  kivtest::runResendPasses(*h.session, clock, 10000, 100);
  ClientPacket p;
  EXPECT_FALSE(h.server.receiveCommand(cmdtype::kOneWay, p, 200));
  EXPECT_TRUE(h.session->snapshot().connected());
  EXPECT_EQ(h.session->snapshot().failNotices.checks, 0u);
  EXPECT_EQ(h.queue.size(), 0);
}

// The notice is unsealed, so it only starts a check: the session pings the server, which
// acknowledges under the session key while it has the session. Only a whole check without a
// sealed answer (several retransmission times of the path, never less than 3 s) ends the
// session, which the owner hears as a loss the check confirmed; a short loss changes nothing.
// New pings go out over the check, a quarter of it apart or as far as a packet's resends.
TEST_F(SessionScripted, ASessionFailedNoticeEndsTheSessionOnlyAfterAWholeCheckWithoutASealedAnswer) {
  constexpr uint64_t kNever = ~0ull;
  struct Case {
    const char* what;
    uint64_t handshakeMs;  // sets the round-trip estimate
    uint64_t lossMs;       // the server hears nothing until then; kNever: it no longer has the session
    uint64_t checkMs;
    size_t probes;
  } cases[] = {
      // 500 ms apart: the last comes as the loss ends.
      {"a 2.5 s loss, then the server answers", 0, 2500, 3000, 6},
      {"a server that no longer has the session", 0, kNever, 3000, 6},
      // Four times the estimate and four deviations (half the estimate, after the handshake alone).
      {"the same on a path of 600 ms", 600, kNever, 7200, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kivtest::VirtualClock clock;
    Harness h(&clock);
    ASSERT_TRUE(h.connect(c.handshakeMs));
    auto waiting = std::make_shared<RecordingCallback>();
    h.session->asyncSendRpc("hang", "x", 60000, waiting);
    h.recordLog();
    const uint64_t noticeAt = clock.now();
    h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(h.server.publicKey()));
    ASSERT_TRUE(h.waitLogged("checking sessionid"));
    std::set<uint32_t> probes;
    auto serve = [&](uint64_t ms, const std::function<bool()>& stop) {
      h.serveCheck(noticeAt, c.lossMs, ms, stop, probes);
    };
    serve(c.checkMs + 1000, [&] { return h.session->snapshot().failNotices.answered != 0; });
    const uint64_t checkEnd = clock.now() - noticeAt;
    FailNoticeStats stats = h.session->snapshot().failNotices;
    EXPECT_EQ(stats.checks, 1u);
    EXPECT_EQ(probes.size(), c.probes) << "probes spread over the check";
    if (c.lossMs != kNever) {
      EXPECT_EQ(stats.answered, 1u);
      EXPECT_LT(checkEnd, c.checkMs);
      // Long after the check, the session and its call are still there.
      serve(5000, [] { return false; });
      EXPECT_TRUE(h.session->snapshot().connected());
      EXPECT_EQ(h.session->snapshot().failNotices.lost, 0u);
      EXPECT_EQ(waiting->completions(), 0);
      EXPECT_EQ(h.queue.size(), 0);
      continue;
    }
    EXPECT_EQ(checkEnd, c.checkMs) << "ended exactly when the check ran out";
    EXPECT_EQ(stats.lost, 1u);
    SessionNotify notify;
    ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
    EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
    EXPECT_TRUE(notify.lostAfterCheck);
    ASSERT_TRUE(waiting->waitDone(2000));
    EXPECT_EQ(waiting->reason(), "session closed");
  }
}

// A forged notice 0.1 s into each of several 2.5 s losses of the client's packets; after each
// the server acknowledges whatever reaches it. The waits in vain of a loss raise the first
// waits of the packets after it until a sample comes, but the check sends new probes as far
// apart as a packet's resends, whatever the raise: one goes out as the loss ends, and its
// acknowledgement answers the check (and is a sample). Every loss is answered alike.
TEST_F(SessionScripted, EveryNoticeDuringALossIsAnsweredAsTheLossEnds) {
  constexpr uint64_t kLossMs = 2500;
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  h.recordLog();
  for (int loss = 0; loss < 4; ++loss) {
    SCOPED_TRACE(loss);
    const uint64_t lossAt = clock.now();
    clock.advance(100);
    h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(h.server.publicKey()));
    ASSERT_TRUE(h.waitLogged("checking sessionid", loss + 1));
    std::set<uint32_t> probes;
    h.serveCheck(lossAt, kLossMs, 5000, [&] { return h.session->snapshot().failNotices.answered == uint64_t(loss + 1); },
                 probes);
    EXPECT_EQ(h.session->snapshot().failNotices.lost, 0u);
    ASSERT_EQ(h.session->snapshot().failNotices.answered, uint64_t(loss + 1));
    EXPECT_LE(clock.now() - lossAt, kLossMs + SessionTiming::kBackOffBoundMs) << "answered late after the loss";
    // Everything stored reaches the server and is acknowledged before the next loss.
    h.serveCheck(lossAt, kLossMs, 60000, [&] { return h.session->snapshot().storedPackets == 0; }, probes);
    ASSERT_EQ(h.session->snapshot().storedPackets, 0u);
  }
}

// After a login over 50 ms the path's round trip grows to 1.5 s (acknowledgements come that
// late). The estimate follows it up, and the check of a session-failed notice grows with it:
// it lasts at least four
// retransmission times of the new estimate, so one forged notice during a 5 s loss ends
// nothing, while a server that no longer has the session is still found out at the check's end.
TEST_F(SessionScripted, TheCheckOfANoticeFollowsARoundTripThatGrewAfterLogin) {
  constexpr uint64_t kNever = ~0ull;
  constexpr uint64_t kGrownRttMs = 1500;
  struct Case {
    const char* what;
    uint64_t lossMs;
  } cases[] = {{"a 5 s loss, then the server answers", 5000}, {"a server that no longer has the session", kNever}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kivtest::VirtualClock clock;
    Harness h(&clock);
    ASSERT_TRUE(h.connect(50));
    ASSERT_EQ(h.session->snapshot().rttEstimate, 50u);
    h.recordLog();
    for (int call = 0; call < 30; ++call) {
      uint32_t reqId = h.session->asyncSendRpc("slow", "x", 60000, nullptr);
      ASSERT_TRUE(h.acknowledgeAfter(reqId, kGrownRttMs)) << "call " << call;
    }
    const uint64_t rtt = h.session->snapshot().rttEstimate;
    EXPECT_GE(rtt, kGrownRttMs * 95 / 100) << "the estimate did not follow the round trip up";
    EXPECT_LE(rtt, kGrownRttMs);
    // One and a half round trips, as a connected session first resends.
    const uint64_t retransmit = rtt * 3 / 2;

    const uint64_t noticeAt = clock.now();
    h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(h.server.publicKey()));
    ASSERT_TRUE(h.waitLogged("checking sessionid"));
    std::set<uint32_t> probes;
    h.serveCheck(noticeAt, c.lossMs, 20 * retransmit, [&] { return h.session->snapshot().failNotices.answered != 0; },
                 probes);
    const uint64_t checkEnd = clock.now() - noticeAt;
    FailNoticeStats stats = h.session->snapshot().failNotices;
    EXPECT_EQ(stats.checks, 1u);
    if (c.lossMs != kNever) {
      EXPECT_EQ(stats.answered, 1u);
      EXPECT_EQ(stats.lost, 0u);
      EXPECT_GT(checkEnd, c.lossMs);
      EXPECT_TRUE(h.session->snapshot().connected());
      EXPECT_EQ(h.queue.size(), 0);
      continue;
    }
    EXPECT_GE(checkEnd, 4 * retransmit) << "the check is shorter than four retransmission times";
    EXPECT_EQ(stats.lost, 1u);
    SessionNotify notify;
    ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
    EXPECT_TRUE(notify.lostAfterCheck);
  }
}

TEST_F(SessionScripted, TwoAddressChangeNoticesInOneSecondGetOneAnswer) {
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  h.recordLog();
  // Each round's notices come within one second of the session's clock; the
  // clock then moves on a second, once the answers are acknowledged (a resend
  // pass at the new time would send an answer again).
  const int noticesPerSecond[] = {2, 1, 3};
  for (int notices : noticesPerSecond) {
    for (int i = 0; i < notices; ++i) h.server.sendPlain(cmdtype::kAddressChange, kSessionId, std::string());
    int answers = 0;
    bool fenced = false;
    for (const ClientPacket& p : h.packetsUpToFence(fenced)) {
      if (p.header.cmdType != cmdtype::kAddressChange) continue;
      ++answers;
      kiv::PackReader reader(p.fields);
      SessionRefFields fields = readSessionRefFields(reader);
      EXPECT_EQ(fields.sessionId, kSessionId);
      EXPECT_EQ(fields.serverKey, h.server.publicKey());
      ASSERT_TRUE(h.ackAndWait(p.header.seqId));
    }
    ASSERT_TRUE(fenced) << notices;
    EXPECT_EQ(answers, 1) << notices;
    clock.advance(1000);
  }
}

TEST_F(SessionScripted, CloseSessionSendsOneCloseAndNoNoticeFollows) {
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  h.session->closeSession();
  EXPECT_FALSE(h.session->snapshot().connected());
  ClientPacket close;
  ASSERT_TRUE(h.server.receiveCommand(cmdtype::kSessionClose, close, 2000));
  // Nothing is kept to be sent again, however long the resend passes go on.
  EXPECT_EQ(h.session->snapshot().storedPackets, 0u);
  kivtest::runResendPasses(*h.session, clock, 30000, 100);
  h.recordLog();
  h.server.sendSealed(cmdtype::kSessionClose, kSessionId, std::string());
  ASSERT_TRUE(h.waitLogged("drop packet after the session ended"));
  // Whatever the passes sent left before the reader handled the server's close.
  int closes = 0;
  ClientPacket p;
  while (h.server.receive(p, 0)) closes += p.header.cmdType == cmdtype::kSessionClose ? 1 : 0;
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(h.queue.size(), 0);
}

TEST_F(SessionScripted, APacketFarAheadOfTheWindowIsRefusedAndTheSessionGoesOn) {
  Harness h;
  ASSERT_TRUE(h.connect());
  h.recordLog();
  auto notification = [](const std::string& method) {
    std::string body;
    kiv::PackWriter w(body);
    w.writeString(method);
    w.writeString("p");
    return writePayloadFields(PayloadFields{0, 0, compressPayload(body)}, false);
  };
  // The window starts at the first packet after the start.
  h.server.sendSealed(cmdtype::kOneWay, kSessionId, notification("first"));
  SessionNotify first;
  ASSERT_TRUE(kivtest::popNotify(h.queue, first, 1000));
  // Numbered 2^30 ahead, then a burst of three more: refused, logged once,
  // not acknowledged.
  std::vector<uint32_t> farOnes;
  for (uint32_t i = 0; i < 4; ++i) {
    farOnes.push_back(h.server.nextSeqId() + (1u << 30) + i);
    h.server.sendPacket(h.server.sealedPacket(farOnes.back(), cmdtype::kOneWay, kSessionId, notification("far")));
  }
  bool fenced = false;
  std::vector<AckRange> acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  for (uint32_t far : farOnes) EXPECT_FALSE(names(acks, far)) << far;
  EXPECT_EQ(h.session->snapshot().counters.droppedFarAhead, 4u);
  int farLines = 0;
  {
    std::lock_guard<std::mutex> lock(h.logMutex);
    for (const std::string& line : h.logLines) farLines += line.find("too far ahead") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(farLines, 1);
  // The server's own numbering goes on and is handled.
  for (const char* method : {"next", "after"}) {
    std::string sent = h.server.sendSealed(cmdtype::kOneWay, kSessionId, notification(method));
    uint32_t seqId = kiv::loadBe32(reinterpret_cast<const uint8_t*>(sent.data()));
    EXPECT_TRUE(names(h.acksWithin(300), seqId)) << method;
    SessionNotify notify;
    ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 1000)) << method;
    EXPECT_EQ(notify.method, method);
  }
  EXPECT_EQ(h.session->snapshot().counters.droppedDuplicate, 0u);
  EXPECT_TRUE(h.session->snapshot().connected());
}

TEST_F(SessionScripted, TheClientsOwnSealedPacketsSentBackChangeNothing) {
  Harness h;
  ASSERT_TRUE(h.connect());
  // Numbered from the system's random source, far above where a server's numbering runs.
  EXPECT_GE(h.server.initSeqId(), 0x80000000u);
  auto call = std::make_shared<RecordingCallback>();
  ASSERT_NE(h.session->asyncSendRpc("m", "p", 5000, call), 0u);
  ClientPacket request;
  ASSERT_TRUE(h.server.receiveCommand(cmdtype::kRequest, request, 2000));
  // Every kind the client acts on, the client's own kinds, and one it does not
  // know: the same sealed bytes with another command byte.
  const uint8_t kinds[] = {cmdtype::kSessionClose,  cmdtype::kFinalResponse, cmdtype::kFinalResponseLastFragment,
                           cmdtype::kFinalResponseFragment, cmdtype::kInitAnswer, cmdtype::kResponse,
                           cmdtype::kFailure,       cmdtype::kOneWay,        cmdtype::kAck,
                           cmdtype::kRequest,       42};
  for (uint8_t kind : kinds)
    h.server.sendPacket(h.server.sealedPacket(request.header.seqId, kind, kSessionId, request.fields));
  // Key-change answers travel unsealed and carry the client's number: one that
  // does not answer the init in flight is handled unanswered.
  h.server.sendPacket(h.server.sealedPacket(request.header.seqId, cmdtype::kServerKeyChanged, kSessionId,
                                            request.fields));
  bool fenced = false;
  std::vector<ClientPacket> sent = h.packetsUpToFence(fenced);
  ASSERT_TRUE(fenced);
  for (const ClientPacket& p : sent) {
    EXPECT_NE(p.header.cmdType, cmdtype::kSessionInit) << "a new key exchange";
    if (p.header.cmdType != cmdtype::kAck) continue;
    kiv::PackReader reader(p.fields);
    EXPECT_FALSE(names(readAckFields(reader), request.header.seqId)) << "its own packet answered";
  }
  const SessionSnapshot state = h.session->snapshot();
  EXPECT_TRUE(state.connected());
  EXPECT_EQ(state.counters.droppedOwnNumber + state.counters.droppedUnhandled, sizeof kinds);
  EXPECT_EQ(state.counters.sealedIn, 2u) << "the init answer and the fence";
  SessionNotify notify;
  EXPECT_FALSE(kivtest::popNotify(h.queue, notify, 100)) << "notice kind " << notify.kind;
  // The call still waits for the server's own answer, which ends it.
  EXPECT_EQ(call->completions(), 0);
  h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(request.header.seqId, "answer"));
  ASSERT_TRUE(call->waitDone(2000));
  EXPECT_EQ(call->reply(), "answer");
}

// The same sealed bytes under another command byte (the seal leaves it out).
std::string relabelled(std::string packet, uint8_t cmd) {
  packet[6] = char(cmd);
  return packet;
}

uint32_t seqIdOf(const std::string& packet) { return kiv::loadBe32(reinterpret_cast<const uint8_t*>(packet.data())); }

const uint8_t kEndingKinds[] = {cmdtype::kSessionClose, cmdtype::kFinalResponse, cmdtype::kFinalResponseFragment,
                                cmdtype::kFinalResponseLastFragment};

TEST_F(SessionScripted, TheServersSealedPacketsSentBackAsACloseOrAFinalAnswerChangeNothing) {
  Harness h;
  ASSERT_TRUE(h.connect());
  auto call = std::make_shared<RecordingCallback>();
  const uint32_t reqId = h.session->asyncSendRpc("m", "p", 10000, call);
  ClientPacket request;
  ASSERT_TRUE(h.server.receiveCommand(cmdtype::kRequest, request, 2000));
  // What the server sealed for this session: the init answer, an answer to no call, an
  // acknowledgement of the request, a notification.
  const std::string answer = h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(1, "x"));
  const std::string ack = h.server.ack(kSessionId, {AckRange{reqId, reqId}});
  std::string note;
  {
    kiv::PackWriter w(note);
    w.writeString("n");
    w.writeString("p");
  }
  const std::string notification =
      h.server.sendSealed(cmdtype::kOneWay, kSessionId, writePayloadFields(PayloadFields{0, 0, compressPayload(note)}, false));
  SessionNotify notify;
  ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
  ASSERT_EQ(notify.kind, SessionNotify::kServerNotification);
  // Each sent back after its original with every command byte that ends a session.
  int copies = 0;
  for (const std::string* original : std::vector<const std::string*>{&h.initAnswer, &answer, &ack, &notification}) {
    for (uint8_t kind : kEndingKinds) {
      h.server.sendPacket(relabelled(*original, kind));
      ++copies;
    }
  }
  // Copies that come before their originals: only their layout gives them away.
  std::vector<std::string> ahead;
  for (uint8_t cmd : {cmdtype::kAck, cmdtype::kOneWay}) {
    const uint32_t seqId = h.server.nextSeqId();
    ahead.push_back(cmd == cmdtype::kAck
                        ? h.server.sealedPacket(seqId, cmd, kSessionId, writeAckFields({AckRange{reqId, reqId}}))
                        : h.server.sealedPacket(seqId, cmd, kSessionId,
                                                writePayloadFields(PayloadFields{0, 0, compressPayload(note)}, false)));
    for (uint8_t kind : kEndingKinds) {
      h.server.sendPacket(relabelled(ahead.back(), kind));
      ++copies;
    }
  }
  bool fenced = false;
  std::vector<AckRange> acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  for (const std::string& packet : ahead) EXPECT_FALSE(names(acks, seqIdOf(packet))) << "a copy answered";
  SessionSnapshot state = h.session->snapshot();
  EXPECT_TRUE(state.connected());
  EXPECT_EQ(state.counters.droppedWrongShape + state.counters.droppedDuplicate, uint64_t(copies));
  EXPECT_FALSE(kivtest::popNotify(h.queue, notify, 100)) << "notice kind " << notify.kind;
  // The originals of the early copies still count, and the call waits for its own answer.
  for (const std::string& packet : ahead) h.server.sendPacket(packet);
  acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_TRUE(names(acks, seqIdOf(ahead.back())));
  ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
  EXPECT_EQ(notify.method, "n");
  EXPECT_EQ(call->completions(), 0);
  h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(reqId, "answer"));
  ASSERT_TRUE(call->waitDone(2000));
  EXPECT_EQ(call->reply(), "answer");
  EXPECT_TRUE(h.session->snapshot().connected());
}

// The received window holds every number the server sealed under the session key, the init
// answer's and any from before it, and counts anything below its floor as handled: a close
// numbered there, laid out as a close, ends nothing.
TEST_F(SessionScripted, ACloseTheWindowHasSeenOrLeftBehindChangesNothing) {
  const std::string close = writeSessionRefFields(SessionRefFields{kSessionId, std::string(32, 'k')});
  struct Case {
    const char* name;
    bool beforeTheAnswer;  // the close is first sent before the init answer, then again after it
    int64_t offset;        // else numbered this far from the init answer
  };
  const Case cases[] = {{"the init answer's own number", false, 0},
                        {"sent before the init answer", true, 0},
                        {"below the window's floor", false, -int64_t(ReceivedSeqWindow::kDefaultSpan) - 5},
                        {"far below it", false, -int64_t(1u << 30)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    std::string packet;
    if (c.beforeTheAnswer) {
      ASSERT_TRUE(h.beginStart());
      packet = h.server.sendSealed(cmdtype::kSessionClose, kSessionId, close);
      h.initAnswer = h.server.answerInit(kSessionId, h.server.initSeqId(), h.server.clientPublicKey());
      ASSERT_TRUE(h.finishStart());
    } else {
      ASSERT_TRUE(h.connect());
      packet = h.server.sealedPacket(uint32_t(int64_t(seqIdOf(h.initAnswer)) + c.offset), cmdtype::kSessionClose,
                                     kSessionId, close);
    }
    h.server.sendPacket(packet);
    bool fenced = false;
    h.acksUpToFence(fenced);
    ASSERT_TRUE(fenced);
    EXPECT_TRUE(h.session->snapshot().connected());
    EXPECT_EQ(h.session->snapshot().counters.droppedDuplicate, 1u);
    SessionNotify notify;
    EXPECT_FALSE(kivtest::popNotify(h.queue, notify, 50));
    // The server's own close, numbered next, ends it.
    h.server.sendSealed(cmdtype::kSessionClose, kSessionId, close);
    ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
    EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
  }
}

// Forged input of every kind that is dropped, 200 of each within one second of the session's
// clock: at most ten lines about it, and the next line after the second says how many were
// left out.
TEST_F(SessionScripted, DroppedInputIsLoggedThroughOneLimiter) {
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  h.acksWithin(50);
  h.recordLog();
  kiv::AesCbcCipher otherKey(std::string(32, 'w'));
  const std::string serverKey = h.server.publicKey();
  const std::string newKey(32, 'n');
  const std::function<void(uint32_t)> forgeries[] = {
      // session-failed notices with a wrong key, and with the key but another session's id
      [&](uint32_t) { h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(newKey)); },
      [&](uint32_t) { h.server.sendPlain(cmdtype::kSessionFailed, kSessionId + 1, writeSessionFailedBody(serverKey)); },
      // sealed packets under another key
      [&](uint32_t i) {
        UdpPacketHeader header;
        header.seqId = h.server.nextSeqId() + i;
        header.cmdType = cmdtype::kResponse;
        header.sessionId = kSessionId;
        h.server.sendPacket(sealedControlPacket(otherKey, header, responseFields(1, "")));
      },
      // address changes of another session, and key changes while connected
      [&](uint32_t) { h.server.sendPlain(cmdtype::kAddressChange, kSessionId + 1, std::string()); },
      [&](uint32_t i) { sendKeyChange(h, h.server.initSeqId() + i, newKey); },
  };
  const int kEach = 200;
  for (const auto& forge : forgeries) {
    for (int i = 0; i < kEach; ++i) {
      forge(uint32_t(i));
      // Loopback drops bursts that outrun the reader: each burst is read before the next.
      if (i % 16 == 15) {
        bool fenced = false;
        h.acksUpToFence(fenced);
        ASSERT_TRUE(fenced) << i;
      }
    }
  }
  bool fenced = false;
  h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  auto countLines = [&h](std::initializer_list<const char*> texts) {
    std::lock_guard<std::mutex> lock(h.logMutex);
    int n = 0;
    for (const std::string& line : h.logLines) {
      for (const char* text : texts) {
        if (line.find(text) != std::string::npos) {
          ++n;
          break;
        }
      }
    }
    return n;
  };
  const std::initializer_list<const char*> dropTexts = {"giveup", "decode invalid", "left out"};
  EXPECT_LE(countLines(dropTexts), int(SessionLog::kDropLinesPerSecond));
  EXPECT_EQ(countLines({"left out"}), 0);
  // A second later the next one is logged, after the count of those left out.
  clock.advance(1000);
  h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(newKey));
  ASSERT_TRUE(h.waitLogged("lines about dropped packets left out"));
  EXPECT_EQ(countLines({"left out"}), 1);
  {
    std::lock_guard<std::mutex> lock(h.logMutex);
    for (const std::string& line : h.logLines) {
      if (line.find("left out") != std::string::npos) {
        EXPECT_GE(std::stoull(line), uint64_t(kEach)) << line;
      }
    }
  }
  EXPECT_TRUE(h.session->snapshot().connected());
}

// Packets from another address whose seal does not open spend none of the answers that
// address may get.
TEST_F(SessionScripted, OnlyOpenedSealsSpendTheAnswersForAnotherAddress) {
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  kiv::AesCbcCipher otherKey(std::string(32, 'w'));
  const uint32_t budget = SessionReceive::kForeignAnswersPerSecond;
  for (uint32_t i = 0; i < budget * 3; ++i) {
    UdpPacketHeader header;
    header.seqId = h.server.nextSeqId();
    header.cmdType = cmdtype::kResponse;
    header.sessionId = kSessionId;
    ASSERT_TRUE(h.server.sendPacketFrom(sealedControlPacket(otherKey, header, responseFields(1, "")), "127.0.0.2"));
  }
  std::vector<uint32_t> sealed;
  for (uint32_t i = 0; i < budget; ++i) {
    sealed.push_back(h.server.nextSeqId());
    ASSERT_TRUE(h.server.sendPacketFrom(
        h.server.sealedPacket(sealed.back(), cmdtype::kResponse, kSessionId, responseFields(1, "")), "127.0.0.2"));
  }
  bool fenced = false;
  std::vector<AckRange> acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  for (uint32_t seqId : sealed) EXPECT_TRUE(names(acks, seqId)) << seqId;
  const SessionCounters counters = h.session->snapshot().counters;
  EXPECT_EQ(counters.droppedWrongKey, 3 * budget);
  EXPECT_EQ(counters.foreignSourceSeen, budget);
  EXPECT_EQ(counters.droppedForeignBudget, 0u);
}

TEST_F(SessionScripted, CommandTypesTheClientDoesNotActOnGetNoAnswer) {
  Harness h;
  ASSERT_TRUE(h.connect());
  std::vector<uint32_t> unanswered;
  for (uint8_t kind : {cmdtype::kSessionInit, cmdtype::kRequest, cmdtype::kRequestLastFragment, uint8_t(15),
                       uint8_t(20), uint8_t(30), uint8_t(255)}) {
    std::string sent = h.server.sendSealed(kind, kSessionId, std::string());
    unanswered.push_back(kiv::loadBe32(reinterpret_cast<const uint8_t*>(sent.data())));
  }
  bool fenced = false;
  std::vector<AckRange> acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  for (uint32_t seqId : unanswered) EXPECT_FALSE(names(acks, seqId)) << seqId;
  EXPECT_EQ(h.session->snapshot().counters.droppedUnhandled, unanswered.size());
  EXPECT_TRUE(h.session->snapshot().connected());
}

TEST_F(SessionScripted, OnlyAFinalAnswerToAPendingCallEndsTheSession) {
  Harness h;
  ASSERT_TRUE(h.connect());
  const uint32_t noCall = 7;
  h.server.sendSealed(cmdtype::kFinalResponse, kSessionId, responseFields(noCall, "x"));
  // The same in two fragments.
  const std::string payload = compressPayload("y");
  const uint32_t first = h.server.nextSeqId();
  h.server.sendPacket(h.server.sealedPacket(first, cmdtype::kFinalResponseFragment, kSessionId,
                                            writePayloadFields(PayloadFields{noCall, 0, payload.substr(0, 1)}, false)));
  h.server.sendPacket(h.server.sealedPacket(h.server.nextSeqId(), cmdtype::kFinalResponseLastFragment, kSessionId,
                                            writePayloadFields(PayloadFields{noCall, first, payload.substr(1)}, true)));
  bool fenced = false;
  h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_TRUE(h.session->snapshot().connected());
  auto call = std::make_shared<RecordingCallback>();
  uint32_t reqId = h.session->asyncSendRpc("m", "p", 5000, call);
  h.server.sendSealed(cmdtype::kFinalResponse, kSessionId, responseFields(reqId, "last"));
  ASSERT_TRUE(call->waitDone(2000));
  SessionNotify notify;
  ASSERT_TRUE(kivtest::popNotify(h.queue, notify, 2000));
  EXPECT_EQ(notify.kind, SessionNotify::kSessionClosed);
  EXPECT_FALSE(h.session->snapshot().connected());
}

TEST_F(SessionScripted, PacketsFromAnotherAddressGetAFewAnswersASecond) {
  kivtest::VirtualClock clock;
  Harness h(&clock);
  ASSERT_TRUE(h.connect());
  const uint32_t budget = SessionReceive::kForeignAnswersPerSecond;
  std::vector<uint32_t> sent;
  for (uint32_t i = 0; i < budget * 3; ++i) {
    uint32_t seqId = h.server.nextSeqId();
    ASSERT_TRUE(h.server.sendPacketFrom(h.server.sealedPacket(seqId, cmdtype::kResponse, kSessionId,
                                                              responseFields(1, "")),
                                        "127.0.0.2"));
    sent.push_back(seqId);
  }
  bool fenced = false;
  std::vector<AckRange> acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  uint32_t answered = 0;
  for (uint32_t seqId : sent) answered += names(acks, seqId) ? 1 : 0;
  EXPECT_EQ(answered, budget);
  SessionCounters counters = h.session->snapshot().counters;
  EXPECT_EQ(counters.foreignSourceSeen, budget);
  EXPECT_EQ(counters.droppedForeignBudget, 2 * budget);
  // A second later there are answers again; the server's own address never runs out.
  clock.advance(1000);
  uint32_t again = h.server.nextSeqId();
  ASSERT_TRUE(h.server.sendPacketFrom(
      h.server.sealedPacket(again, cmdtype::kResponse, kSessionId, responseFields(1, "")), "127.0.0.2"));
  acks = h.acksUpToFence(fenced);
  ASSERT_TRUE(fenced);
  EXPECT_TRUE(names(acks, again));
  EXPECT_TRUE(h.session->snapshot().connected());
}

TEST_F(SessionScripted, KeyChangeAnswersCountOnlyForTheInitInFlight) {
  std::string newKey(32, 'n');
  {
    Harness h;
    h.recordLog();
    ASSERT_TRUE(h.beginStart());
    uint32_t initSeqId = h.server.initSeqId();
    sendKeyChange(h, initSeqId + 1, newKey);
    ASSERT_TRUE(h.waitLogged("answers init seqId")) << "wrong seqId";
    EXPECT_FALSE(newInitSent(h, initSeqId));
    EXPECT_NE(h.session->snapshot().serverKey, newKey);
    h.server.answerInit(kSessionId, initSeqId, h.server.clientPublicKey());
    EXPECT_TRUE(h.finishStart());
  }
  {
    Harness h;
    h.recordLog();
    ASSERT_TRUE(h.connect());
    uint32_t initSeqId = h.server.initSeqId();
    h.session->closeSession();
    sendKeyChange(h, initSeqId, newKey);
    ASSERT_TRUE(h.waitLogged("no key exchange in progress")) << "after close";
    EXPECT_FALSE(newInitSent(h, initSeqId));
    EXPECT_NE(h.session->snapshot().serverKey, newKey);
  }
}

TEST_F(SessionScripted, AnswersAreDecompressedUpToTheirCap) {
  Harness h;
  ASSERT_TRUE(h.connect());
  h.recordLog();
  struct Case {
    size_t size;
    bool answered;
    int timeoutMs;
  };
  // All zeros: a few tens of kilobytes on the wire, fragmented. The answer read gets a time-out
  // that only ends a lost call (a loaded machine takes seconds to carry and open it); the one
  // refused ends at its time-out.
  const Case cases[] = {{17u << 20, false, 3000}, {15u << 20, true, 60000}};
  for (const Case& c : cases) {
    auto call = std::make_shared<RecordingCallback>();
    uint32_t reqId = h.session->asyncSendRpc("m", "p", c.timeoutMs, call);
    // Acknowledged as a server does: a request sent until it is given up would end the
    // session, up for seconds by then, however long its answer takes to arrive.
    ClientPacket request;
    ASSERT_TRUE(h.server.receiveCommand(cmdtype::kRequest, request, 2000));
    ASSERT_TRUE(h.ackAndWait(reqId));
    sendFragmentedResponse(h, reqId, compressPayload(std::string(c.size, '\0')));
    ASSERT_TRUE(call->waitDone(c.timeoutMs + 3000)) << c.size;
    if (c.answered) {
      EXPECT_EQ(call->responses(), 1) << c.size;
      EXPECT_EQ(call->reply().size(), c.size);
    } else {
      // Refused like a malformed answer: the call fails when its time is up.
      EXPECT_EQ(call->failures(), 1) << c.size;
      EXPECT_EQ(call->reason(), "call timeout");
      EXPECT_GE(h.session->snapshot().counters.droppedMalformed, 1u);
    }
    EXPECT_TRUE(h.session->snapshot().connected()) << c.size;
  }
}

// Holds a thread alive until released, after it used the session from there.
class ParkedThread {
 public:
  template <typename F>
  explicit ParkedThread(F work) {
    thread_ = std::thread([this, work] {
      work();
      std::unique_lock<std::mutex> lock(mutex_);
      worked_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return worked_; });
  }
  ~ParkedThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool worked_ = false;
  bool released_ = false;
  std::thread thread_;
};

TEST_F(SessionScripted, AnEndedSessionLeavesItsKeyInNoThreadsCipherCache) {
  enum End { kClientClose, kServerClose, kTimeout, kDestroy };
  const char* const endNames[] = {"client close", "server close", "session failed", "destroy"};
  for (End end : {kClientClose, kServerClose, kTimeout, kDestroy}) {
    kivtest::VirtualClock clock;
    Harness h(&clock);
    ASSERT_TRUE(h.connect()) << endNames[end];
    const std::string key = h.server.sessionKey();
    ASSERT_EQ(key.size(), 32u);
    // The key exchange's secret was used once and kept nowhere.
    EXPECT_EQ(kiv::cachedKeyCount(h.server.initSecret()), 0u) << endNames[end];
    // Two callers' threads seal with the key; the reader opens the answers.
    auto call = [&h] {
      auto done = std::make_shared<RecordingCallback>();
      h.session->asyncSendRpc("m", "p", 5000, done);
    };
    ParkedThread first(call), second(call);
    // Every request that arrives is answered (resends too) until both calls are done.
    auto start = Clock::now();
    while (h.session->snapshot().pendingCalls != 0 && msSince(start) < 5000) {
      ClientPacket request;
      if (h.server.receiveCommand(cmdtype::kRequest, request, 200))
        h.server.sendSealed(cmdtype::kResponse, kSessionId, responseFields(request.header.seqId, "answer"));
    }
    ASSERT_EQ(h.session->snapshot().pendingCalls, 0u) << endNames[end];
    // Callers, the reader and the server's test thread.
    EXPECT_GE(kiv::cachedKeyCount(key), 3u) << endNames[end];
    h.recordLog();
    switch (end) {
      case kClientClose: h.session->closeSession(); break;
      case kServerClose: h.server.sendSealed(cmdtype::kSessionClose, kSessionId, std::string()); break;
      case kTimeout:
        // The server answers nothing: the check the notice starts runs out.
        h.server.sendPlain(cmdtype::kSessionFailed, kSessionId, writeSessionFailedBody(h.server.publicKey()));
        ASSERT_TRUE(h.waitLogged("checking sessionid"));
        kivtest::runResendPasses(*h.session, clock, 3000, 10);
        break;
      case kDestroy: h.session->destroy(); break;
    }
    ASSERT_TRUE(h.waitLogged("its keys are wiped")) << endNames[end];
    EXPECT_FALSE(h.session->snapshot().connected()) << endNames[end];
    // The caller threads are still alive, and hold nothing of it.
    EXPECT_EQ(kiv::cachedKeyCount(key), 0u) << endNames[end];
    // Nothing sealed under it leaves any more.
    EXPECT_EQ(h.session->asyncSendRpc("m", "p", 1000, nullptr), 0u);
  }
}

TEST(CipherCache, OneShotKeysNeverEnterIt) {
  const std::string fileKey = kivtest::randomBytes(32, 77);
  std::string sealed = kiv::packEncrypt(fileKey, "cache contents", "2468135702468135");
  EXPECT_EQ(kiv::decryptUnpack(fileKey, sealed, "2468135702468135"), "cache contents");
  std::string sealedBlock;
  kiv::udpcomm::encryptInitBlock(sealedBlock, "block", fileKey, "1234");
  EXPECT_EQ(kiv::aesCbcDecrypt(fileKey, kiv::aesCbcEncrypt(fileKey, "x", ""), "").substr(0, 1), "x");
  EXPECT_EQ(kiv::cachedKeyCount(fileKey), 0u);
}

TEST_F(SessionScripted, FailureCallbacksMayWaitForAThreadThatUsesTheSession) {
  Harness h;
  ASSERT_TRUE(h.connect());
  // The callback waits for another thread that needs the session: a callback
  // made while the session's lock is held would never return.
  class Blocking final : public kiv::RpcCallback {
   public:
    explicit Blocking(std::shared_ptr<UdpClientSession> s) : session_(std::move(s)) {}
    void onResponse(const std::string&) override {}
    void onFailure(int code, const std::string& reason) override {
      std::thread other([this] { session_->asyncSendRpc("m", "from another thread", 1000, nullptr); });
      other.join();
      recorder.onFailure(code, reason);
    }
    RecordingCallback recorder;

   private:
    std::shared_ptr<UdpClientSession> session_;
  };
  auto call = std::make_shared<Blocking>(h.session);
  h.session->asyncSendRpc("m", "times out", 1000, call);
  ASSERT_TRUE(call->recorder.waitDone(4000));
  EXPECT_EQ(call->recorder.reason(), "call timeout");
}

// Owners that discard a session's lines install kiv::discardLogLine, which spares the session
// making them; any other callback gets every line.
TEST(SessionLog, OnlyTheDiscardingCallbackIsToldApart) {
  EXPECT_TRUE(kiv::logLinesDiscarded(kiv::LogLineCallback()));
  EXPECT_TRUE(kiv::logLinesDiscarded(kiv::discardLogLine));
  EXPECT_FALSE(kiv::logLinesDiscarded([](const std::string&) {}));
  void (*other)(const std::string&) = [](const std::string&) {};
  EXPECT_FALSE(kiv::logLinesDiscarded(other));

  std::vector<std::string> lines;  // outlives the session, which logs as it ends
  Harness h;
  h.session->logger().setCallback(kiv::discardLogLine);
  h.session->logger().setCallback([&lines](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(h.session->asyncSendRpc("some.method", "", 100, nullptr), 0u);
  EXPECT_EQ(lines, std::vector<std::string>{"asyncSendRpc failed,sessionid==0,method=some.method"});
}

}  // namespace

// Lines about input dropped and about sends the system refused (every datagram while the
// network is away) are bounded each second, each with its own budget, and the next line allowed
// tells how many were left out.
TEST(SessionLog, LinesAboutDroppedInputAndFailedSendsAreBoundedEachSecond) {
  struct Case {
    const char* about;
    uint32_t perSecond;
    void (SessionLog::*logLimited)(uint64_t, const char*, ...);
  } cases[] = {
      {"dropped packets", SessionLog::kDropLinesPerSecond, &SessionLog::logDrop},
      {"failed sends", SessionLog::kSendFailureLinesPerSecond, &SessionLog::logSendFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    SessionLog log;
    std::vector<std::string> lines;
    log.setCallback([&lines](const std::string& line) { lines.push_back(line); });
    const uint64_t second = 5000000;
    for (int i = 0; i < 25; ++i) (log.*c.logLimited)(second + uint64_t(i), "line %d\n", i);
    ASSERT_EQ(lines.size(), size_t(c.perSecond));
    EXPECT_EQ(lines.back(), "line " + std::to_string(c.perSecond - 1) + "\n");
    log.log("other lines are not counted\n");
    // The other budget is untouched.
    for (const Case& other : cases) {
      if (other.logLimited != c.logLimited) (log.*other.logLimited)(second + 30, "the other kind\n");
    }
    (log.*c.logLimited)(second + 1000, "line later\n");
    ASSERT_EQ(lines.size(), size_t(c.perSecond) + 4);
    EXPECT_EQ(lines[lines.size() - 3], "the other kind\n");
    EXPECT_EQ(lines[lines.size() - 2], std::to_string(25 - c.perSecond) + " lines about " + c.about + " left out\n");
    EXPECT_EQ(lines.back(), "line later\n");
  }
}
