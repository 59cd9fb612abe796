// The tunnel access client against a scripted server that sends only what each test asks for:
// session-failed notices for the live session, and a disconnect in the middle of a login. The
// client's clock is the test's, and its sessions run on it: the client reads it wherever it
// decides, and the test waits for those reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/control_bodies.h"
#include "kivnet/pack.h"
#include "kivnet/reconnect_backoff.h"
#include "kivnet/resend_packet_session_mgr.h"
#include "kivnet/udp_access_client.h"
#include "message_bytes.h"
#include "scripted_server.h"
#include "session_test_support.h"
#include "udplogin.pb.h"
#include "watched_clock.h"

using namespace kiv::udpcomm;
using kivtest::ClientPacket;

namespace {

class Events final : public kiv::IUdpAccessClientProtocol {
 public:
  void OnNotify(const std::string&, const std::string&) override {}
  void OnLoginFail(int, const std::string&, const std::string&, const std::string&, const std::string&) override {
    add("fail");
  }
  void OnLoginSuccess(const std::string&, const std::vector<std::string>&, const std::string&,
                      const std::string&) override {
    add("success");
    std::function<void()> then;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      then = std::exchange(onNextSuccess_, nullptr);
    }
    if (then) then();
  }
  void OnLogining() override { add("logining"); }

  std::vector<std::string> kinds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kinds_;
  }

  // Runs `action` on the login thread as it reports the next success.
  void onNextSuccess(std::function<void()> action) {
    std::lock_guard<std::mutex> lock(mutex_);
    onNextSuccess_ = std::move(action);
  }

 private:
  void add(const char* kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    kinds_.push_back(kind);
  }
  std::mutex mutex_;
  std::vector<std::string> kinds_;
  std::function<void()> onNextSuccess_;
};

// Holds the first line that begins with `prefix` in the sessions' log on the thread that logs
// it, until released; every other line passes.
class LineGate {
 public:
  void arm(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    prefix_ = prefix;
  }
  void operator()(const std::string& line) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (prefix_.empty() || line.compare(0, prefix_.size(), prefix_) != 0) return;
    prefix_.clear();
    heldLine_ = line;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
  }
  // The held line; empty when none was held within `ms`.
  std::string waitHeld(long long ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return held_; });
    return heldLine_;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string prefix_;
  std::string heldLine_;
  bool held_ = false;
  bool released_ = false;
};

class AccessClientScripted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kivtest::startWinsock();
    kiv::deviceKeyHolder() = "scripted-access-device";
  }

  void SetUp() override {
    UdpAccessClientOptions options;
    options.mapping = &mapping_;
    // A failed attempt is tried once more on the server's own port, never on a real port 53.
    options.fallbackPort = server_.port();
    options.loginRetryMs = 200;
    options.nowMs = clock_.source();
    options.keepAlivePollMs = 10;
    options.sessionLog = [gate = gate_](const std::string& line) { (*gate)(line); };
    client_->configure(options);
    ASSERT_TRUE(client_->start(url(), server_.publicKey(), events_));
    client_->setServerList({url()});
    client_->setUser("scripted-token", 7);
  }

  void TearDown() override {
    gate_->release();
    clock_.release();
    client_->shutdown();
  }

  // Two looks of the keep-alive at the session after the test moved the clock.
  void waitForLooks() {
    const uint64_t seen = client_->keepAliveLooks();
    ASSERT_TRUE(waitUntil([&] { return client_->keepAliveLooks() >= seen + 2; }));
  }

  // The live session's resend pass at the clock's time, on this thread: what the check of a
  // notice does at that time has been done when it returns.
  void lookAtTheCheck() {
    if (std::shared_ptr<UdpClientSession> session = client_->session())
      session->reSendOutPacktes(clock_.nowMs(), kResendPassBudget);
  }

  // The client reads the clock when a login begins to count, and at each look of the keep-alive.
  bool waitUntil(const std::function<bool()>& condition) { return clock_.waitUntil(3000, condition); }

  // Acknowledges `seqId` on the live session and returns once the session has handled the
  // acknowledgement, so that the clock moves on only after it: the session counts a sealed
  // packet under its lock as its handling begins, and a snapshot takes that lock.
  bool ackAndWait(uint64_t sessionId, uint32_t seqId) {
    std::shared_ptr<UdpClientSession> session = client_->session();
    if (!session) return false;
    const uint64_t before = session->snapshot().counters.sealedIn;
    server_.ack(sessionId, {AckRange{seqId, seqId}});
    if (!waitUntil([&] { return session->snapshot().counters.sealedIn > before; })) return false;
    session->snapshot();
    return true;
  }

  std::string url() const { return "udp://127.0.0.1:" + std::to_string(server_.port()); }

  // Answers the next key exchange with `sessionId` and the login call on it with ret 0.
  void acceptLogin(uint64_t sessionId) {
    ClientPacket init;
    ASSERT_TRUE(server_.receiveCommand(cmdtype::kSessionInit, init, 3000));
    server_.answerInit(sessionId, server_.initSeqId(), server_.clientPublicKey());
    ClientPacket request;
    ASSERT_TRUE(server_.receiveCommand(cmdtype::kRequest, request, 3000));
    kiv::PackReader reader(request.fields);
    const PayloadFields call = readPayloadFields(reader, false);
    com::kiv::im::proto::DevUserLoginResponse answer;
    answer.set_ret(0);
    answer.set_externip("127.0.0.1");
    server_.sendSealed(cmdtype::kResponse, sessionId,
                       writePayloadFields(PayloadFields{call.reqId, 0, compressPayload(serializeMessage(answer))}, false));
  }

  // The method and the parameter of a call the client sent.
  static std::pair<std::string, std::string> callOf(const ClientPacket& packet) {
    kiv::PackReader fields(packet.fields);
    const PayloadFields call = readPayloadFields(fields, false);
    kiv::PackReader body(call.payload);
    const kiv::udpcomm::MethodBody method = kiv::udpcomm::readMethodBody(body);
    return {method.method, decompressPayload(method.bytes)};
  }

  kivtest::WatchedClock clock_;
  std::shared_ptr<LineGate> gate_ = std::make_shared<LineGate>();
  kivtest::ScriptedServer server_;
  kiv::AllotDnsMapping mapping_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  std::shared_ptr<UdpAccessClient> client_ = std::make_shared<UdpAccessClient>();
};

