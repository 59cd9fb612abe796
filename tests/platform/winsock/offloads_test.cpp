// UDP segmentation offloads through WinSock's face: WSASendMsg with UDP_SEND_MSG_SIZE cuts a
// message into datagrams (also where the kernel refuses a segmented send), and a socket with
// receive coalescing gets joined datagrams from WSARecvMsg with their size in
// UDP_COALESCED_INFO, which split back into the datagrams sent.
#include <mswsock.h>

#include <string>
#include <vector>

#include "linux_values.h"
#include "udp_fixture.h"

namespace {

class UdpOffloads : public WinsockTest {
 protected:
  void SetUp() override {
    WinsockTest::SetUp();
    receiver_ = boundUdp(&to_);
    sender_ = boundUdp(&from_);
    int room = 4 << 20;
    setsockopt(receiver_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    GUID id = WSAID_WSARECVMSG;
    DWORD returned = 0;
    ASSERT_EQ(0, WSAIoctl(receiver_, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg_, sizeof recvMsg_,
                          &returned, nullptr, nullptr));
    ASSERT_EQ(sizeof recvMsg_, returned);
  }
  void TearDown() override {
    closesocket(receiver_);
    closesocket(sender_);
    WinsockTest::TearDown();
  }

  // Bytes 0, 1, 2, ... so that every datagram's place in the message shows.
  static std::string message(size_t length) {
    std::string m(length, '\0');
    for (size_t i = 0; i < length; ++i) m[i] = static_cast<char>(i * 7 + i / 251);
    return m;
  }

  // WSASendMsg of the message in the given pieces, cut into datagrams of segmentSize.
  int sendSegmented(const std::string& m, DWORD segmentSize, std::vector<size_t> pieces = {}) {
    if (pieces.empty()) pieces.push_back(m.size());
    std::vector<WSABUF> buffers;
    size_t at = 0;
    for (size_t piece : pieces) {
      buffers.push_back(WSABUF{static_cast<ULONG>(piece), const_cast<char*>(m.data()) + at});
      at += piece;
    }
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(DWORD))] = {};
    WSAMSG msg{};
    msg.name = reinterpret_cast<LPSOCKADDR>(&to_);
    msg.namelen = sizeof to_;
    msg.lpBuffers = buffers.data();
    msg.dwBufferCount = static_cast<ULONG>(buffers.size());
    msg.Control = WSABUF{sizeof control, control};
    WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg);
    c->cmsg_len = WSA_CMSG_LEN(sizeof(DWORD));
    c->cmsg_level = IPPROTO_UDP;
    c->cmsg_type = UDP_SEND_MSG_SIZE;
    memcpy(WSA_CMSG_DATA(c), &segmentSize, sizeof segmentSize);
    DWORD sent = 0;
    if (WSASendMsg(sender_, &msg, 0, &sent, nullptr, nullptr) != 0) return -WSAGetLastError();
    return static_cast<int>(sent);
  }

  // One message from WSARecvMsg: its bytes, and its datagram size (0 when not joined).
  struct Received {
    std::string bytes;
    DWORD segmentSize = 0;
    ULONG flags = 0;
  };
  Received receive(ULONG controlRoom = WSA_CMSG_SPACE(sizeof(DWORD))) {
    Received r;
    std::vector<char> buffer(65536);
    alignas(WSACMSGHDR) char control[64] = {};
    SOCKADDR_IN source{};
    WSABUF data{static_cast<ULONG>(buffer.size()), buffer.data()};
    WSAMSG msg{};
    msg.name = reinterpret_cast<LPSOCKADDR>(&source);
    msg.namelen = sizeof source;
    msg.lpBuffers = &data;
    msg.dwBufferCount = 1;
    msg.Control = WSABUF{controlRoom, control};
    DWORD n = 0;
    EXPECT_EQ(0, recvMsg_(receiver_, &msg, &n, nullptr, nullptr)) << WSAGetLastError();
    EXPECT_EQ(from_.sin_port, source.sin_port);
    r.bytes.assign(buffer.data(), n);
    r.flags = msg.dwFlags;
    for (WSACMSGHDR* c = WSA_CMSG_FIRSTHDR(&msg); c != nullptr; c = WSA_CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_UDP && c->cmsg_type == UDP_COALESCED_INFO)
        memcpy(&r.segmentSize, WSA_CMSG_DATA(c), sizeof r.segmentSize);
    }
    return r;
  }

  // The datagrams of a received message, split at its datagram size.
  static std::vector<std::string> split(const Received& r) {
    std::vector<std::string> out;
    const size_t step = r.segmentSize ? r.segmentSize : r.bytes.size();
    for (size_t at = 0; at < r.bytes.size(); at += step) out.push_back(r.bytes.substr(at, step));
    return out;
  }

  // Datagrams received one by one (no coalescing) until the message is complete.
  std::vector<std::string> receiveEach(size_t total) {
    std::vector<std::string> out;
    size_t got = 0;
    while (got < total) {
      Received r = receive();
      EXPECT_EQ(0u, r.segmentSize);
      if (r.bytes.empty()) break;
      got += r.bytes.size();
      out.push_back(r.bytes);
    }
    return out;
  }

  static std::vector<std::string> expected(const std::string& m, size_t segmentSize) {
    std::vector<std::string> out;
    for (size_t at = 0; at < m.size(); at += segmentSize) out.push_back(m.substr(at, segmentSize));
    return out;
  }

  SOCKET receiver_ = INVALID_SOCKET;
  SOCKET sender_ = INVALID_SOCKET;
  SOCKADDR_IN to_{};
  SOCKADDR_IN from_{};
  LPFN_WSARECVMSG recvMsg_ = nullptr;
};

