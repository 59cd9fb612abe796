/*
 * Checks WSAStartup's version negotiation, the counting of startups against cleanups, and the
 * error slot WinSock shares with GetLastError. These tests use no fixture, because they need to
 * begin with no startup in effect.
 */
#include <winsock2.h>

#include <gtest/gtest.h>

namespace {

// MAKEWORD puts the major version in the low byte, so 2.0 is 0x0002. Requests above 2.2, such as
// 3.0 or 2.5, are answered with 2.2.
TEST(WSAStartup, NegotiatesVersionsLikeWin32) {
  struct Case {
    WORD requested;
    int result;
    WORD version;
  } cases[] = {
      {MAKEWORD(2, 2), 0, 0x0202},
      {MAKEWORD(1, 1), 0, 0x0101},
      {MAKEWORD(2, 0), 0, 0x0002},
      {MAKEWORD(3, 0), 0, 0x0202},
      {MAKEWORD(2, 5), 0, 0x0202},
      {MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0},
  };
  for (const Case& c : cases) {
    WSADATA data{};
    EXPECT_EQ(c.result, WSAStartup(c.requested, &data)) << std::hex << c.requested;
    EXPECT_EQ(0x0202, data.wHighVersion);
    // A refused startup is not counted, so it gets no cleanup.
    if (c.result != 0) continue;
    EXPECT_EQ(c.version, data.wVersion) << std::hex << c.requested;
    EXPECT_EQ(0, WSACleanup());
  }
  EXPECT_EQ(WSAEFAULT, WSAStartup(MAKEWORD(2, 2), nullptr));
}

TEST(WSAStartup, SocketsNeedItAndCleanupsMatchStartups) {
  EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
  EXPECT_EQ(SOCKET_ERROR, WSACleanup());
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());

  WSADATA data;
  ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
  ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
  EXPECT_EQ(0, WSACleanup());
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  EXPECT_NE(INVALID_SOCKET, s) << "one startup is still in effect";
  closesocket(s);
  EXPECT_EQ(0, WSACleanup());
  // Two startups have met two cleanups, so a third has nothing to undo.
  EXPECT_EQ(SOCKET_ERROR, WSACleanup());
}

TEST(WSAGetLastError, SharesTheThreadsLastError) {
  WSASetLastError(WSAECONNRESET);
  EXPECT_EQ(static_cast<DWORD>(WSAECONNRESET), GetLastError());
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(ERROR_INVALID_HANDLE, WSAGetLastError());
}

}  // namespace
