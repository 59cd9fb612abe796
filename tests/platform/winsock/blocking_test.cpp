// A thread blocked on a socket must be woken when another thread shuts the socket down or
// closes it; on Linux, closing a descriptor alone does not wake its readers, also after the
// socket took a batch. The idle give-back takes the room of a batch from under a blocked
// receive, which still gets the next datagram.
#include <atomic>
#include <string>

#include "common/idle_give_back.h"

#include "socket_object.h"
#include "thread_state.h"
#include "udp_fixture.h"

namespace {

struct Outcome {
  std::atomic<pid_t> reader{0};
  std::atomic<bool> returned{false};
  int result = 0;
  int error = 0;
};

HANDLE startBlockedReceive(SOCKET s, Outcome* out) {
  return startThread([s, out]() -> DWORD {
    out->reader = currentThreadId();
    char buf[32];
    SOCKADDR_IN from;
    int fromLen = sizeof from;
    out->result = recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &fromLen);
    out->error = WSAGetLastError();
    out->returned = true;
    return 0;
  });
}

// Whether the receiving thread waits in the kernel for a datagram.
bool waitsInTheKernel(const Outcome& out) {
  const pid_t reader = out.reader;
  return sleepsIn(reader, SYS_recvmsg) || sleepsIn(reader, SYS_poll) || sleepsIn(reader, SYS_ppoll);
}

bool holdsRoom(SOCKET s) { return platform::referenceSocket(s)->received_.holdsRoom(); }

// Two datagrams from another socket, received: the first receive took both as a batch.
void takeABatch(SOCKET s, const SOCKADDR_IN& addr, SOCKET sender) {
  for (const char* text : {"one", "two"})
    ASSERT_EQ(3, sendto(sender, text, 3, 0, reinterpret_cast<const SOCKADDR*>(&addr), sizeof addr));
  char buf[8];
  for (int i = 0; i < 2; ++i) ASSERT_EQ(3, recv(s, buf, sizeof buf, 0));
  ASSERT_TRUE(holdsRoom(s));
}

class Blocking : public WinsockTest {
 protected:
  // A socket bound on loopback (that took a batch from `sender` first, when asked) and a
  // receive on it that waits in the kernel.
  void blockAReceive(bool afterABatch, SOCKET sender, SOCKET* s, Outcome* out, HANDLE* thread) {
    SOCKADDR_IN addr;
    *s = boundUdp(&addr);
    if (afterABatch) {
      ASSERT_NO_FATAL_FAILURE(takeABatch(*s, addr, sender));
    }
    *thread = startBlockedReceive(*s, out);
    ASSERT_TRUE(pollUntil([&] { return waitsInTheKernel(*out); }));
    ASSERT_FALSE(out->returned.load()) << "nothing was sent, so the reader is still blocked";
  }
};

TEST_F(Blocking, ShutdownWakesABlockedRecvfrom) {
  SOCKADDR_IN senderAddr;
  SOCKET sender = boundUdp(&senderAddr);
  for (bool afterABatch : {false, true})
  for (int how : {SD_RECEIVE, SD_BOTH}) {
    SCOPED_TRACE(afterABatch ? "after a batch" : "first receive");
    SOCKET s;
    Outcome out;
    HANDLE t;
    ASSERT_NO_FATAL_FAILURE(blockAReceive(afterABatch, sender, &s, &out, &t));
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
  closesocket(sender);
}

TEST_F(Blocking, ClosesocketWakesABlockedRecvfromAndTheSocketIsGone) {
  SOCKADDR_IN senderAddr;
  SOCKET sender = boundUdp(&senderAddr);
  for (bool afterABatch : {false, true}) {
    SCOPED_TRACE(afterABatch ? "after a batch" : "first receive");
    SOCKET s;
    Outcome out;
    HANDLE t;
    ASSERT_NO_FATAL_FAILURE(blockAReceive(afterABatch, sender, &s, &out, &t));
    EXPECT_EQ(0, closesocket(s));
    join(t);
    EXPECT_EQ(SOCKET_ERROR, out.result);
    EXPECT_EQ(WSAEINTR, out.error);
    char buf[4];
    EXPECT_EQ(SOCKET_ERROR, recv(s, buf, sizeof buf, 0)) << "a reader that retries learns the socket is gone";
    EXPECT_EQ(WSAENOTSOCK, WSAGetLastError());
  }
  closesocket(sender);
}

// The room a batch took (up to 1 MiB after joined datagrams) goes at the idle give-back's look
// once the socket took nothing since the look before, also under a blocked receive, which still
// gets the next datagram whole; while a datagram taken is still to be handed out, the room stays.
TEST_F(Blocking, AQuietLookTakesAnIdleSocketsBatchRoomAndItStillReceives) {
  SOCKADDR_IN aAddr, bAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET b = boundUdp(&bAddr);
  for (const char* text : {"one", "two"})
    ASSERT_EQ(3, sendto(a, text, 3, 0, reinterpret_cast<const SOCKADDR*>(&bAddr), sizeof bAddr));
  char buf[8];
  ASSERT_EQ(3, recv(b, buf, sizeof buf, 0));
  // A whole look without a take: the first look saw the batch taken.
  IdleGiveBack::lookNow();
  IdleGiveBack::lookNow();
  EXPECT_TRUE(holdsRoom(b)) << "the room went with a datagram still in it";
  ASSERT_EQ(3, recv(b, buf, sizeof buf, 0));
  EXPECT_EQ(std::string(buf, 3), "two");
  Outcome out;
  HANDLE t = startBlockedReceive(b, &out);
  ASSERT_TRUE(pollUntil([&] { return waitsInTheKernel(out); }));
  IdleGiveBack::lookNow();
  EXPECT_FALSE(holdsRoom(b));
  ASSERT_FALSE(out.returned.load());
  ASSERT_EQ(12, sendto(a, "after quiet!", 12, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  join(t);
  EXPECT_EQ(12, out.result);
  // The next batch makes the room anew.
  ASSERT_NO_FATAL_FAILURE(takeABatch(b, bAddr, a));
  closesocket(a);
  closesocket(b);
}

TEST_F(Blocking, DatagramArrivingWakesTheReader) {
  SOCKADDR_IN aAddr, bAddr;
  SOCKET a = boundUdp(&aAddr);
  SOCKET b = boundUdp(&bAddr);
  Outcome out;
  HANDLE t = startBlockedReceive(b, &out);
  ASSERT_TRUE(pollUntil([&] { return waitsInTheKernel(out); }));
  ASSERT_EQ(4, sendto(a, "ping", 4, 0, reinterpret_cast<SOCKADDR*>(&bAddr), sizeof bAddr));
  join(t);
  EXPECT_EQ(4, out.result);
  closesocket(a);
  closesocket(b);
}

}  // namespace
