// IP_UNICAST_IF and IPV6_UNICAST_IF: the index in WinSock's byte order for each family, and
// datagrams that leave by that interface whatever narrower routes elsewhere say, or fail at
// once when it is down; and SIO_ROUTING_INTERFACE_QUERY, the address they would leave from
// (in a network namespace of the test's own).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "linux_mark.h"
#include "socket_object.h"
#include "udp_fixture.h"

namespace {

bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Packets the link has sent, as this thread's namespace counts them.
long long sentBy(const std::string& link) {
  std::ifstream dev("/proc/thread-self/net/dev");
  std::string line;
  while (std::getline(dev, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    if (name != link) continue;
    std::istringstream fields(line.substr(colon + 1));
    long long value = 0;
    // Received: bytes packets errs drop fifo frame compressed multicast; then sent: bytes packets.
    for (int i = 0; i < 10; ++i) fields >> value;
    return value;
  }
  return -1;
}

// The link's interface index in this thread's namespace, or 0.
unsigned indexOf(const std::string& link) {
  FILE* listing = popen(("ip -o link show " + link + " 2>/dev/null").c_str(), "r");
  if (listing == nullptr) return 0;
  unsigned index = 0;
  if (std::fscanf(listing, "%u:", &index) != 1) index = 0;
  pclose(listing);
  return index;
}

DWORD networkOrder(unsigned index) { return htonl(index); }

// The thread in a namespace with a physical link (phys, 192.0.2.2/24, default route through
// 192.0.2.1) and a tunnel's link (tun, with the two halves of the address space): the routing
// table sends everything into the tunnel.
class UnicastInterface : public WinsockTest {
 protected:
  void SetUp() override {
    original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0 || unshare(CLONE_NEWNET) != 0) {
      GTEST_SKIP() << "no network namespace of its own (needs root)";
    }
    entered_ = true;
    // Links without IPv6: its address checks and router solicitations would be counted as
    // datagrams the links sent.
    ASSERT_TRUE(shell("{ [ ! -e /proc/sys/net/ipv6 ] || sysctl -qw net.ipv6.conf.default.disable_ipv6=1; } && "
                      "ip link set lo up && "
                      "ip link add phys type veth peer name physp && ip link set phys up && ip link set physp up && "
                      "ip link add tun type veth peer name tunp && ip link set tun up && ip link set tunp up && "
                      "ip addr add 192.0.2.2/24 dev phys && ip route add default via 192.0.2.1 dev phys && "
                      "ip route add 0.0.0.0/1 dev tun && ip route add 128.0.0.0/1 dev tun"));
    phys_ = indexOf("phys");
    ASSERT_NE(0u, phys_);
    WinsockTest::SetUp();
  }

  void TearDown() override {
    WinsockTest::TearDown();
    if (entered_) {
      EXPECT_EQ(0, setns(original_, CLONE_NEWNET));
    }
    if (original_ >= 0) close(original_);
  }

  // Sends one datagram to a server beyond the gateway: 0, or the WSA error.
  static int sendToServer(SOCKET s) {
    SOCKADDR_IN server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(443);
    inet_pton(AF_INET, "198.51.100.10", &server.sin_addr);
    const char datagram[] = "sealed";
    return sendto(s, datagram, sizeof datagram, 0, reinterpret_cast<SOCKADDR*>(&server), sizeof server) ==
                   SOCKET_ERROR
               ? WSAGetLastError()
               : 0;
  }

  int original_ = -1;
  bool entered_ = false;
  unsigned phys_ = 0;
};

TEST_F(UnicastInterface, IndexIsInNetworkOrderForIpv4AndHostOrderForIpv6) {
  struct Case {
    int family, level, name;
    DWORD given;
  } cases[] = {
      {AF_INET, IPPROTO_IP, IP_UNICAST_IF, networkOrder(phys_)},
      {AF_INET6, IPPROTO_IPV6, IPV6_UNICAST_IF, phys_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family == AF_INET ? "IPv4" : "IPv6");
    SOCKET s = socket(c.family, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_EQ(0, setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&c.given), sizeof c.given));
    DWORD read = 0;
    int length = sizeof read;
    ASSERT_EQ(0, getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&read), &length));
    EXPECT_EQ(c.given, read);
    EXPECT_EQ(int(sizeof read), length);
    // The other order names no interface.
    const DWORD swapped = __builtin_bswap32(c.given);
    EXPECT_EQ(SOCKET_ERROR, setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&swapped), sizeof swapped));
    EXPECT_EQ(WSAEADDRNOTAVAIL, WSAGetLastError());
    // The other family's option, and a value too short.
    const int other = c.level == IPPROTO_IP ? IPPROTO_IPV6 : IPPROTO_IP;
    EXPECT_EQ(SOCKET_ERROR, setsockopt(s, other, c.name, reinterpret_cast<const char*>(&c.given), sizeof c.given));
    EXPECT_EQ(WSAEINVAL, WSAGetLastError());
    EXPECT_EQ(SOCKET_ERROR, setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&c.given), 2));
    EXPECT_EQ(WSAEFAULT, WSAGetLastError());
    // 0 lets the routing table choose again.
    const DWORD none = 0;
    EXPECT_EQ(0, setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&none), sizeof none));
    length = sizeof read;
    ASSERT_EQ(0, getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&read), &length));
    EXPECT_EQ(0u, read);
    closesocket(s);
  }
}

