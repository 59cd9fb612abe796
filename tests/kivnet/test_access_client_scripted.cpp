// The tunnel access client against a scripted server that sends only what each test asks for:
// a session-failed notice for the live session, and a disconnect in the middle of a login.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/allot_dns_mapping.h"
#include "kivnet/client_info.h"
#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "kivnet/udp_access_client.h"
#include "message_bytes.h"
#include "scripted_server.h"
#include "session_test_support.h"
#include "udplogin.pb.h"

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
  }
  void OnLogining() override { add("logining"); }

  std::vector<std::string> kinds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return kinds_;
  }

 private:
  void add(const char* kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    kinds_.push_back(kind);
  }
  std::mutex mutex_;
  std::vector<std::string> kinds_;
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
    client_->configure(options);
    ASSERT_TRUE(client_->start(url(), server_.publicKey(), events_));
    client_->setServerList({url()});
    client_->setUser("scripted-token", 7);
  }

  void TearDown() override { client_->shutdown(); }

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

  kivtest::ScriptedServer server_;
  kiv::AllotDnsMapping mapping_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  std::shared_ptr<UdpAccessClient> client_ = std::make_shared<UdpAccessClient>();
};

TEST_F(AccessClientScripted, ASessionFailedNoticeForTheLiveSessionMakesItLogInAgain) {
  constexpr uint64_t kFirst = 0x0102030405060708ull;
  constexpr uint64_t kSecond = 0x1112131415161718ull;
  client_->connect();
  acceptLogin(kFirst);
  ASSERT_TRUE(kivtest::eventually(3000, [&] { return client_->loggedIn(); }));
  const std::string firstTag = client_->keepAliveTag();

  // The notice counts only with the service's key and the session's own id (a restarted
  // server answers with both); the client then opens a new session and logs in on it.
  server_.sendPlain(cmdtype::kSessionFailed, kFirst, writeSessionFailedBody(server_.publicKey()));
  acceptLogin(kSecond);
  ASSERT_TRUE(kivtest::eventually(3000, [&] { return events_->kinds().size() == 4 && client_->loggedIn(); }));
  EXPECT_EQ(events_->kinds(), (std::vector<std::string>{"logining", "success", "logining", "success"}));
  EXPECT_NE(client_->keepAliveTag(), firstTag);

  // A disconnect closes the live session towards the server and leaves the client idle.
  client_->disconnect();
  ClientPacket close;
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kSessionClose, close, 2000));
  EXPECT_EQ(close.header.sessionId, kSecond);
  EXPECT_FALSE(client_->loggedIn());
  EXPECT_FALSE(client_->connecting());
  EXPECT_EQ(client_->session(), nullptr);
  EXPECT_EQ(client_->sendTunnelPacket("after the end"), kTunnelPacketResult);
}

TEST_F(AccessClientScripted, ADisconnectDuringALoginThatGetsNoAnswerEndsIt) {
  client_->connect();
  ClientPacket init;
  ASSERT_TRUE(server_.receiveCommand(cmdtype::kSessionInit, init, 3000));
  ASSERT_EQ(client_->loginThreads(), 1);

  client_->disconnect();
  EXPECT_FALSE(client_->connecting());
  // The thread was waiting for the key exchange; ending the session ends that wait.
  ASSERT_TRUE(kivtest::eventually(2000, [&] { return client_->loginThreads() == 0; }));
  ClientPacket late;
  EXPECT_FALSE(server_.receive(late, 1000)) << "cmdtype " << int(late.header.cmdType) << " after the disconnect";
  EXPECT_EQ(events_->kinds(), std::vector<std::string>{"logining"});

  // The next connect starts afresh.
  client_->connect();
  acceptLogin(0x2122232425262728ull);
  EXPECT_TRUE(kivtest::eventually(3000, [&] { return client_->loggedIn(); }));
}

}  // namespace
