/*
 * Relays UDP datagrams between one client and a server on loopback, and slips forged
 * session-failed notices into the stream towards the client. A single thread does the relaying,
 * reads the session id off each client datagram, and forges at once for a changed id and then at
 * intervals for the latest one. Notices leave through the same socket as the server's real
 * replies, so both reach the client from one address. Tests follow progress from other threads
 * through the counts and the timed wait.
 */
#include "forging_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <stdexcept>
#include <vector>

#include "forged_notice.h"
#include "kivnet/outer_layer.h"
#include "kivnet/pack.h"
#include "kivnet/packet_header.h"

namespace kivtest {

namespace {

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// The session id a client's datagram carries in the clear; 0 when none.
uint64_t sessionIdOf(uint8_t* datagram, size_t length) {
  // The unwrapping works on the caller's buffer itself. Nine bytes are the least that can hold an
  // id: one channel byte and eight of id.
  size_t offset = 0, size = 0;
  try {
    if (!kiv::udpcomm::deShufPacketInPlace(datagram, length, offset, size) || size < 9) return 0;
    const uint8_t* data = datagram + offset;
    // Control packets carry it in their header, data-channel packets right after the channel byte.
    if (data[0] == 0) {
      if (size < 1 + kiv::udpcomm::UdpPacketHeader::kSize) return 0;
      kiv::PackReader reader(data + 1, size - 1);
      return kiv::udpcomm::UdpPacketHeader::read(reader).sessionId;
    }
    uint64_t id = 0;
    // Most significant byte first: bytes 00 00 00 00 00 00 01 02 give 258.
    for (int i = 0; i < 8; ++i) id = (id << 8) | data[1 + i];
    return id;
  } catch (...) {
    return 0;
  }
}

}  // namespace

ForgingRelay::ForgingRelay(std::string serverKey, uint16_t serverPort, int everyMs)
    : serverKey_(std::move(serverKey)), everyMs_(everyMs) {
  front_ = socket(AF_INET, SOCK_DGRAM, 0);
  back_ = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in any = loopback(0);
  sockaddr_in server = loopback(serverPort);
  // Binding to port 0 lets the system pick a free port, which getsockname then writes back into
  // `any`. Connecting the back socket fixes its peer, so plain send and recv are enough there.
  socklen_t length = sizeof any;
  if (front_ < 0 || back_ < 0 || bind(front_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      getsockname(front_, reinterpret_cast<sockaddr*>(&any), &length) != 0 ||
      connect(back_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0)
    throw std::runtime_error("ForgingRelay: cannot open its sockets");
  port_ = ntohs(any.sin_port);
  // Started last, because the loop uses both sockets from its first pass.
  thread_ = std::thread([this] { run(); });
}

ForgingRelay::~ForgingRelay() {
  stop_ = true;
  // Joined before the sockets close, since the loop still uses them; its 10 ms poll timeout lets
  // it notice the stop without traffic.
  thread_.join();
  close(front_);
  close(back_);
}

void ForgingRelay::forge(uint64_t sessionId) {
  static std::mt19937 random(11);
  const std::string datagram = forgedSessionFailedDatagram(sessionId, serverKey_, random());
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = client_.address;
  to.sin_port = client_.port;
  if (sendto(front_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
      ssize_t(datagram.size())) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Raised under the mutex so that a waiter cannot check the old count and then miss the
    // notification.
    ++forged_;
    forgedMore_.notify_all();
  }
}

bool ForgingRelay::waitForged(int count, long long ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return forgedMore_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return forged_.load() >= count; });
}

void ForgingRelay::run() {
  using Steady = std::chrono::steady_clock;
  std::vector<uint8_t> buffer(65536);
  uint64_t latest = 0;
  auto nextForgery = Steady::now();
  while (!stop_) {
    pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
    poll(fds, 2, 10);
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t n = recvfrom(front_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n > 0) {
        client_.address = from.sin_addr.s_addr;
        client_.port = from.sin_port;
        haveClient_ = true;
        // Forwarded before the id is read, because reading it unwraps the datagram inside this
        // same buffer.
        send(back_, buffer.data(), size_t(n), 0);
        uint64_t id = sessionIdOf(buffer.data(), size_t(n));
        if (id != 0 && id != latest) {
          ++sessionsSeen_;
          latest = id;
          forge(id);
          nextForgery = Steady::now() + std::chrono::milliseconds(everyMs_);
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = recv(back_, buffer.data(), buffer.size(), 0);
      // Until a client has sent something there is no address to pass replies to.
      if (n > 0 && haveClient_) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = client_.address;
        to.sin_port = client_.port;
        sendto(front_, buffer.data(), size_t(n), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
    if (latest != 0 && Steady::now() >= nextForgery) {
      forge(latest);
      nextForgery = Steady::now() + std::chrono::milliseconds(everyMs_);
    }
  }
}

}  // namespace kivtest