// The notice is unsealed, so it is only a hint: the session checks with the server (pings,
// which a live server acknowledges under the session key) and ends only when nothing sealed
// comes back for a whole check (3 s on this path) of the client's clock; the login that
// replaces it waits its back-off on the same clock.
TEST_F(AccessClientScripted, ASessionFailedNoticeTheServerBacksWithSilenceEndsTheSessionAfterACheck) {
  constexpr uint64_t kFirst = 0x0102030405060708ull;
  constexpr uint64_t kSecond = 0x1112131415161718ull;
  client_->connect();
  acceptLogin(kFirst);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  const std::string firstTag = client_->keepAliveTag();

  server_.sendPlain(cmdtype::kSessionFailed, kFirst, writeSessionFailedBody(server_.publicKey()));
  ClientPacket probe;
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kOneWay, probe, 3000)) << "no check with the server";
  EXPECT_EQ(probe.header.sessionId, kFirst);
  EXPECT_EQ(callOf(probe), std::make_pair(std::string(".ping"), std::string("ping")));

  // Just short of the check, and the session has looked since: still the same session.
  clock_.advanceMs(2999);
  lookAtTheCheck();
  EXPECT_EQ(client_->keepAliveTag(), firstTag);
  EXPECT_TRUE(client_->loggedIn());
  EXPECT_EQ(client_->failNotices().lost, 0u);
  clock_.advanceMs(1);
  lookAtTheCheck();
  ASSERT_TRUE(waitUntil([&] { return client_->failNotices().lost == 1 && !client_->loggedIn(); }));
  // The login that replaces it waits its second of back-off.
  clock_.advanceMs(999);
  ASSERT_TRUE(clock_.readSinceAdvance(20));
  ClientPacket early;
  EXPECT_FALSE(server_.receiveCommand(cmdtype::kSessionInit, early, 100)) << "logged in again before the back-off";
  clock_.advanceMs(1);
  acceptLogin(kSecond);
  ASSERT_TRUE(waitUntil([&] { return events_->kinds().size() == 4 && client_->loggedIn(); }));
  EXPECT_EQ(events_->kinds(), (std::vector<std::string>{"logining", "success", "logining", "success"}));
  EXPECT_NE(client_->keepAliveTag(), firstTag);

  // A tunnel packet goes out on the live session; after a disconnect there is none to carry one.
  ASSERT_EQ(server_.dataDatagrams(), 0u);
  client_->sendTunnelPacket(std::string(40, 'p'));
  ClientPacket close;
  client_->disconnect();
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kSessionClose, close, 2000));
  EXPECT_EQ(close.header.sessionId, kSecond);
  EXPECT_EQ(server_.dataDatagrams(), 1u) << "the packet sent while connected";
  EXPECT_FALSE(client_->loggedIn());
  EXPECT_FALSE(client_->connecting());
  EXPECT_EQ(client_->session(), nullptr);
  client_->sendTunnelPacket("after the end");
  // Sent after it, so read after it: by the next login's init, that packet would have been seen.
  client_->connect();
  ClientPacket init;
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kSessionInit, init, 3000));
  EXPECT_EQ(server_.dataDatagrams(), 1u) << "a tunnel packet left after the disconnect";
}