TEST_F(UdpOffloads, SegmentedSendArrivesAsDatagramsOfTheSizeAsked) {
  struct Case {
    size_t length;
    DWORD segmentSize;
    std::vector<size_t> pieces;
  } cases[] = {
      {3000, 1000, {}},              // whole segments
      {2500, 1000, {}},              // a short last segment
      {999, 1000, {}},               // one datagram shorter than a segment
      {1000, 1000, {}},              // exactly one segment
      {150 * 600, 600, {}},          // more segments than one segmented send may carry
      {4100, 1400, {100, 3000, 1000}},  // the message given in pieces that do not fall on segments
      {2500, 1000, {1000, 1000, 500}},  // a piece per datagram, the last one short
      {150 * 600, 600, std::vector<size_t>(150, 600)},  // a piece per datagram, more than one send carries
      {2000, 1000, {1000, 1000, 0}},    // an empty last piece does not make a datagram of its own
  };
  for (const Case& c : cases) {
    const std::string m = message(c.length);
    ASSERT_EQ(static_cast<int>(c.length), sendSegmented(m, c.segmentSize, c.pieces)) << c.length;
    EXPECT_EQ(expected(m, c.segmentSize), receiveEach(c.length)) << c.length << "/" << c.segmentSize;
  }
}

TEST_F(UdpOffloads, RefusedSegmentedSendFallsBackToSingleDatagrams) {
  // Linux's SO_NO_CHECK (no UDP checksums) makes the kernel refuse every segmented send.
  const int on = 1;
  ASSERT_EQ(0, setsockopt(sender_, SOL_SOCKET, linuxValue("SO_NO_CHECK"), reinterpret_cast<const char*>(&on), sizeof on));
  for (int round = 0; round < 3; ++round) {
    const std::string m = message(3300);
    // The last round gives a piece per datagram, which goes to the kernel without being joined.
    const std::vector<size_t> pieces = round == 2 ? std::vector<size_t>{1000, 1000, 1000, 300} : std::vector<size_t>{};
    ASSERT_EQ(3300, sendSegmented(m, 1000, pieces)) << "round " << round;
    EXPECT_EQ(expected(m, 1000), receiveEach(m.size())) << "round " << round;
  }
}

TEST_F(UdpOffloads, ASendRefusedForItsAddressLeavesSegmentedSendsOn) {
  DWORD size = 65535;
  ASSERT_EQ(0, setsockopt(receiver_, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<const char*>(&size),
                          sizeof size));
  // The kernel refuses a port 0 with EINVAL, as it refuses a segment too large for the path.
  const SOCKADDR_IN good = to_;
  to_.sin_port = 0;
  const std::string m = message(3000);
  EXPECT_EQ(-WSAEINVAL, sendSegmented(m, 1000));
  to_ = good;
  ASSERT_EQ(3000, sendSegmented(m, 1000));
  // On the loopback only a segmented send arrives joined.
  EXPECT_EQ(1000u, receive().segmentSize);
}

