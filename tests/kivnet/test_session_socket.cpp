// A session socket's datagrams through the system's UDP offloads: what sendDatagrams sends
// arrives as the same datagrams in order, and joined datagrams the reader takes are handed
// to the session one by one with their own sizes.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>
#include <vector>

#include "session_socket_fixture.h"

using kivtest::datagramsOf;
using kivtest::join;
using kivtest::repeat;
using kivtest::SessionSocketOffloads;

namespace {

TEST_F(SessionSocketOffloads, DatagramsSentInRunsArriveOneByOneInOrder) {
  const std::vector<std::vector<size_t>> cases = {
      repeat(1400, 40),                                   // one run of equal datagrams
      join(repeat(1400, 10), {700}),                      // a shorter datagram closes the run
      {300, 1400, 1400, 200, 200, 200, 1500, 90},         // sizes that change all the time
      repeat(1200, 130),                                  // more than one segmented send takes
      join(join(repeat(1000, 3), {1200}), repeat(1000, 3)),  // a longer one breaks the run
  };
  std::vector<std::string> all;
  for (const auto& sizes : cases) {
    const std::vector<std::string> sent = datagramsOf(sizes);
    ASSERT_EQ(sent.size(), send(sent));
    all.insert(all.end(), sent.begin(), sent.end());
    const std::vector<std::string> received = session_->waitFor(all.size());
    ASSERT_EQ(all.size(), received.size());
    EXPECT_EQ(all, received);
  }
  // The reader asked the system to join datagrams, so the runs above came joined.
  DWORD coalesced = 0;
  int length = sizeof coalesced;
  ASSERT_EQ(0, getsockopt(receiver_->socket(), IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE,
                          reinterpret_cast<char*>(&coalesced), &length));
  EXPECT_GT(coalesced, 60000u);
}

TEST_F(SessionSocketOffloads, ARunRefusedForItsAddressLeavesSegmentedSendsOn) {
  ASSERT_TRUE(waitForCoalescing());
  // A port 0 is refused with WSAEINVAL, the error a system without segmentation gives too.
  SOCKADDR_IN noPort = to_;
  noPort.sin_port = 0;
  const std::vector<std::string> run = datagramsOf(repeat(1200, 8));
  WSASetLastError(0);
  EXPECT_EQ(0u, sendTo(run, noPort));
  EXPECT_EQ(WSAEINVAL, WSAGetLastError());

  ASSERT_EQ(run.size(), send(run));
  EXPECT_EQ(run, session_->waitFor(run.size()));
  EXPECT_GT(session_->joinedReceives(), 0u) << "the run after the refusal went out one by one";
}

}  // namespace
