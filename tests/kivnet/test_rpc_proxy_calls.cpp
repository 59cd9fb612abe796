/*
 * Checks that a held-back call carrying a token leaves no readable copy in freed memory, whichever
 * way it leaves the queue. The first test proves that the probe notices a plain string, so the
 * zero counts in the second mean something. That one queues a fresh call for each way out and runs
 * only the leaving under the probe.
 */
#include "kivnet/rpc_proxy_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "allocation_probe.h"

using kiv::DeferRpcObject;
using kiv::RpcProxyCalls;

namespace {

const std::string kToken = "token-3b9d41e07c5a4f19a2c8";

struct Outcome : kiv::AsyncRpcCallbackBase {
  void OnRpcSuccess(const std::string&) override {}
  void OnRpcFail(int) override {}
};

// A held-back call whose envelope carries the token, made before the probe starts.
void holdBack(RpcProxyCalls& calls) {
  auto call = std::make_shared<DeferRpcObject>();
  call->method = "proxy";
  // Joining the text frees a plain string with the token in it, which the probe would count if it
  // were already running.
  call->param = kiv::SecretString("envelope of the call with " + kToken);
  call->timeoutMs = 5000;
  call->createTime = 1000;
  call->seqId = calls.nextSeqId();
  call->callback = std::make_shared<Outcome>();
  calls.defer(std::move(call));
}

}  // namespace

TEST(RpcProxyCalls, TheProbeSeesATokenLeftInMemoryLetGo) {
  EXPECT_EQ(kivtest::freedBlocksHolding(kToken, [] { std::string copy = "a copy of " + kToken; }), 1u);
}

TEST(RpcProxyCalls, AHeldBackCallLeavesNoTokenBehindHoweverItLeaves) {
  const struct {
    const char* what;
    std::function<void(RpcProxyCalls&)> leave;
  } ways[] = {
      {"sent after a login",
       [](RpcProxyCalls& calls) {
         // At 2000 the call is 1000 ms old, within its 5000 ms; at 9000 it is 8000 ms old and
         // overdue.
         RpcProxyCalls::Flush flush = calls.flushDeferred(2000, "session");
         ASSERT_EQ(flush.calls.size(), 1u);
         EXPECT_NE(flush.calls[0].param.str().find(kToken), std::string::npos);
         // The copy dies inside the probe too, so its memory is checked as well.
         kiv::OutgoingCall resent = flush.calls[0];
         EXPECT_NE(calls.takePending(flush.calls[0].seqId), nullptr);
       }},
      {"overdue at the login", [](RpcProxyCalls& calls) { EXPECT_EQ(calls.flushDeferred(9000, "session").overdue.size(), 1u); }},
      {"expired while held back", [](RpcProxyCalls& calls) { EXPECT_EQ(calls.takeExpiredDeferred(9000).size(), 1u); }},
      {"at shutdown", [](RpcProxyCalls& calls) { EXPECT_EQ(calls.takeAll().size(), 1u); }},
  };
  for (const auto& way : ways) {
    RpcProxyCalls calls;
    holdBack(calls);
    EXPECT_EQ(kivtest::freedBlocksHolding(kToken, [&] { way.leave(calls); }), 0u) << way.what;
    EXPECT_EQ(calls.deferredCount(), 0u) << way.what;
  }
}