TEST_F(UdpOffloads, CoalescedReceiveSplitsBackIntoTheDatagramsSent) {
  DWORD size = 65535;
  ASSERT_EQ(0, setsockopt(receiver_, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<const char*>(&size),
                          sizeof size));
  DWORD read = 0;
  int readLength = sizeof read;
  ASSERT_EQ(0, getsockopt(receiver_, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<char*>(&read),
                          &readLength));
  EXPECT_EQ(65535u, read);

  const std::string m = message(3500);
  ASSERT_EQ(3500, sendSegmented(m, 1000));
  Received joined = receive();
  EXPECT_EQ(1000u, joined.segmentSize);
  EXPECT_EQ(0u, joined.flags);
  EXPECT_EQ(expected(m, 1000), split(joined));

  // A lone datagram comes without the control message.
  const std::string single = message(700);
  ASSERT_EQ(700, sendto(sender_, single.data(), 700, 0, reinterpret_cast<SOCKADDR*>(&to_), sizeof to_));
  Received lone = receive();
  EXPECT_EQ(0u, lone.segmentSize);
  EXPECT_EQ(single, lone.bytes);

  // No room for the control message: the data still arrives, the loss is flagged.
  ASSERT_EQ(2000, sendSegmented(message(2000), 1000));
  Received cut = receive(8);
  EXPECT_EQ(2000u, cut.bytes.size());
  EXPECT_EQ(static_cast<ULONG>(MSG_CTRUNC), cut.flags);
}

TEST_F(UdpOffloads, AJoinedDatagramLongerThanTheBufferIsReportedCutShortAndItsRestIsGone) {
  DWORD size = 65535;
  ASSERT_EQ(0, setsockopt(receiver_, IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<const char*>(&size),
                          sizeof size));
  ASSERT_EQ(3500, sendSegmented(message(3500), 1000));
  const std::string next = message(300);
  ASSERT_EQ(300, sendto(sender_, next.data(), 300, 0, reinterpret_cast<SOCKADDR*>(&to_), sizeof to_));

  char buffer[2000];
  alignas(WSACMSGHDR) char control[64] = {};
  WSABUF data{sizeof buffer, buffer};
  WSAMSG msg{};
  msg.lpBuffers = &data;
  msg.dwBufferCount = 1;
  msg.Control = WSABUF{sizeof control, control};
  DWORD n = 0;
  EXPECT_EQ(SOCKET_ERROR, recvMsg_(receiver_, &msg, &n, nullptr, nullptr));
  EXPECT_EQ(WSAEMSGSIZE, WSAGetLastError());
  EXPECT_NE(0u, msg.dwFlags & MSG_TRUNC);
  EXPECT_EQ(next, receive().bytes);
}

TEST_F(UdpOffloads, UnknownExtensionAndOverlappedCallsAreRefused) {
  GUID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  LPFN_WSARECVMSG f = nullptr;
  DWORD returned = 0;
  EXPECT_EQ(SOCKET_ERROR, WSAIoctl(receiver_, SIO_GET_EXTENSION_FUNCTION_POINTER, &other, sizeof other, &f, sizeof f,
                                   &returned, nullptr, nullptr));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());
  WSAOVERLAPPED overlapped{};
  WSAMSG msg{};
  EXPECT_EQ(SOCKET_ERROR, WSASendMsg(sender_, &msg, 0, &returned, &overlapped, nullptr));
  EXPECT_EQ(WSAEOPNOTSUPP, WSAGetLastError());
}

TEST(UdpOffloadConstants, KeepWindowsNumbers) {
  EXPECT_EQ(2, UDP_SEND_MSG_SIZE);
  EXPECT_EQ(3, UDP_RECV_MAX_COALESCED_SIZE);
  EXPECT_EQ(3, UDP_COALESCED_INFO);
  EXPECT_EQ(0xC8000006u, static_cast<unsigned>(SIO_GET_EXTENSION_FUNCTION_POINTER));
  EXPECT_EQ(0x0100, MSG_TRUNC);
  EXPECT_EQ(0x0200, MSG_CTRUNC);
}

}  // namespace
