// The peer's UDP socket and the wake-up that lets its service thread stop.
//
// Plain POSIX sockets rather than the platform layer's Win32 face: the peer is
// a test tool that stands outside the program, and poll() over the socket and
// an eventfd gives its single service thread a clean stop and timer wait.
// It uses the kernel's UDP offloads where it has them: datagrams of one sender
// arrive joined (UDP_GRO) and are handed out one by one; a batch's runs of
// equal-sized datagrams to one address leave as one segmented send
// (UDP_SEGMENT), the rest (and every run the kernel refuses) one by one.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace servicepeer {

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Throws std::invalid_argument for an address that is not dotted IPv4,
  // std::system_error when the socket cannot be made or bound.
  void open(const std::string& address, uint16_t port);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  uint16_t port() const { return port_; }

  // Waits until a datagram is readable, wake() was called or the time-out
  // passed. True when the socket is readable.
  bool wait(int timeoutMs);
  void wake();
  // One datagram without blocking; false when none is waiting.
  bool receive(std::string& bytes, sockaddr_in& from);
  // Datagrams received joined and segmented sends made (for tests and benchmarks).
  uint64_t joinedReceives() const { return joinedReceives_; }
  uint64_t segmentedSends() const { return segmentedSends_; }
  // False (with errno) when the system refused the datagram.
  bool sendTo(const std::string& bytes, const sockaddr_in& to);
  struct OutDatagram {
    const std::string* bytes;
    const sockaddr_in* to;
  };
  // Sends them in order with as few system calls as it takes; `refused` is
  // called (errno set) with the index of each datagram the system refused.
  void sendBatch(const OutDatagram* datagrams, size_t count, const std::function<void(size_t)>& refused);

 private:
  int fd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  // Sends the datagrams, which share one address and one size (the last may be shorter),
  // as one segmented send. False when the kernel refused it.
  bool sendSegmented(const OutDatagram* datagrams, size_t count);
  static size_t runEnd(const OutDatagram* datagrams, size_t first, size_t count);
  // Datagrams [first, end) in batches of one system call each.
  void sendEach(const OutDatagram* datagrams, size_t first, size_t end, const std::function<void(size_t)>& refused);

  std::string buffer_;
  // A joined datagram being handed out: its bytes in buffer_, its sender, the size of its
  // datagrams, and where the next one starts.
  size_t joinedLength_ = 0;
  size_t joinedSize_ = 0;
  size_t joinedNext_ = 0;
  sockaddr_in joinedFrom_{};
  bool segmenting_ = true;
  uint64_t joinedReceives_ = 0;
  uint64_t segmentedSends_ = 0;
};

std::string addressText(const sockaddr_in& address);
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b);

}  // namespace servicepeer
