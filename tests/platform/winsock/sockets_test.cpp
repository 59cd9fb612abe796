/*
 * Checks the life of a UDP socket through WinSock: creation, binding, sending, receiving, options
 * and closing, and the WSA code left by each kind of failure. Traffic stays on loopback, either
 * between two bound sockets or from a socket to itself, so a datagram is queued by one call and
 * read by a later one on the same thread. An error code is read right after the call that failed,
 * because the next call may replace it.
 */
#include <string.h>

#include <set>
#include <string>

#include "udp_fixture.h"

namespace {

using Sockets = WinsockTest;

TEST_F(Sockets, UdpLoopbackCarriesDatagramsAndTheirSource) {
  SOCKADDR_IN aAddr, bAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET b = boundUdp(&bAddr);
  EXPECT_EQ(AF_INET, aAddr.sin_family);
  // The fixture binds to port 0; the port seen here is the one the system picked, as getsockname
  // reported it.
  EXPECT_NE(0, ntohs(aAddr.sin_port));
  const char msg[] = "datagram one";
  // sizeof counts the terminator, so 13 bytes travel and buf can be compared as a string.
  ASSERT_EQ(static_cast<int>(sizeof msg), sendto(a, msg, sizeof msg, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  char buf[64] = {};
  SOCKADDR_IN from{};
  int fromLen = sizeof from;
  ASSERT_EQ(static_cast<int>(sizeof msg), recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLen));
  EXPECT_STREQ(msg, buf);
  EXPECT_EQ(16, fromLen);
  EXPECT_EQ(aAddr.sin_port, from.sin_port);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), from.sin_addr.s_addr);
  EXPECT_STREQ("127.0.0.1", inet_ntoa(from.sin_addr));