// A close is sealed but, like every sealed kind, carries no proof of its command byte: the
// application hears at once that the tunnel is down, and the next login takes the back-off of
// a confirmed loss.
TEST_F(AccessClientScripted, AServersCloseIsToldAtOnceAndTheNextLoginWaitsTheBackOff) {
  constexpr uint64_t kFirst = 0x2122232425262728ull;
  constexpr uint64_t kSecond = 0x3132333435363738ull;
  client_->connect();
  acceptLogin(kFirst);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));

  server_.sendSealed(cmdtype::kSessionClose, kFirst, std::string());
  ASSERT_TRUE(waitUntil([&] { return events_->kinds().size() == 3 && !client_->loggedIn(); }));
  EXPECT_EQ(events_->kinds().back(), "logining");
  // Short of the back-off, with the waiting round having read the clock since: no key exchange.
  clock_.advanceMs(kiv::ReconnectBackoff::kFirstDelayMs - 1);
  ASSERT_TRUE(clock_.readSinceAdvance(2));
  ClientPacket init;
  EXPECT_FALSE(server_.receiveCommand(cmdtype::kSessionInit, init, 0)) << "logged in again without a back-off";
  clock_.advanceMs(1);
  acceptLogin(kSecond);
  ASSERT_TRUE(waitUntil([&] { return events_->kinds().size() == 4 && client_->loggedIn(); }));
  EXPECT_EQ(events_->kinds(), (std::vector<std::string>{"logining", "success", "logining", "success"}));
}

// Sessions ended right after their login keep the back-off growing, whether or not they ever
// carried traffic; one that lasted brings it back to the least.
TEST_F(AccessClientScripted, TheLoginBackOffGrowsWhileSessionsEndAtOnceAndResetsOnceOneLasted) {
  struct Step {
    uint64_t upForMs;  // how long the session is up before the server ends it
    uint64_t waitMs;   // the wait before the next login
  } steps[] = {{0, 1000}, {0, 2000}, {0, 4000}, {kiv::ReconnectBackoff::kLastedMs, 1000}, {0, 2000}};
  uint64_t sessionId = 0x4142434445464700ull;
  client_->connect();
  acceptLogin(sessionId);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.waitMs);
    clock_.advanceMs(step.upForMs);
    server_.sendSealed(cmdtype::kSessionClose, sessionId, std::string());
    // The loss is timed under the login's lock, before it stops counting as logged in.
    ASSERT_TRUE(waitUntil([&] { return !client_->loggedIn(); }));
    clock_.advanceMs(step.waitMs - 1);
    ASSERT_TRUE(clock_.readSinceAdvance(2));
    ClientPacket init;
    EXPECT_FALSE(server_.receiveCommand(cmdtype::kSessionInit, init, 0)) << "logged in again before the back-off";
    clock_.advanceMs(1);
    acceptLogin(++sessionId);
    ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  }
}

// The login thread stops at its first look at the clock after it reported the success, wherever
// that is: a session that has shown as logged in for the whole lasting time (on the client's
// clock) resets the back-off, however late that thread goes on.
TEST_F(AccessClientScripted, ASessionCountsAsUpFromWhenItShowsLoggedIn) {
  uint64_t sessionId = 0x5152535455565700ull;
  client_->connect();
  acceptLogin(sessionId);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  // One loss at once: the next one would wait 2 s unless a session lasted.
  server_.sendSealed(cmdtype::kSessionClose, sessionId, std::string());
  ASSERT_TRUE(waitUntil([&] { return !client_->loggedIn(); }));
  clock_.advanceMs(1000);
  events_->onNextSuccess([&] { clock_.holdThisThreadsNextRead(); });
  acceptLogin(++sessionId);
  ASSERT_TRUE(clock_.holdsARead());
  // Held before the login shows: it goes on; held after it: the session lasts from here.
  if (!client_->loggedIn()) {
    clock_.release();
    ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  }
  clock_.advanceMs(kiv::ReconnectBackoff::kLastedMs);
  server_.sendSealed(cmdtype::kSessionClose, sessionId, std::string());
  ASSERT_TRUE(waitUntil([&] { return !client_->loggedIn(); }));
  clock_.release();
  clock_.advanceMs(999);
  ASSERT_TRUE(clock_.readSinceAdvance(2));
  ClientPacket init;
  EXPECT_FALSE(server_.receiveCommand(cmdtype::kSessionInit, init, 0)) << "logged in again before the back-off";
  clock_.advanceMs(1);
  acceptLogin(++sessionId);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
}

