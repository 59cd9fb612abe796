// A sending and a receiving session socket on the loopback, the receiver's reader handing what
// it takes to a session that records it, and datagrams to send.
#pragma once

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivnet/session_socket.h"
#include "kivnet/udp_client_session.h"
#include "session_test_support.h"
#include "thread_state.h"

namespace kivtest {

// Records the datagrams its socket's reader hands it.
class RecordingSession : public kiv::udpcomm::UdpClientSession {
 public:
  RecordingSession() : UdpClientSession(std::string(32, '\x07'), "127.0.0.1", 9, testSessionConfig()) {}

  void handleRcvedUdpPacket(uint8_t* data, size_t length, const SOCKADDR_IN&, const SOCKADDR_IN6&, bool,
                            SOCKET) override {
    std::lock_guard<std::mutex> lock(mutex_);
    datagrams_.emplace_back(reinterpret_cast<const char*>(data), length);
    changed_.notify_all();
  }
  // Joined datagrams: recorded one by one, as the session splits them.
  void handleRcvedUdpPackets(uint8_t* data, size_t total, size_t step, const SOCKADDR_IN& v4, const SOCKADDR_IN6& v6,
                             bool isIPv4, SOCKET socket) override {
    ++joinedReceives_;
    for (size_t at = 0; at < total; at += step)
      handleRcvedUdpPacket(data + at, std::min(step, total - at), v4, v6, isIPv4, socket);
  }

  // The first `count` datagrams received; fewer when they do not come in time.
  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return datagrams_.size() >= count; });
    return datagrams_;
  }

  // Receives that brought joined datagrams: on the loopback, only a segmented send's arrive so.
  size_t joinedReceives() const { return joinedReceives_.load(); }

 private:
  std::atomic<size_t> joinedReceives_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> datagrams_;
};

inline SOCKET boundUdp(SOCKADDR_IN* address) {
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
inline std::vector<std::string> datagramsOf(const std::vector<size_t>& sizes) {
  std::vector<std::string> out;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string d(sizes[i], '\0');
    for (size_t j = 0; j < d.size(); ++j) d[j] = char(i * 31 + j);
    out.push_back(d);
  }
  return out;
}

inline std::vector<size_t> repeat(size_t size, size_t count) { return std::vector<size_t>(count, size); }

inline std::vector<size_t> join(std::vector<size_t> a, const std::vector<size_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Where two lists of datagrams part ("" when they are equal): short enough to read in a
// failure message.
inline std::string firstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
  for (size_t i = 0; i < expected.size() && i < got.size(); ++i) {
    if (expected[i] != got[i])
      return "datagram " + std::to_string(i) + ": " + std::to_string(got[i].size()) + " bytes, expected " +
             std::to_string(expected[i].size()) + (got[i].size() == expected[i].size() ? " (other bytes)" : "");
  }
  if (expected.size() != got.size())
    return std::to_string(got.size()) + " datagrams, expected " + std::to_string(expected.size());
  return "";
}

// The datagrams as sendDatagrams takes them.
inline std::vector<kiv::udpcomm::SessionSocket::Datagram> viewsOf(const std::vector<std::string>& datagrams) {
  std::vector<kiv::udpcomm::SessionSocket::Datagram> views;
  for (const std::string& d : datagrams) views.push_back({reinterpret_cast<const uint8_t*>(d.data()), d.size()});
  return views;
}

class SessionSocketOffloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startWinsock(); }

  void SetUp() override {
    session_ = std::make_shared<RecordingSession>();
    receiver_ = std::make_shared<kiv::udpcomm::SessionSocket>(boundUdp(&to_), true);
    SOCKADDR_IN from{};
    sender_ = std::make_shared<kiv::udpcomm::SessionSocket>(boundUdp(&from), true);
    ASSERT_TRUE(kiv::udpcomm::SessionSocket::startReader(receiver_, session_));
  }

  void TearDown() override {
    if (receiver_) {
      receiver_->retire();
      EXPECT_TRUE(receiver_->waitReaderEnded(10000));
    }
    if (sender_) sender_->retire();
  }

  // Sends them all with sendDatagrams, to the receiver or another address; the number sent.
  size_t send(const std::vector<std::string>& datagrams) { return sendTo(datagrams, to_); }
  size_t sendTo(const std::vector<std::string>& datagrams, const SOCKADDR_IN& to) {
    const std::vector<kiv::udpcomm::SessionSocket::Datagram> views = viewsOf(datagrams);
    return sender_->sendDatagrams(views.data(), views.size(), reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // Whether the receiver's reader has asked the system to join datagrams (it does so as it
  // starts); only datagrams queued after that arrive joined.
  bool waitForCoalescing() {
    return pollUntil([&] {
      DWORD size = 0;
      int length = sizeof size;
      return getsockopt(receiver_->socket(), IPPROTO_UDP, UDP_RECV_MAX_COALESCED_SIZE, reinterpret_cast<char*>(&size),
                        &length) == 0 &&
             size != 0;
    });
  }

  std::shared_ptr<RecordingSession> session_;
  std::shared_ptr<kiv::udpcomm::SessionSocket> receiver_;
  std::shared_ptr<kiv::udpcomm::SessionSocket> sender_;
  SOCKADDR_IN to_{};
};

}  // namespace kivtest
