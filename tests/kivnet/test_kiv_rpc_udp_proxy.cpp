#include "kivnet/kiv_rpc_udp_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "allocation_probe.h"

namespace {

struct Outcome : kiv::AsyncRpcCallbackBase {
  void OnRpcSuccess(const std::string&) override { ++successes; }
  void OnRpcFail(int code) override { failures.push_back(code); }
  int successes = 0;
  std::vector<int> failures;
};

}  // namespace

// A proxy that does not run fails the call at once: the envelope is made and
// let go on the caller's thread, where the probe watches.
TEST(KivRpcUdpProxy, ACallLeavesNeitherTheTokenNorTheRequestBehind) {
  const std::string token = "token-8e21c0f49a7b4d3c9f15";
  const std::string password = "password-c47a19e2b05d";
  const std::string request = "sign-in request with " + password;
  auto proxy = std::make_shared<kiv::KivRpcUdpProxy>();
  proxy->setUser(token, 42);
  auto outcome = std::make_shared<Outcome>();
  EXPECT_EQ(kivtest::freedBlocksHolding(token, [&] { proxy->asyncCall("signup.LoginByEmail", request, outcome); }), 0u);
  EXPECT_EQ(kivtest::freedBlocksHolding(password, [&] { proxy->asyncCall("signup.LoginByEmail", request, outcome); }),
            0u);
  EXPECT_EQ(outcome->failures, (std::vector<int>{kiv::kRpcSessionFailure, kiv::kRpcSessionFailure}));

  // A new user's token takes the old one's place, and the proxy's end takes the last.
  EXPECT_EQ(kivtest::freedBlocksHolding(token, [&] { proxy->setUser("token-of-the-next-user-0123456789", 43); }), 0u);
  const std::string next = "token-of-the-next-user-0123456789";
  EXPECT_EQ(kivtest::freedBlocksHolding(next, [&] { proxy.reset(); }), 0u);
}