TEST_F(AccessClientScripted, ASessionFailedNoticeTheServerAnswersUnderTheKeyChangesNothing) {
  constexpr uint64_t kFirst = 0x3132333435363738ull;
  client_->connect();
  acceptLogin(kFirst);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  const std::string tag = client_->keepAliveTag();

  server_.sendPlain(cmdtype::kSessionFailed, kFirst, writeSessionFailedBody(server_.publicKey()));
  ClientPacket probe;
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kOneWay, probe, 3000));
  ASSERT_TRUE(ackAndWait(kFirst, probe.header.seqId));
  ASSERT_TRUE(waitUntil([&] {
    lookAtTheCheck();
    return client_->failNotices().answered == 1;
  }));
  // Well past the check: the session stays, and no new one is started.
  clock_.advanceMs(60000);
  lookAtTheCheck();
  waitForLooks();
  EXPECT_EQ(client_->failNotices().lost, 0u);
  EXPECT_EQ(client_->keepAliveTag(), tag);
  EXPECT_TRUE(client_->loggedIn());
  EXPECT_FALSE(client_->connecting());
  EXPECT_EQ(events_->kinds(), (std::vector<std::string>{"logining", "success"}));
}

// Pings are one-way: the session sends an unacknowledged ping again, and the login and its
// pings go on (the access client has no idle rule). A notice after a ping that the server left
// unanswered for seconds is checked like any other: the silence before it does not count.
TEST_F(AccessClientScripted, PingsGoOutAtTheIntervalAndANoticeAfterUnansweredOnesIsStillChecked) {
  constexpr uint64_t kSession = 0x2122232425262728ull;
  client_->connect();
  acceptLogin(kSession);
  ASSERT_TRUE(waitUntil([&] { return client_->loggedIn(); }));
  const std::string tag = client_->keepAliveTag();

  uint32_t previousPing = 0;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    // The interval counts from the login, then from the last ping (500 ms before the round).
    clock_.advanceMs(round == 1 ? 29999 : 29499);
    waitForLooks();
    EXPECT_EQ(client_->pingsSent(), uint64_t(round - 1));
    clock_.advanceMs(1);
    // Resends of the earlier, unanswered ping may come first.
    ClientPacket ping;
    do {
      ASSERT_TRUE(server_.receiveCommand(cmdtype::kOneWay, ping, 3000)) << "no ping";
    } while (round > 1 && ping.header.seqId == previousPing);
    EXPECT_EQ(ping.header.sessionId, kSession);
    EXPECT_EQ(callOf(ping), std::make_pair(std::string(".ping"), std::string("ping")));
    EXPECT_EQ(client_->pingsSent(), uint64_t(round));
    // Resent once the session's clock passed its resend time.
    clock_.advanceMs(500);
    lookAtTheCheck();
    ClientPacket again;
    ASSERT_TRUE(server_.receiveCommand(cmdtype::kOneWay, again, 3000)) << "an unanswered ping is not sent again";
    EXPECT_EQ(again.header.seqId, ping.header.seqId);
    previousPing = ping.header.seqId;
    // The first is acknowledged at last; the second stays unanswered.
    if (round == 1) {
      ASSERT_TRUE(ackAndWait(kSession, ping.header.seqId));
    }
  }
  clock_.advanceMs(2500);
  lookAtTheCheck();
  EXPECT_TRUE(client_->loggedIn());
  EXPECT_EQ(client_->keepAliveTag(), tag);
  EXPECT_EQ(events_->kinds(), (std::vector<std::string>{"logining", "success"}));

  server_.sendPlain(cmdtype::kSessionFailed, kSession, writeSessionFailedBody(server_.publicKey()));
  ASSERT_TRUE(waitUntil([&] { return client_->failNotices().checks == 1; }));
  // The check lasts four of the path's measured retransmission times, not of the waits the
  // unanswered pings raised; four of those are less than the shortest check, which it lasts.
  clock_.advanceMs(SessionFailNotices::kShortLossMs - 1);
  lookAtTheCheck();
  EXPECT_EQ(client_->failNotices().lost, 0u) << "a notice after silence ended the session at once";
  EXPECT_TRUE(client_->loggedIn());
  clock_.advanceMs(1);
  lookAtTheCheck();
  ASSERT_TRUE(waitUntil([&] { return client_->failNotices().lost == 1; }));
}

