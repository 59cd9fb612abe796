// An attacker on the client's side of the path that sends the client's own sealed control
// packets back to it: it reads each control packet the client sends to the tunnel server
// (every kind but the key exchange's init), changes the command byte in its header, which
// the seal does not cover, to each of the given ones, and sends the copies to the client
// with the server's address and port as source. Runs on a thread of its own in the
// namespace of the thread that starts it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "path_tap.h"

namespace mainwnd_test {

class PacketReflector {
 public:
  // `server`/`port`: the tunnel server. `kinds`: the command bytes each packet is sent back
  // with. At most `maxPerSecond` copies leave a second, so that a client that answers each
  // copy cannot flood the machine.
  PacketReflector(std::string server, uint16_t port, std::vector<uint8_t> kinds, int maxPerSecond);
  ~PacketReflector();
  PacketReflector(const PacketReflector&) = delete;
  PacketReflector& operator=(const PacketReflector&) = delete;

  // Empty when the sockets are open and the thread runs, else why not.
  std::string start();
  void stop();
  // Sealed control packets the client sent while the reflector ran.
  int seen() const { return seen_.load(); }
  // Copies sent back.
  int sent() const { return sent_.load(); }
  // Distinct session ids seen on the wire.
  int sessionsSeen() const { return sessionsSeen_.load(); }

 private:
  void run();

  const std::string server_;
  const uint16_t port_;
  const std::vector<uint8_t> kinds_;
  const int maxPerSecond_;
  PathTap tap_;
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  std::atomic<int> sent_{0};
  std::atomic<int> sessionsSeen_{0};
  std::thread thread_;
};

}  // namespace mainwnd_test
