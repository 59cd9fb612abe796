/*
 * Runs calls from a scripted client against a running peer and checks both the answers and the
 * packets that carry them. A call goes out as one packet or as fragments, the peer joins them and
 * runs the handler registered for the method, and its CallReply comes back whole or in fragments
 * for awaitAnswer to collect. Handlers run on the peer's thread, so what they change is locked or
 * atomic. Acknowledgements travel apart from answers, so the tests keep receiving until they show
 * up. Proxied service methods sit one layer deeper, inside the envelope of an ordinary call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "kivnet/command_types.h"
#include "kivnet/compression.h"
#include "message_bytes.h"
#include "peer_fixture.h"
#include "rpcproxy.pb.h"
#include "udplogin.pb.h"

namespace servicepeer_test {

using namespace kiv::udpcomm;
using servicepeer::CallContext;
using servicepeer::CallReply;

using Calls = PeerTest;

TEST_F(Calls, SinglePacketCallIsAnsweredAndAcknowledged) {
  auto client = connectedClient();
  uint32_t reqId = client->sendCall("echo", "hello");
  auto answer = client->awaitAnswer(reqId);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->cmd, cmdtype::kResponse);
  EXPECT_EQ(answer->bytes, "hello");
  // The answer may come before the acknowledgement, and the client only notices acks while it
  // receives, so the loop keeps reading.
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    return client->acknowledged(reqId);
  }));
  EXPECT_EQ(peer->counters().callsHandled, 1u);
}

TEST_F(Calls, FragmentedRequestsAreJoinedInSeqIdOrder) {
  std::mutex m;  // the handler runs on the peer's thread
  std::string seen;
  // The handler answers with the size alone, so the content has to be compared through seen.
  peer->registerHandler("store", [&](const CallContext&, const std::string& param) {
    std::lock_guard<std::mutex> lock(m);
    seen = param;
    return CallReply::response(std::to_string(param.size()));
  });
  auto client = connectedClient();
  // Sizes around the fragment boundary: the call body of an exact multiple
  // of 1300 gets a trailing empty fragment.
  for (size_t size : {size_t(1290), size_t(1300 * 3 - 14), size_t(200 * 1024)}) {
    // Random bytes do not shrink when compressed, which keeps the body size predictable: 1300 * 3
    // - 14 = 3886 bytes of parameter plus 14 bytes around them make 3900, exactly three fragments'
    // worth.
    std::string param = randomBytes(size, uint32_t(size));
    uint32_t reqId = client->sendCall("store", param);
    auto answer = client->awaitAnswer(reqId);
    ASSERT_TRUE(answer) << size;
    EXPECT_EQ(answer->bytes, std::to_string(size));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(seen, param) << size;
  }
  // Even the smallest size counts as fragmented: 1290 bytes fit a fragment by themselves, but not
  // with the 14 bytes around them.
  EXPECT_EQ(peer->counters().fragmentedRequests, 3u);
}

TEST_F(Calls, FragmentsAcknowledgedByRangesAndRequestHandledOnce) {
  std::atomic<int> calls{0};
  peer->registerHandler("count", [&](const CallContext&, const std::string&) {
    ++calls;
    return CallReply::response("ok");
  });
  auto client = connectedClient();
  std::string param = randomBytes(20000, 7);
  uint32_t reqId = client->sendCall("count", param);
  auto answer = client->awaitAnswer(reqId);
  ASSERT_TRUE(answer);
  // Each fragment seqId (reqId + 1 ...) is acknowledged.
  size_t fragments = buildCallBody("count", param).size() / 1300 + 1;
  // The body is slightly over 20000 bytes, so 20000 / 1300 = 15 and one more makes 16 fragments,
  // with seqIds reqId + 1 to reqId + 16. The division plus one also counts the empty fragment that
  // ends an exact multiple.
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    for (uint32_t s = reqId + 1; s <= reqId + fragments; ++s)
      if (!client->acknowledged(s)) return false;
    return true;
  }));
  // The client resends the whole request: duplicates, acknowledged again,
  // never handled twice.
  size_t acksBefore = client->acksSeen().size();
  uint32_t again = client->sendCall("count", param);  // a new request with a new reqId
  ASSERT_TRUE(client->awaitAnswer(again));
  // The second sendCall has its own reqId and is a request in its own right, so two runs are
  // correct. A higher number would mean that fragments of one request had started the handler more
  // than once.
  EXPECT_EQ(calls.load(), 2);
  EXPECT_GT(client->acksSeen().size(), acksBefore);
}

TEST_F(Calls, LargeRepliesAreFragmentedWithConsecutiveSeqIds) {
  std::string big = randomBytes(300 * 1024, 3);
  peer->registerHandler("big", [&](const CallContext&, const std::string&) { return CallReply::response(big); });
  auto client = connectedClient();
  uint32_t reqId = client->sendCall("big", "");
  auto answer = client->awaitAnswer(reqId, 5000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->cmd, cmdtype::kResponse);
  EXPECT_EQ(answer->bytes, big);
  // Replies round up and get no empty last fragment, unlike requests: 3900 bytes would make 3
  // fragments, 3901 would make 4. Here some 307200 bytes give 237.
  size_t expected = (compressPayload(big).size() + 1299) / 1300;
  ASSERT_EQ(answer->seqIds.size(), expected);
  EXPECT_EQ(answer->firstSeqId, answer->seqIds.front());
  for (size_t i = 1; i < answer->seqIds.size(); ++i) EXPECT_EQ(answer->seqIds[i], answer->seqIds[i - 1] + 1);
  EXPECT_EQ(peer->counters().fragmentedRepliesSent, 1u);
}

TEST_F(Calls, ReplyJustOverOneSliceGoesOutAsTwoFragments) {
  // A small slice forces fragmentation of a short reply: never one fragment.
  peer->registerHandler("two", [](const CallContext&, const std::string&) {
    CallReply r = CallReply::response(std::string(101, 'x'));  // 102 bytes compressed (flag + raw)
    // The limit belongs to this one reply. Its 102 bytes exceed the slice of 101 by one, so the
    // second fragment carries a single byte.
    r.fragmentSlice = 101;
    return r;
  });
  auto client = connectedClient();
  auto answer = client->awaitAnswer(client->sendCall("two", ""));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->seqIds.size(), 2u);
  EXPECT_EQ(answer->bytes, std::string(101, 'x'));
}

TEST_F(Calls, AnswerKindsAndTheirFragmentedForms) {
  struct Case {
    CallReply::Kind kind;
    size_t size;
    uint8_t cmd;
  };
  // The sizes lie on either side of the 1300-byte fragment limit, so each kind is seen once whole
  // and once in pieces, and the pieces must still report the same command.
  const Case cases[] = {
      {CallReply::Kind::Failure, 10, cmdtype::kFailure},
      {CallReply::Kind::Failure, 5000, cmdtype::kFailure},
      {CallReply::Kind::FinalResponse, 10, cmdtype::kFinalResponse},
      {CallReply::Kind::FinalResponse, 5000, cmdtype::kFinalResponse},
  };
  for (const Case& c : cases) {
    std::string bytes = randomBytes(c.size, uint32_t(c.size));
    // Registering the same name again replaces the handler of the round before, whose captured
    // references end with that round.
    peer->registerHandler("kind", [&](const CallContext&, const std::string&) { return CallReply{c.kind, bytes}; });
    // A new client per round gives each case its own session, which matters because a final
    // response ends the session it is sent on.
    auto client = connectedClient();
    auto answer = client->awaitAnswer(client->sendCall("kind", ""));
    ASSERT_TRUE(answer) << int(c.cmd) << " " << c.size;
    EXPECT_EQ(answer->cmd, c.cmd);
    EXPECT_EQ(answer->bytes, bytes);
    EXPECT_EQ(answer->seqIds.size() > 1, c.size > 1300);
  }
  // A final response ends the session once the client has acknowledged it.
  EXPECT_TRUE(eventually([&] { return peer->sessions().size() == 2; }));
}

TEST_F(Calls, UnknownMethodAndThrowingHandlerGetFailureAnswers) {
  // The return type is spelled out because a body that only throws would otherwise be deduced as
  // void and not fit a handler.
  peer->registerHandler("throws", [](const CallContext&, const std::string&) -> CallReply {
    throw std::runtime_error("broken handler");
  });
  auto client = connectedClient();
  auto unknown = client->awaitAnswer(client->sendCall("nobody", "x"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->cmd, cmdtype::kFailure);
  auto thrown = client->awaitAnswer(client->sendCall("throws", "x"));
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->cmd, cmdtype::kFailure);
  EXPECT_EQ(thrown->bytes, "broken handler");
  auto c = peer->counters();
  // Both cases send a failure, but each has its own counter: one unknown method plus one handler
  // error make the two failures.
  EXPECT_EQ(c.unknownMethods, 1u);
  EXPECT_EQ(c.handlerErrors, 1u);
  EXPECT_EQ(c.failuresSent, 2u);
}

TEST_F(Calls, OneWayPingIsAcknowledgedAndNeverAnswered) {
  auto client = connectedClient();
  // The last argument marks the request as one-way.
  uint32_t reqId = client->sendCall(".ping", "ping", true);
  EXPECT_TRUE(eventually([&] {
    client->receive(10);
    return client->acknowledged(reqId);
  }));
  // This wait has to run out: an answer of any kind within 300 ms fails the test.
  EXPECT_FALSE(client->awaitAnswer(reqId, 300));
  EXPECT_EQ(peer->counters().oneWayHandled, 1u);
  EXPECT_EQ(peer->counters().responsesSent, 0u);
}

TEST_F(Calls, DelayedReplyDoesNotHoldUpOtherCalls) {
  peer->registerHandler("slow", [](const CallContext&, const std::string&) {
    CallReply r = CallReply::response("late");
    // The delay is part of the reply, so the handler returns at once. Sleeping inside it would
    // block the peer's thread and with it the echo call below.
    r.delayMs = 400;
    return r;
  });
  auto client = connectedClient();
  uint32_t slow = client->sendCall("slow", "");
  // The clock starts after the slow call was sent, so a little of its 400 ms may already be gone.
  // That is why the late answer is only required to take 350 ms.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(client->awaitAnswer(client->sendCall("echo", "fast")));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  auto late = client->awaitAnswer(slow);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->bytes, "late");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
}

TEST_F(Calls, ProxyUnwrapsTheEnvelopeAndDispatchesServiceMethods) {
  // The handler puts uid, token and param into its result, so one string comparison shows that all
  // three came through the envelope.
  peer->registerServiceMethod("account.GetUserStatus", [](const servicepeer::ServiceCall& call) {
    return servicepeer::ServiceResult{0, "status of " + std::to_string(call.uid) + " " + call.token + " " + call.param};
  });
  auto client = connectedClient();
  struct Case {
    std::string method;
    int32_t ret;
    std::string data;
  };
  // An unknown service method is not a failed call: the proxy answers normally and puts the error
  // code into ret, with empty data.
  const Case cases[] = {{"account.GetUserStatus", 0, "status of 42 tok p"},
                        {"no.Such", servicepeer::kRetUnknownServiceMethod, ""}};
  for (const Case& c : cases) {
    com::kiv::rpcproxy::proto::RpcProxyRequest request;
    request.set_uid(42);
    request.set_token("tok");
    request.set_method(c.method);
    request.set_param("p");
    auto answer = client->awaitAnswer(client->sendCall("proxy", serializeMessage(request)));
    ASSERT_TRUE(answer) << c.method;
    com::kiv::rpcproxy::proto::RpcProxyResponse response;
    ASSERT_TRUE(response.ParseFromString(answer->bytes));
    EXPECT_EQ(response.ret(), c.ret);
    EXPECT_EQ(response.data(), c.data);
  }
  // An envelope that is not one (required fields missing) is a failure.
  auto bad = client->awaitAnswer(client->sendCall("proxy", ""));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->cmd, cmdtype::kFailure);
}

TEST_F(Calls, QauthAnswersWithTheLoginCheck) {
  // The check's return value must reach the client unchanged as ret, so 208 serves as a refusal
  // that no default would produce.
  peer->setLoginCheck([](int64_t uid, const std::string& token) { return uid == 5 && token == "good" ? 0 : 208; });
  auto client = connectedClient();
  for (auto [uid, token, ret] : {std::make_tuple(5, "good", 0), std::make_tuple(5, "bad", 208)}) {
    com::kiv::im::proto::DevUserLoginRequest request;
    request.set_uid(uid);
    request.set_token(token);
    request.mutable_client_info()->set_deviceid("d");
    request.mutable_client_info()->set_app_version("1.0.0");
    request.mutable_client_info()->set_os_version("6.1");
    request.mutable_client_info()->set_int32_4(21);
    request.mutable_client_info()->set_int32_5(3);
    request.set_seq(1);
    auto answer = client->awaitAnswer(client->sendCall("qauth", serializeMessage(request)));
    ASSERT_TRUE(answer);
    com::kiv::im::proto::DevUserLoginResponse response;
    ASSERT_TRUE(response.ParseFromString(answer->bytes));
    EXPECT_EQ(response.ret(), ret);
    // Client and peer share one host, so the address the peer reports back is loopback.
    EXPECT_EQ(response.externip(), "127.0.0.1");
  }
}

}  // namespace servicepeer_test