TEST_F(UnicastInterface, DatagramsLeaveByTheInterfaceOrFailAtOnceWhenItIsDown) {
  SOCKET plain = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKET kept = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(INVALID_SOCKET, plain);
  ASSERT_NE(INVALID_SOCKET, kept);
  const DWORD index = networkOrder(phys_);
  ASSERT_EQ(0, setsockopt(kept, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index), sizeof index));

  // The routing table alone sends it into the tunnel.
  long long tunnel = sentBy("tun");
  EXPECT_EQ(0, sendToServer(plain));
  EXPECT_EQ(tunnel + 1, sentBy("tun"));

  struct Case {
    const char* what;
    const char* change;
    int error;
  } cases[] = {
      {"with the default route", "true", 0},
      // The network took the default route: the datagram still keeps to the link.
      {"without a default route", "ip route del default", 0},
      {"with the link down", "ip link set phys down", WSAENETUNREACH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shell(c.change));
    tunnel = sentBy("tun");
    EXPECT_EQ(c.error, sendToServer(kept));
    EXPECT_EQ(tunnel, sentBy("tun")) << "the datagram went into the tunnel";
  }
  closesocket(plain);
  closesocket(kept);
}

// The kernel's choice of source, as `ip route get` makes it with the socket's interface and
// mark, turned into Windows' answer: an address of the interface the route leaves by, and no
// answer where no route leads there (not the kernel's guess that the server is on the link) or
// that interface has no address (not another interface's, the tunnel's).
TEST_F(UnicastInterface, RoutingInterfaceQueryAnswersWithTheLeavingInterfacesAddress) {
  ASSERT_TRUE(shell("ip addr add 10.128.225.118/32 dev tun && ip link add mark0 type veth peer name mark1 && "
                    "ip link set mark0 up && ip link set mark1 up && ip addr add 172.16.9.2/24 dev mark0 && "
                    "ip route add default via 172.16.9.1 dev mark0 table 77 && "
                    "ip rule add fwmark 0x48524c4e lookup 77"));
  struct Case {
    const char* what;
    const char* change;
    bool keptToPhys;
    unsigned mark;
    const char* destination;
    const char* source;  // or null
    int error;
  } cases[] = {
      {"the routing table's choice", "true", false, 0, "198.51.100.10", "10.128.225.118", 0},
      {"kept to the link", "true", true, 0, "198.51.100.10", "192.0.2.2", 0},
      {"marked: the mark's table", "true", false, 0x48524c4e, "198.51.100.10", "172.16.9.2", 0},
      {"loopback", "true", false, 0, "127.0.0.1", "127.0.0.1", 0},
      // Reached through loopback, from the computer's own address, not one of loopback's.
      {"an address of this computer's", "true", false, 0, "192.0.2.2", "192.0.2.2", 0},
      {"kept to the link without a route there", "ip route del default", true, 0, "198.51.100.10", nullptr,
       WSAENETUNREACH},
      {"a link-local address listed first",
       "ip addr flush dev phys && ip addr add 169.254.7.7/16 dev phys && ip addr add 192.0.2.2/24 dev phys && "
       "ip route add default via 192.0.2.1 dev phys",
       true, 0, "198.51.100.10", "192.0.2.2", 0},
      {"a route there but no address on the link",
       "ip addr flush dev phys && ip route add default via 192.0.2.1 dev phys onlink", true, 0, "198.51.100.10",
       nullptr, WSAEADDRNOTAVAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shell(c.change));
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, s);
    if (c.keptToPhys) {
      const DWORD index = networkOrder(phys_);
      ASSERT_EQ(0, setsockopt(s, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index), sizeof index));
    }
    if (c.mark != 0) ASSERT_EQ(0, markDescriptor(platform::referenceSocket(s)->fd_.get(), c.mark));
    SOCKADDR_IN to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(443);
    inet_pton(AF_INET, c.destination, &to.sin_addr);
    SOCKADDR_IN from{};
    DWORD returned = 0;
    const int rc = WSAIoctl(s, SIO_ROUTING_INTERFACE_QUERY, &to, sizeof to, &from, sizeof from, &returned, nullptr,
                            nullptr);
    if (c.source == nullptr) {
      EXPECT_EQ(SOCKET_ERROR, rc);
      EXPECT_EQ(c.error, WSAGetLastError());
    } else {
      ASSERT_EQ(0, rc) << WSAGetLastError();
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
      EXPECT_STREQ(c.source, text);
      EXPECT_EQ(DWORD(sizeof from), returned);
    }
    closesocket(s);
  }
  // Room too small for the answer, and a destination of another family.
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN to{};
  to.sin_family = AF_INET;
  char small[4];
  DWORD returned = 0;
  EXPECT_EQ(SOCKET_ERROR, WSAIoctl(s, SIO_ROUTING_INTERFACE_QUERY, &to, sizeof to, small, sizeof small, &returned,
                                   nullptr, nullptr));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  SOCKADDR_IN6 other{};
  other.sin6_family = AF_INET6;
  SOCKADDR_IN6 answer{};
  EXPECT_EQ(SOCKET_ERROR, WSAIoctl(s, SIO_ROUTING_INTERFACE_QUERY, &other, sizeof other, &answer, sizeof answer,
                                   &returned, nullptr, nullptr));
  EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
  closesocket(s);
}

}  // namespace
