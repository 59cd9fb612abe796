// WinSock started for each test, and loopback UDP sockets.
#ifndef HARLUNE_TESTS_PLATFORM_UDP_FIXTURE_H
#define HARLUNE_TESTS_PLATFORM_UDP_FIXTURE_H

#include <winsock2.h>
#include <ws2tcpip.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

class WinsockTest : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
  }
  void TearDown() override { WSACleanup(); }

  // A UDP socket bound to 127.0.0.1 on a free port; its address goes to *addr.
  SOCKET boundUdp(SOCKADDR_IN* addr) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(INVALID_SOCKET, s);
    SOCKADDR_IN a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof a));
    int len = sizeof *addr;
    EXPECT_EQ(0, getsockname(s, reinterpret_cast<SOCKADDR*>(addr), &len));
    return s;
  }
};

inline DWORD WINAPI runFunction(LPVOID p) {
  // Owned here so that a thread ending through ExitThread frees it while unwinding.
  std::unique_ptr<std::function<DWORD()>> f(static_cast<std::function<DWORD()>*>(p));
  return (*f)();
}

inline HANDLE startThread(std::function<DWORD()> body) {
  return CreateThread(nullptr, 0, runFunction, new std::function<DWORD()>(std::move(body)), 0, nullptr);
}

inline void join(HANDLE t) {
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  CloseHandle(t);
}

#endif