TEST_F(AccessClientScripted, ADisconnectDuringALoginThatGetsNoAnswerEndsIt) {
  client_->connect();
  ClientPacket init;
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kSessionInit, init, 3000));
  ASSERT_EQ(client_->loginThreads(), 1);
  const std::string firstKey = server_.clientPublicKey();

  client_->disconnect();
  EXPECT_FALSE(client_->connecting());
  // The thread was waiting for the key exchange; ending the session ends that wait.
  ASSERT_TRUE(client_->waitLoginThreadsEnded(2000));
  EXPECT_EQ(events_->kinds(), std::vector<std::string>{"logining"});

  // The next connect starts afresh: the next packet the server reads is its init, with a new
  // key; a resend of the old init or anything else of the ended round would come before it.
  client_->connect();
  ClientPacket next;
  ASSERT_TRUE(server_.receive(next, 3000));
  EXPECT_EQ(int(next.header.cmdType), int(cmdtype::kSessionInit));
  EXPECT_NE(server_.clientPublicKey(), firstKey);
}

// A disconnect while a login attempt has looked at its round and not yet registered its session
// (held as it logs the registration): once the attempt has ended, nothing of it is registered
// for resends.
TEST_F(AccessClientScripted, ADisconnectBeforeTheSessionIsRegisteredLeavesNothingRegistered) {
  const std::string registering = "Regist connUuid=";
  gate_->arm(registering);
  client_->connect();
  const std::string line = gate_->waitHeld(3000);
  ASSERT_FALSE(line.empty()) << "no session was registered";
  const std::string connUuid = line.substr(registering.size(), line.find('\n') - registering.size());
  ASSERT_FALSE(connUuid.empty());
  client_->disconnect();
  gate_->release();
  ASSERT_TRUE(client_->waitLoginThreadsEnded(3000));
  EXPECT_FALSE(ResendPacketSessionMgr::getInstance().isRegistered(connUuid)) << "an ended session stays registered";
  EXPECT_EQ(client_->session(), nullptr);
}

// A start after shutdown cannot happen: it says so and fails, where a later start succeeds
// and changes only the endpoint.
TEST(AccessClientStart, AStartAfterShutdownSaysSoAndFails) {
  kivtest::startWinsock();
  std::vector<std::string> lines;
  std::mutex linesLock;
  UdpAccessClientOptions options;
  options.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> hold(linesLock);
    lines.push_back(line);
  };
  auto client = std::make_shared<UdpAccessClient>();
  client->configure(options);
  const std::string key(32, '\x07');
  ASSERT_TRUE(client->start("udp://127.0.0.1:9", key, nullptr));
  EXPECT_TRUE(client->start("udp://127.0.0.1:10", key, nullptr));
  client->shutdown();
  EXPECT_FALSE(client->start("udp://127.0.0.1:9", key, nullptr));
  std::lock_guard<std::mutex> hold(linesLock);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("[UdpAccessClient] start after shutdown: the client does not start again") != std::string::npos;
  }));
}

// A loss reported for a session the login no longer watches (one already replaced) starts
// nothing and takes nothing from the back-off.
TEST(AccessLoginRestart, ALossOfASessionNotWatchedTakesNoBackOff) {
  UdpAccessClientOptions options;
  kiv::BlockingQueue<SessionNotify> queue;
  std::atomic<bool> running{true};
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(stop, nullptr);
  int roundsStarted = 0;
  AccessLogin::Hooks hooks;
  hooks.protocol = [] { return std::shared_ptr<kiv::IUdpAccessClientProtocol>(); };
  hooks.startThread = [&](std::function<void()>) { ++roundsStarted; };
  hooks.loggedIn = [](const std::string&) {};
  hooks.nowMs = [] { return uint64_t(1000); };
  hooks.log = [](const std::string&) {};
  AccessLogin login(options, queue, running, stop, hooks);
  login.setUser("token", 7);
  kiv::ReconnectBackoff backoff;
  auto takeDelay = [&](uint64_t nowMs) { return backoff.delayAfterLoss(nowMs); };
  EXPECT_FALSE(login.restart("", takeDelay));
  EXPECT_FALSE(login.restart("a session replaced long ago", takeDelay));
  EXPECT_EQ(roundsStarted, 0);
  EXPECT_EQ(backoff.delayAfterLoss(2000), kiv::ReconnectBackoff::kFirstDelayMs) << "a refused loss doubled the back-off";
  CloseHandle(stop);
}

}  // namespace
