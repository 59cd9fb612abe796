// Datagrams that wait together are taken from the kernel in one call, and each recvfrom still
// returns one of them, in order, with its own source; FIONREAD, select and MSG_PEEK see the
// ones taken as WinSock would see them waiting.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "thread_state.h"
#include "udp_fixture.h"

namespace {

class DatagramBatch : public WinsockTest {};

// The bytes the kernel still queues for the local UDP port (its receive queue), or -1.
long kernelQueued(const SOCKADDR_IN& local) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  char wanted[8];
  snprintf(wanted, sizeof wanted, ":%04X", ntohs(local.sin_port));
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state, queues;
    fields >> slot >> address >> remote >> state >> queues;
    if (address.size() > 5 && address.substr(address.size() - 5) == wanted) {
      return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
  }
  return -1;
}

TEST_F(DatagramBatch, WaitingDatagramsAreTakenTogetherAndHandedOutOneByOne) {
  SOCKADDR_IN to{}, fromA{}, fromB{};
  SOCKET receiver = boundUdp(&to);
  SOCKET a = boundUdp(&fromA);
  SOCKET b = boundUdp(&fromB);
  const std::string sent[] = {"one", "second", "3", "fourth datagram", "fifth"};
  for (int i = 0; i < 5; ++i) {
    SOCKET s = i % 2 == 0 ? a : b;
    ASSERT_EQ(static_cast<int>(sent[i].size()),
              sendto(s, sent[i].data(), static_cast<int>(sent[i].size()), 0, reinterpret_cast<SOCKADDR*>(&to), sizeof to));
  }
  ASSERT_GT(kernelQueued(to), 0);

  char buffer[64];
  SOCKADDR_IN source{};
  int sourceLen = sizeof source;
  // A peek leaves the datagram for the next call.
  ASSERT_EQ(3, recvfrom(receiver, buffer, sizeof buffer, MSG_PEEK, reinterpret_cast<SOCKADDR*>(&source), &sourceLen));
  EXPECT_EQ(0, kernelQueued(to)) << "every waiting datagram was taken at once";
  for (int i = 0; i < 5; ++i) {
    u_long waiting = 0;
    ASSERT_EQ(0, ioctlsocket(receiver, FIONREAD, &waiting));
    EXPECT_EQ(sent[i].size(), waiting) << "FIONREAD: the next datagram";
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(receiver, &readable);
    timeval none{0, 0};
    EXPECT_EQ(1, select(0, &readable, nullptr, nullptr, &none)) << "select sees datagram " << i;
    sourceLen = sizeof source;
    if (i == 3) {
      // Too short a buffer: the start of the datagram and WSAEMSGSIZE; the next is not lost.
      EXPECT_EQ(SOCKET_ERROR, recvfrom(receiver, buffer, 6, 0, reinterpret_cast<SOCKADDR*>(&source), &sourceLen));
      EXPECT_EQ(WSAEMSGSIZE, WSAGetLastError());
      EXPECT_EQ("fourth", std::string(buffer, 6));
    } else {
      const int n = recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<SOCKADDR*>(&source), &sourceLen);
      ASSERT_EQ(static_cast<int>(sent[i].size()), n);
      EXPECT_EQ(sent[i], std::string(buffer, n));
    }
    EXPECT_EQ(static_cast<int>(sizeof(SOCKADDR_IN)), sourceLen);
    EXPECT_EQ((i % 2 == 0 ? fromA : fromB).sin_port, source.sin_port) << "datagram " << i;
  }
  u_long waiting = 1;
  ASSERT_EQ(0, ioctlsocket(receiver, FIONREAD, &waiting));
  EXPECT_EQ(0u, waiting);
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(receiver, &readable);
  timeval none{0, 0};
  EXPECT_EQ(0, select(0, &readable, nullptr, nullptr, &none));

  // With nothing taken and nothing waiting, a receive waits in the kernel as before: the
  // datagram is sent once it does.
  const pid_t receiving = currentThreadId();
  HANDLE later = startThread([&] {
    pollUntil([&] {
      return sleepsIn(receiving, SYS_recvmsg) || sleepsIn(receiving, SYS_recvmmsg) || sleepsIn(receiving, SYS_poll) ||
             sleepsIn(receiving, SYS_ppoll);
    });
    sendto(a, "late", 4, 0, reinterpret_cast<SOCKADDR*>(&to), sizeof to);
    return DWORD{0};
  });
  EXPECT_EQ(4, recv(receiver, buffer, sizeof buffer, 0));
  join(later);
  closesocket(a);
  closesocket(b);
  closesocket(receiver);
}

