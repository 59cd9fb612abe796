/*
 * Checks name resolution through WinSock: getaddrinfo, getnameinfo and gethostname, with their
 * results in WinSock's structures and their failures as WSA codes. Each list that getaddrinfo
 * returns is released with freeaddrinfo before the result pointer is used again.
 */
#include <string.h>

#include <string>

#include "udp_fixture.h"

namespace {

using Resolver = WinsockTest;

TEST_F(Resolver, NumericAndLocalhostResolveInWinsockLayout) {
  ADDRINFOA hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICHOST;
  PADDRINFOA result = nullptr;
  ASSERT_EQ(0, getaddrinfo("127.0.0.1", "4500", &hints, &result));
  ASSERT_NE(nullptr, result);
  EXPECT_EQ(AF_INET, result->ai_family);
  EXPECT_EQ(SOCK_DGRAM, result->ai_socktype);
  ASSERT_EQ(sizeof(SOCKADDR_IN), result->ai_addrlen);
  auto* sin = reinterpret_cast<SOCKADDR_IN*>(result->ai_addr);
  EXPECT_EQ(htons(4500), sin->sin_port);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), sin->sin_addr.s_addr);
  freeaddrinfo(result);

  // The same hints serve both families: AF_UNSPEC lets the text of the address decide.
  ASSERT_EQ(0, getaddrinfo("::1", nullptr, &hints, &result));
  EXPECT_EQ(AF_INET6, result->ai_family);
  EXPECT_EQ(sizeof(SOCKADDR_IN6), result->ai_addrlen);
  // ::1 is fifteen zero bytes followed by a 1.
  EXPECT_EQ(1, reinterpret_cast<SOCKADDR_IN6*>(result->ai_addr)->sin6_addr.s6_addr[15]);
  freeaddrinfo(result);

  // localhost is a name, which AI_NUMERICHOST would refuse.
  hints.ai_flags = 0;
  ASSERT_EQ(0, getaddrinfo("localhost", nullptr, &hints, &result));
  bool loopback = false;
  for (PADDRINFOA a = result; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      loopback |= reinterpret_cast<SOCKADDR_IN*>(a->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
    }
  }
  EXPECT_TRUE(loopback);
  freeaddrinfo(result);
}

TEST_F(Resolver, FailuresAreWsaCodes) {
  ADDRINFOA hints{};
  hints.ai_flags = AI_NUMERICHOST;
  // Starts out non-null so that the null check below shows the failing call cleared it.
  PADDRINFOA result = reinterpret_cast<PADDRINFOA>(1);
  EXPECT_EQ(WSAHOST_NOT_FOUND, getaddrinfo("not-an-address", nullptr, &hints, &result));
  EXPECT_EQ(WSAHOST_NOT_FOUND, WSAGetLastError());
  EXPECT_EQ(nullptr, result);
  // With neither a host nor a service there is nothing to resolve.
  EXPECT_EQ(EAI_NONAME, getaddrinfo(nullptr, nullptr, nullptr, &result));
  hints.ai_flags = 0;
  hints.ai_family = 12345;
  EXPECT_EQ(WSAEAFNOSUPPORT, getaddrinfo("127.0.0.1", nullptr, &hints, &result));
}

TEST_F(Resolver, NameInfoGivesNumericText) {
  SOCKADDR_IN sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(53);
  // The bytes 0A 00 01 02 read as 10.0.1.2.
  sin.sin_addr.s_addr = htonl(0x0A000102);
  char host[NI_MAXHOST];
  char serv[NI_MAXSERV];
  ASSERT_EQ(0, getnameinfo(reinterpret_cast<SOCKADDR*>(&sin), sizeof sin, host, sizeof host, serv, sizeof serv,
                           NI_NUMERICHOST | NI_NUMERICSERV));
  EXPECT_STREQ("10.0.1.2", host);
  EXPECT_STREQ("53", serv);
  char tiny[4];
  EXPECT_NE(0, getnameinfo(reinterpret_cast<SOCKADDR*>(&sin), sizeof sin, tiny, sizeof tiny, nullptr, 0,
                           NI_NUMERICHOST));
}

TEST_F(Resolver, HostName) {
  char name[256];
  ASSERT_EQ(0, gethostname(name, sizeof name));
  EXPECT_GT(strlen(name), 0u);
  // One byte has room for the terminator alone, so a non-empty name cannot fit.
  char tiny[1];
  EXPECT_EQ(SOCKET_ERROR, gethostname(tiny, sizeof tiny));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
}

}  // namespace
