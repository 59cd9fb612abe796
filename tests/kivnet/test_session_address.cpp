#include "kivnet/session_address.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstring>

#include "session_test_support.h"

using namespace kiv::udpcomm;

namespace {

class SessionAddress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kivtest::startWinsock(); }
};

TEST_F(SessionAddress, ResolvesHostsToSocketAddresses) {
  struct Case {
    const char* host;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"1.2.3.4", {"1.2.3.4:443"}},
      {"127.0.0.1", {"127.0.0.1:443"}},
      {"localhost", {"127.0.0.1:443", "[::1]:443"}},
      {"loopback", {"127.0.0.1:443", "[::1]:443"}},
      {"", {}},
      {"no-such-host.invalid", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const std::string& a : resolveAddresses(c.host, 443)) texts.push_back(addressText(a));
    EXPECT_EQ(texts, c.texts) << c.host;
  }
  std::vector<std::string> one = resolveAddresses("10.1.2.3", 53);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(isIpv4Address(one[0]));
  EXPECT_FALSE(isLoopbackAddress(one[0]));
  EXPECT_TRUE(isLoopbackAddress(resolveAddresses("127.9.9.9", 1)[0]));
  EXPECT_TRUE(isLoopbackAddress(resolveAddresses("localhost", 1)[1]));
}

TEST_F(SessionAddress, ALoopbackServerGetsASocketBoundToLoopback) {
  std::string binding;
  SOCKET s = openBoundSocket(resolveAddresses("127.0.0.1", 9)[0], 0, binding);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(binding, "loopback");
  SOCKADDR_IN local{};
  int length = sizeof local;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_NE(local.sin_port, 0);
  closesocket(s);
}

TEST_F(SessionAddress, AnyOtherServerGetsTheDefaultRouteAdaptersAddressOrTheWildcard) {
  std::string binding;
  SOCKET s = openBoundSocket(resolveAddresses("192.0.2.1", 443)[0], 0, binding);
  ASSERT_NE(s, INVALID_SOCKET);
  SOCKADDR_IN local{};
  int length = sizeof local;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_NE(local.sin_port, 0);
  uint32_t expected = 0;
  if (defaultRouteLocalAddress(expected)) {
    EXPECT_EQ(local.sin_addr.s_addr, expected) << binding;
    EXPECT_NE(binding.find("default-route adapter"), std::string::npos) << binding;
  } else {
    EXPECT_EQ(local.sin_addr.s_addr, 0u);
    EXPECT_EQ(binding, "wildcard");
  }
  closesocket(s);
}

// The tunnel's own sessions keep to the physical network's interface: a server beyond it is
// reached through that interface whatever the routing table says, a server on loopback as
// before, and an interface that is not there gives no socket rather than one that could
// follow the tunnel's routes.
TEST_F(SessionAddress, AnInterfaceToKeepToIsSetOnTheSocketOrNoSocketIsMade) {
  constexpr uint32_t kLoopbackInterface = 1;
  constexpr uint32_t kNoInterface = 0x7FFFFFF0;
  struct Case {
    const char* server;
    uint32_t ifIndex;
    bool made;
    DWORD keptTo;  // as IP_UNICAST_IF reads: network order
  } cases[] = {
      {"192.0.2.1", kLoopbackInterface, true, htonl(kLoopbackInterface)},
      {"192.0.2.1", 0, true, 0},
      {"127.0.0.1", kLoopbackInterface, true, 0},
      {"192.0.2.1", kNoInterface, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " interface " + std::to_string(c.ifIndex));
    std::string binding;
    SOCKET s = openBoundSocket(resolveAddresses(c.server, 443)[0], c.ifIndex, binding);
    if (!c.made) {
      EXPECT_EQ(s, INVALID_SOCKET);
      EXPECT_NE(binding.find("cannot keep to interface " + std::to_string(c.ifIndex)), std::string::npos) << binding;
      continue;
    }
    ASSERT_NE(s, INVALID_SOCKET) << binding;
    DWORD keptTo = 0xFFFFFFFF;
    int length = sizeof keptTo;
    ASSERT_EQ(getsockopt(s, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<char*>(&keptTo), &length), 0);
    EXPECT_EQ(keptTo, c.keptTo);
    closesocket(s);
  }
}

}  // namespace