// FIONREAD with nothing taken takes what waits, so that the receive after it needs no system
// call; each receive still gets the next datagram whole, and FIONREAD its size first.
TEST_F(DatagramBatch, FionreadTakesTheWaitingDatagramsForTheReceivesAfterIt) {
  SOCKADDR_IN to{}, from{};
  SOCKET receiver = boundUdp(&to);
  SOCKET sender = boundUdp(&from);
  const size_t sizes[] = {1350, 1, 700, 1350, 65507};
  std::string sent[5];
  for (int i = 0; i < 5; ++i) {
    sent[i] = std::string(sizes[i], static_cast<char>('a' + i));
    ASSERT_EQ(static_cast<int>(sizes[i]), sendto(sender, sent[i].data(), static_cast<int>(sizes[i]), 0,
                                                 reinterpret_cast<SOCKADDR*>(&to), sizeof to));
  }
  std::string buffer(65536, '\0');
  for (int i = 0; i < 5; ++i) {
    u_long waiting = 0;
    ASSERT_EQ(0, ioctlsocket(receiver, FIONREAD, &waiting));
    EXPECT_EQ(sizes[i], waiting) << "datagram " << i;
    if (i == 0) {
      EXPECT_EQ(0, kernelQueued(to)) << "FIONREAD took the waiting datagrams";
    }
    const int n = recv(receiver, &buffer[0], static_cast<int>(buffer.size()), 0);
    ASSERT_EQ(static_cast<int>(sizes[i]), n);
    EXPECT_EQ(sent[i], buffer.substr(0, n));
  }
  u_long waiting = 1;
  ASSERT_EQ(0, ioctlsocket(receiver, FIONREAD, &waiting));
  EXPECT_EQ(0u, waiting);
  closesocket(sender);
  closesocket(receiver);
}

// An error the kernel reports while FIONREAD takes datagrams (here an ICMP port unreachable
// for a connected socket) belongs to the next receive: FIONREAD succeeds, the receive fails
// with it, and the one after sees the socket as before.
TEST_F(DatagramBatch, AnErrorMetByFionreadIsLeftForTheNextReceive) {
  SOCKADDR_IN gone{};
  SOCKET closed = boundUdp(&gone);
  closesocket(closed);
  SOCKADDR_IN local{};
  SOCKET s = boundUdp(&local);
  ASSERT_EQ(0, connect(s, reinterpret_cast<SOCKADDR*>(&gone), sizeof gone));
  u_long nonBlocking = 1;
  ASSERT_EQ(0, ioctlsocket(s, FIONBIO, &nonBlocking));
  ASSERT_EQ(1, send(s, "x", 1, 0));
  // The refusal makes the socket readable once it has arrived.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  timeval limit{10, 0};
  ASSERT_EQ(1, select(0, &readable, nullptr, nullptr, &limit));

  u_long waiting = 1;
  ASSERT_EQ(0, ioctlsocket(s, FIONREAD, &waiting));
  EXPECT_EQ(0u, waiting);
  char buffer[16];
  EXPECT_EQ(SOCKET_ERROR, recv(s, buffer, sizeof buffer, 0));
  EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError()) << "the refusal reaches the receive";
  EXPECT_EQ(SOCKET_ERROR, recv(s, buffer, sizeof buffer, 0));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  closesocket(s);
}

}  // namespace
