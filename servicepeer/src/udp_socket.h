// The peer's UDP socket and the wake-up that lets its service thread stop.
//
// Plain POSIX sockets rather than the platform layer's Win32 face: the peer is
// a test tool that stands outside the program, and poll() over the socket and
// an eventfd gives its single service thread a clean stop and timer wait.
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
  std::string buffer_;
};

std::string addressText(const sockaddr_in& address);
bool sameAddress(const sockaddr_in& a, const sockaddr_in& b);

}  // namespace servicepeer