  ASSERT_EQ(0, sendto(a, msg, 0, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  EXPECT_EQ(0, recv(b, buf, sizeof buf, 0)) << "an empty datagram is a zero-length read";

  // Connecting a datagram socket only fixes its peer, which lets send go without an address.
  ASSERT_EQ(0, connect(a, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  ASSERT_EQ(3, send(a, "abc", 3, 0));
  EXPECT_EQ(3, recv(b, buf, sizeof buf, 0));
  closesocket(a);
  closesocket(b);
}

TEST_F(Sockets, UdpOverIpv6Loopback) {
  SOCKET s = socket(AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(INVALID_SOCKET, s);
  SOCKADDR_IN6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr.s6_addr[15] = 1;
  if (bind(s, reinterpret_cast<SOCKADDR*>(&addr), sizeof addr) != 0) {
    closesocket(s);
    GTEST_SKIP() << "no IPv6 loopback here (error " << WSAGetLastError() << ")";
  }
  int len = sizeof addr;
  // Replaces port 0 in addr with the port actually bound, so the socket can send to itself.
  ASSERT_EQ(0, getsockname(s, reinterpret_cast<SOCKADDR*>(&addr), &len));
  ASSERT_EQ(5, sendto(s, "hello", 5, 0, reinterpret_cast<SOCKADDR*>(&addr), sizeof addr));
  char buf[16];
  SOCKADDR_IN6 from{};
  int fromLen = sizeof from;
  ASSERT_EQ(5, recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLen));
  // 28 is the size of SOCKADDR_IN6: family 2, port 2, flow information 4, address 16 and scope 4.
  EXPECT_EQ(28, fromLen);
  // 10 is Linux's AF_INET6; Windows itself uses 23.
  EXPECT_EQ(10, from.sin6_family);
  // On input the length is the room in the buffer. The only datagram has been read and the socket
  // blocks, so the error has to come before any wait for data.
  fromLen = 16;
  EXPECT_EQ(SOCKET_ERROR, recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLen))
      << "an IPv4-sized source buffer is too small for an IPv6 socket";
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  closesocket(s);
}

TEST_F(Sockets, OversizedDatagramFailsWithMsgSizeKeepingItsStart) {
  SOCKADDR_IN aAddr, bAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET b = boundUdp(&bAddr);
  std::string payload(100, 'x');
  payload.replace(0, 10, "0123456789");
  ASSERT_EQ(100, sendto(a, payload.data(), 100, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  char buf[10];
  // 100 bytes meet a 10-byte buffer: the call fails, yet the first 10 bytes are still delivered.
  EXPECT_EQ(SOCKET_ERROR, recv(b, buf, sizeof buf, 0));
  EXPECT_EQ(WSAEMSGSIZE, WSAGetLastError());
  EXPECT_EQ(0, memcmp(buf, "0123456789", 10));
  closesocket(a);
  closesocket(b);
}

TEST_F(Sockets, SocketValuesAreNeitherZeroNorHandlesNorReused) {
  std::set<SOCKET> seen;
  // Each socket is closed before the next is opened, so a scheme that hands out the lowest free
  // value, as file descriptors do, would repeat itself at once.
  for (int i = 0; i < 300; ++i) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(INVALID_SOCKET, s);
    ASSERT_NE(0u, s);
    ASSERT_TRUE(seen.insert(s).second);
    ASSERT_EQ(0, closesocket(s));
  }
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // Cleared first so that the code checked below can only come from CloseHandle.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(s)));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  // The reverse mix-up: an event's handle given to closesocket is refused, and the event stays
  // open for its own CloseHandle.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(SOCKET_ERROR, closesocket(reinterpret_cast<SOCKET>(ev)));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  EXPECT_TRUE(CloseHandle(ev));
  EXPECT_EQ(0, closesocket(s)) << "the socket survived CloseHandle on its value";
  EXPECT_EQ(SOCKET_ERROR, closesocket(s));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
}

TEST_F(Sockets, FailuresReportWsaCodes) {
  SOCKADDR_IN aAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET fresh = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  char buf[8];
  int len = sizeof aAddr;

  // The port in aAddr is already held by a. Since this bind and the next one fail, fresh stays
  // unbound, which the receive and getsockname checks below rely on.
  EXPECT_EQ(SOCKET_ERROR, bind(fresh, reinterpret_cast<SOCKADDR*>(&aAddr), sizeof aAddr));
  EXPECT_EQ(WSAEADDRINUSE, WSAGetLastError());
  // 8 bytes are fewer than the 16 of a SOCKADDR_IN.
  EXPECT_EQ(SOCKET_ERROR, bind(fresh, reinterpret_cast<SOCKADDR*>(&aAddr), 8));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  EXPECT_EQ(SOCKET_ERROR, recvfrom(fresh, buf, sizeof buf, 0, nullptr, nullptr));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError()) << "receiving on an unbound datagram socket";
  EXPECT_EQ(SOCKET_ERROR, getsockname(fresh, reinterpret_cast<SOCKADDR*>(&aAddr), &len));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  // send takes no destination, and fresh was never connected to one.
  EXPECT_EQ(SOCKET_ERROR, send(fresh, buf, 1, 0));
  EXPECT_EQ(WSAENOTCONN, WSAGetLastError());
  len = 8;
  EXPECT_EQ(SOCKET_ERROR, recvfrom(a, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&aAddr), &len));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  EXPECT_EQ(SOCKET_ERROR, sendto(INVALID_SOCKET, buf, 1, 0, reinterpret_cast<SOCKADDR*>(&aAddr), sizeof aAddr));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  // The valid values are 0 to 2: SD_RECEIVE, SD_SEND and SD_BOTH.
  EXPECT_EQ(SOCKET_ERROR, shutdown(a, 7));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  EXPECT_EQ(INVALID_SOCKET, socket(12345, SOCK_DGRAM, 0));
  EXPECT_EQ(WSAEAFNOSUPPORT, WSAGetLastError());
  closesocket(a);
  closesocket(fresh);
}

TEST_F(Sockets, SendingAfterShutdownFails) {
  SOCKADDR_IN aAddr;
  SOCKET a = boundUdp(&aAddr);
  ASSERT_EQ(0, shutdown(a, SD_SEND));
  // The destination is the socket's own valid address, so the shutdown is the one reason to fail.
  EXPECT_EQ(SOCKET_ERROR, sendto(a, "x", 1, 0, reinterpret_cast<SOCKADDR*>(&aAddr), sizeof aAddr));
  EXPECT_EQ(WSAESHUTDOWN, WSAGetLastError());
  closesocket(a);
}

TEST_F(Sockets, OptionsUseWin32Units) {
  SOCKADDR_IN aAddr;
  SOCKET a = boundUdp(&aAddr);
  // WinSock takes this timeout as a DWORD of milliseconds, where Linux takes a timeval.
  DWORD timeout = 250;
  ASSERT_EQ(0, setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout));
  DWORD readBack = 0;
  int len = sizeof readBack;
  ASSERT_EQ(0, getsockopt(a, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&readBack), &len));
  EXPECT_EQ(250u, readBack);
  EXPECT_EQ(4, len);

