// A session socket's datagrams through the system's UDP offloads: what sendDatagrams sends
// arrives as the same datagrams in order, and joined datagrams the reader takes are handed
// to the session one by one with their own sizes.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/session_socket.h"
#include "kivnet/udp_client_session.h"
#include "session_test_support.h"

using kiv::udpcomm::SessionSocket;
using kiv::udpcomm::UdpClientSession;

namespace {

// Records the datagrams its socket's reader hands it.
class RecordingSession : public UdpClientSession {
 public:
  RecordingSession() : UdpClientSession(std::string(32, '\x07'), "127.0.0.1", 9, kivtest::testSessionConfig()) {}

  void handleRcvedUdpPacket(uint8_t* data, size_t length, const SOCKADDR_IN&, const SOCKADDR_IN6&, bool,
                            SOCKET) override {
    std::lock_guard<std::mutex> lock(mutex_);
    datagrams_.emplace_back(reinterpret_cast<const char*>(data), length);
    changed_.notify_all();
  }
  // Joined datagrams: recorded one by one, as the session splits them.
  void handleRcvedUdpPackets(uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& v4, const SOCKADDR_IN6& v6,
                             bool isIPv4, SOCKET socket) override {
    for (size_t at = 0; at < total; at += step)
      handleRcvedUdpPacket(data + at, std::min(step, total - at), v4, v6, isIPv4, socket);
  }

  // The first `count` datagrams received; fewer when they do not come in time.
  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return datagrams_.size() >= count; });
    return datagrams_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> datagrams_;
};

SOCKET boundUdp(SOCKADDR_IN* address) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKADDR_IN a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof a));
  int length = sizeof *address;
  EXPECT_EQ(0, getsockname(s, reinterpret_cast<SOCKADDR*>(address), &length));
  int room = 4 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
  return s;
}

// Datagrams of the given sizes, each with bytes of its own.
std::vector<std::string> datagramsOf(const std::vector<size_t>& sizes) {
  std::vector<std::string> out;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string d(sizes[i], '\0');
    for (size_t j = 0; j < d.size(); ++j) d[j] = char(i * 31 + j);
    out.push_back(d);
  }
  return out;
}

std::vector<size_t> repeat(size_t size, size_t count) { return std::vector<size_t>(count, size); }

std::vector<size_t> join(std::vector<size_t> a, const std::vector<size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SessionSocketOffloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { kivtest::startWinsock(); }

  void SetUp() override {
    session_ = std::make_shared<RecordingSession>();
    receiver_ = std::make_shared<SessionSocket>(boundUdp(&to_), true);
    SOCKADDR_IN from{};
    sender_ = std::make_shared<SessionSocket>(boundUdp(&from), true);
    ASSERT_TRUE(SessionSocket::startReader(receiver_, session_));
  }

  void TearDown() override {
    receiver_->retire();
    EXPECT_TRUE(receiver_->waitReaderEnded(10000));
    sender_->retire();
  }

  std::shared_ptr<RecordingSession> session_;
  std::shared_ptr<SessionSocket> receiver_;
  std::shared_ptr<SessionSocket> sender_;
  SOCKADDR_IN to_{};
};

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
    std::vector<SessionSocket::Datagram> run;
    for (const std::string& d : sent) run.push_back({reinterpret_cast<const uint8_t*>(d.data()), d.size()});
    ASSERT_EQ(run.size(), sender_->sendDatagrams(run.data(), run.size(), reinterpret_cast<const sockaddr*>(&to_),
                                                 sizeof to_));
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

}  // namespace
