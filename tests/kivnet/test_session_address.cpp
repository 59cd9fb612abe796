#include "kivnet/session_address.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <platform/own_traffic.h>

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
  ASSERT_NE(s, INVALID_SOCKET) << binding;
  EXPECT_EQ(binding, "127.0.0.1:0");
  SOCKADDR_IN local{};
  int length = sizeof local;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_EQ(ntohl(local.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_NE(local.sin_port, 0);
  closesocket(s);
}

// The source `ip route get` finds for the destination with this program's mark, or "" when
// there is no route.
std::string kernelSourceFor(const char* destination) {
  char command[128];
  std::snprintf(command, sizeof command, "ip -4 route get %s mark %u 2>/dev/null", destination,
                unsigned(platform::kOwnTrafficMark));
  FILE* answer = popen(command, "r");
  if (answer == nullptr) return "";
  char line[512] = {};
  std::string text;
  while (std::fgets(line, sizeof line, answer) != nullptr) text += line;
  pclose(answer);
  const size_t at = text.find(" src ");
  if (at == std::string::npos) return "";
  const size_t from = at + 5;
  return text.substr(from, text.find(' ', from) - from);
}

// Wherever this machine's table leads: the socket is bound where the kernel sends from, or
// none is made; never the wildcard.
TEST_F(SessionAddress, AnyOtherServerGetsTheKernelsSourceOrNoSocket) {
  std::string binding;
  SOCKET s = openBoundSocket(resolveAddresses("192.0.2.1", 443)[0], 0, binding);
  const std::string expected = kernelSourceFor("192.0.2.1");
  if (expected.empty()) {
    EXPECT_EQ(s, INVALID_SOCKET) << binding;
    return;
  }
  ASSERT_NE(s, INVALID_SOCKET) << binding;
  SOCKADDR_IN local{};
  int length = sizeof local;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&local), &length), 0);
  EXPECT_NE(local.sin_port, 0);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  EXPECT_EQ(expected, text) << binding;
  closesocket(s);
}

// The tunnel's own sessions keep to the physical network's interface: a server beyond it is
// reached through that interface or not at all (the loopback interface leads nowhere else,
// and the kernel's guess that the server is on its link is no route), a server on loopback as
// before, and an interface that is not there gives no socket rather than one that could
// follow the tunnel's routes.
TEST_F(SessionAddress, AnInterfaceToKeepToIsSetOnTheSocketOrNoSocketIsMade) {
  constexpr uint32_t kLoopbackInterface = 1;
  constexpr uint32_t kNoInterface = 0x7FFFFFF0;
  struct Case {
    const char* server;
    uint32_t ifIndex;
    bool made;
    const char* why;  // when none is made
  } cases[] = {
      {"127.0.0.1", kLoopbackInterface, true, ""},
      {"192.0.2.1", kLoopbackInterface, false, "no route to the server"},
      {"192.0.2.1", kNoInterface, false, "cannot keep to interface 2147483632"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.server) + " interface " + std::to_string(c.ifIndex));
    std::string binding;
    SOCKET s = openBoundSocket(resolveAddresses(c.server, 443)[0], c.ifIndex, binding);
    if (!c.made) {
      EXPECT_EQ(s, INVALID_SOCKET);
      EXPECT_NE(binding.find(c.why), std::string::npos) << binding;
      continue;
    }
    ASSERT_NE(s, INVALID_SOCKET) << binding;
    DWORD keptTo = 0xFFFFFFFF;
    int length = sizeof keptTo;
    ASSERT_EQ(getsockopt(s, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<char*>(&keptTo), &length), 0);
    EXPECT_EQ(keptTo, 0u) << "a server on loopback keeps to no interface";
    closesocket(s);
  }
}

}  // namespace
