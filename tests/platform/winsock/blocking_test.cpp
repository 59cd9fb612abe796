// A thread blocked on a socket must be woken when another thread shuts the socket down or
// closes it; on Linux, closing a descriptor alone does not wake its readers.
#include <atomic>

#include "udp_fixture.h"

namespace {

using Blocking = WinsockTest;

struct Outcome {
  std::atomic<bool> returned{false};
  int result = 0;
  int error = 0;
};

HANDLE startBlockedReceive(SOCKET s, Outcome* out) {
  return startThread([s, out]() -> DWORD {
    char buf[32];
    SOCKADDR_IN from;
    int fromLen = sizeof from;
    out->result = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLen);
    out->error = WSAGetLastError();
    out->returned = true;
    return 0;
  });
}

TEST_F(Blocking, ShutdownWakesABlockedRecvfrom) {
  for (int how : {SD_RECEIVE, SD_BOTH}) {
    SOCKADDR_IN addr;
    SOCKET s = boundUdp(&addr);
    Outcome out;
    HANDLE t = startBlockedReceive(s, &out);
    Sleep(100);
    ASSERT_FALSE(out.returned.load()) << "nothing was sent, so the reader is still blocked";
    EXPECT_EQ(0, shutdown(s, how)) << "succeeds on an unconnected datagram socket";
    join(t);
    EXPECT_TRUE(out.returned.load());
    EXPECT_EQ(SOCKET_ERROR, out.result);
    EXPECT_EQ(WSAESHUTDOWN, out.error);
    char buf[4];
    EXPECT_EQ(SOCKET_ERROR, recv(s, buf, sizeof buf, 0)) << "later receives fail at once, no busy zero reads";
    EXPECT_EQ(WSAESHUTDOWN, WSAGetLastError());
    closesocket(s);
  }
}

TEST_F(Blocking, ClosesocketWakesABlockedRecvfromAndTheSocketIsGone) {
  SOCKADDR_IN addr;
  SOCKET s = boundUdp(&addr);
  Outcome out;
  HANDLE t = startBlockedReceive(s, &out);
  Sleep(100);
  ASSERT_FALSE(out.returned.load());
  EXPECT_EQ(0, closesocket(s));
  join(t);
  EXPECT_EQ(SOCKET_ERROR, out.result);
  EXPECT_EQ(WSAEINTR, out.error);
  char buf[4];
  EXPECT_EQ(SOCKET_ERROR, recv(s, buf, sizeof buf, 0)) << "a reader that retries learns the socket is gone";
  EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
}

TEST_F(Blocking, DatagramArrivingWakesTheReader) {
  SOCKADDR_IN aAddr, bAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET b = boundUdp(&bAddr);
  Outcome out;
  HANDLE t = startBlockedReceive(b, &out);
  Sleep(50);
  ASSERT_EQ(4, sendto(a, "ping", 4, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  join(t);
  EXPECT_EQ(4, out.result);
  closesocket(a);
  closesocket(b);
}

}  // namespace