  int size = 65536;
  ASSERT_EQ(0, setsockopt(a, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size));
  int got = 0;
  len = sizeof got;
  ASSERT_EQ(0, getsockopt(a, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&got), &len));
  // Linux doubles the size it is given and reports the doubled value, which would be 131072 here.
  EXPECT_EQ(65536, got) << "the size that was set, as WinSock reports it";

  BOOL on = TRUE;
  ASSERT_EQ(0, setsockopt(a, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on));
  BOOL isOn = FALSE;
  len = sizeof isOn;
  ASSERT_EQ(0, getsockopt(a, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&isOn), &len));
  EXPECT_TRUE(isOn);

  int type = 0;
  len = sizeof type;
  ASSERT_EQ(0, getsockopt(a, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &len));
  EXPECT_EQ(SOCK_DGRAM, type);

  // 2 bytes are too few for a DWORD. The option number in the next check is unknown, which gives a
  // different code.
  EXPECT_EQ(SOCKET_ERROR, setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), 2));
  EXPECT_EQ(WSAEFAULT, WSAGetLastError());
  EXPECT_EQ(SOCKET_ERROR, setsockopt(a, SOL_SOCKET, 9999, reinterpret_cast<const char*>(&on), sizeof on));
  EXPECT_EQ(WSAENOPROTOOPT, WSAGetLastError());
  closesocket(a);
}

TEST_F(Sockets, NonBlockingAndTimedReceives) {
  SOCKADDR_IN aAddr;
  SOCKET a = boundUdp(&aAddr);
  char buf[8];
  u_long on = 1;
  ASSERT_EQ(0, ioctlsocket(a, FIONBIO, &on));
  EXPECT_EQ(SOCKET_ERROR, recv(a, buf, sizeof buf, 0));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());

  ASSERT_EQ(3, sendto(a, "abc", 3, 0, reinterpret_cast<SOCKADDR*>(&aAddr), sizeof aAddr));
  // FIONREAD tells how much can be read without taking it: the 3 bytes are still there for the
  // recv that follows.
  u_long pending = 0;
  ASSERT_EQ(0, ioctlsocket(a, FIONREAD, &pending));
  EXPECT_EQ(3u, pending);
  EXPECT_EQ(3, recv(a, buf, sizeof buf, 0));

  // Back to blocking, since a non-blocking recv would return at once and never reach the timeout.
  u_long off = 0;
  ASSERT_EQ(0, ioctlsocket(a, FIONBIO, &off));
  DWORD timeout = 100;
  ASSERT_EQ(0, setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout));
  ULONGLONG start = GetTickCount64();
  EXPECT_EQ(SOCKET_ERROR, recv(a, buf, sizeof buf, 0));
  EXPECT_EQ(WSAETIMEDOUT, WSAGetLastError());
  // The bound sits 10 ms under the timeout to allow for a coarse tick count. There is no upper
  // bound, so a slow machine does not fail the test.
  EXPECT_GE(GetTickCount64() - start, 90u);
  closesocket(a);
}

}  // namespace
