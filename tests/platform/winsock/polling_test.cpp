/*
 * Checks select and WSAPoll on UDP sockets: the layout of fd_set, which sockets come back as
 * ready, how timeouts and unknown sockets are reported, and what ends a blocked poll. The fixture
 * starts WinSock before each test and cleans up after it. Readability is produced by sending a
 * one-byte loopback datagram to a bound socket.
 */
#include <atomic>

#include "thread_state.h"
#include "udp_fixture.h"

namespace {

using Polling = WinsockTest;

TEST_F(Polling, FdSetIsACountAndAnArrayOfSockets) {
  fd_set set;
  FD_ZERO(&set);
  EXPECT_EQ(0u, set.fd_count);
  // 100 and 200 are plain numbers, not open sockets: the macros only store and compare values.
  FD_SET(static_cast<SOCKET>(100), &set);
  FD_SET(static_cast<SOCKET>(200), &set);
  FD_SET(static_cast<SOCKET>(100), &set);
  EXPECT_EQ(2u, set.fd_count) << "adding a socket twice keeps one entry";
  EXPECT_EQ(100u, set.fd_array[0]);
  EXPECT_TRUE(FD_ISSET(static_cast<SOCKET>(200), &set));
  FD_CLR(static_cast<SOCKET>(100), &set);
  EXPECT_FALSE(FD_ISSET(static_cast<SOCKET>(100), &set));
  EXPECT_EQ(1u, set.fd_count);
  EXPECT_EQ(64, FD_SETSIZE);
}

TEST_F(Polling, SelectReportsReadableSocketsAndTimesOut) {
  SOCKADDR_IN aAddr, bAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET b = boundUdp(&bAddr);
  fd_set reads;
  FD_ZERO(&reads);
  FD_SET(a, &reads);
  FD_SET(b, &reads);
  timeval tv{0, 50000};
  EXPECT_EQ(0, select(0, &reads, nullptr, nullptr, &tv));
  EXPECT_EQ(0u, reads.fd_count);

  ASSERT_EQ(1, sendto(a, "x", 1, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  // select rewrites the sets it is given, and the timeout left this one empty, so both sockets are
  // added again.
  FD_ZERO(&reads);
  FD_SET(a, &reads);
  FD_SET(b, &reads);
  fd_set writes;
  FD_ZERO(&writes);
  FD_SET(a, &writes);
  tv = timeval{5, 0};
  // The result counts ready sockets over both sets: b readable and a writable make 2. Nothing was
  // sent to a, so it drops out of reads and b moves to index 0.
  EXPECT_EQ(2, select(0, &reads, &writes, nullptr, &tv));
  ASSERT_EQ(1u, reads.fd_count);
  EXPECT_EQ(b, reads.fd_array[0]);
  EXPECT_TRUE(FD_ISSET(a, &writes));
  closesocket(a);
  closesocket(b);
}

TEST_F(Polling, SelectNeedsSockets) {
  fd_set empty;
  FD_ZERO(&empty);
  timeval tv{0, 0};
  EXPECT_EQ(SOCKET_ERROR, select(0, &empty, &empty, &empty, &tv));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  fd_set bogus;
  FD_ZERO(&bogus);
  FD_SET(static_cast<SOCKET>(12345), &bogus);
  EXPECT_EQ(SOCKET_ERROR, select(0, &bogus, nullptr, nullptr, &tv));
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
}

TEST_F(Polling, WsaPollReportsReadinessInWin32Flags) {
  SOCKADDR_IN aAddr;
  SOCKET a = boundUdp(&aAddr);
  WSAPOLLFD fds[2] = {{a, POLLRDNORM, 0}, {static_cast<SOCKET>(12345), POLLRDNORM, 0}};
  EXPECT_EQ(1, WSAPoll(fds, 2, 0)) << "only the unknown socket has something to say";
  EXPECT_EQ(0, fds[0].revents);
  EXPECT_EQ(POLLNVAL, fds[1].revents);
  ASSERT_EQ(1, sendto(a, "x", 1, 0, reinterpret_cast<SOCKADDR*>(&aAddr), sizeof aAddr));
  fds[0] = {a, POLLRDNORM | POLLWRNORM, 0};
  // The result counts entries, not flags: a is both readable and writable, yet adds 1.
  EXPECT_EQ(1, WSAPoll(fds, 1, 1000));
  EXPECT_EQ(POLLRDNORM | POLLWRNORM, fds[0].revents);
  // The same unknown socket was merely flagged POLLNVAL beside a valid one; alone in the array it
  // makes the whole call fail.
  WSAPOLLFD none = {static_cast<SOCKET>(12345), POLLRDNORM, 0};
  EXPECT_EQ(SOCKET_ERROR, WSAPoll(&none, 1, 0));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  closesocket(a);
}

TEST_F(Polling, BlockedWsaPollIsWokenByShutdownAndByClose) {
  for (bool close : {false, true}) {
    SOCKADDR_IN aAddr;
    SOCKET a = boundUdp(&aAddr);
    std::atomic<bool> returned{false};
    std::atomic<pid_t> poller{0};
    // Plain variables suffice here because they are read only after join; returned and poller are
    // read while the thread runs.
    SHORT revents = 0;
    int result = 0;
    HANDLE t = startThread([&]() -> DWORD {
      poller = currentThreadId();
      WSAPOLLFD fd = {a, POLLRDNORM, 0};
      result = WSAPoll(&fd, 1, -1);
      revents = fd.revents;
      returned = true;
      return 0;
    });
    // Waits until the thread sleeps in the system call, so that the shutdown or close meets a poll
    // already blocked rather than one about to start.
    ASSERT_TRUE(pollUntil([&] { return sleepsIn(poller, SYS_poll) || sleepsIn(poller, SYS_ppoll); }));
    ASSERT_FALSE(returned.load());
    if (close) {
      closesocket(a);
    } else {
      shutdown(a, SD_BOTH);
    }
    join(t);
    EXPECT_EQ(1, result);
    if (close) {
      EXPECT_EQ(POLLNVAL, revents);
    } else {
      EXPECT_NE(0, revents & (POLLRDNORM | POLLHUP));
      closesocket(a);
    }
  }
}

}  // namespace
