// An attacker on the client's side of the path that sends sealed control packets back to the
// client with another command byte in their header, which the seal does not cover: either the
// client's own packets to the servers (every kind but the key exchange's init), or the servers'
// packets to the client (every sealed kind: init answers, answers, acknowledgements, ...), at
// once or a while after their originals. Each copy comes from the server's address and port of
// the conversation it was taken from. Runs on a thread of its own in the namespace of the
// thread that starts it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "path_tap.h"

namespace mainwnd_test {

class PacketReflector {
 public:
  enum class Copies { kClientsPackets, kServersPackets };
  struct Options {
    std::vector<std::string> servers;  // the conversations with these are copied
    uint16_t port = 443;
    std::vector<uint8_t> kinds;  // the command bytes each packet is sent back with
    // At most this many copies leave a second, so that a client that answers each copy cannot
    // flood the machine.
    int maxPerSecond = 1000;
    Copies copies = Copies::kClientsPackets;
    int delayMs = 0;            // each copy leaves this long after its original
    std::vector<uint8_t> only;  // when not empty, only packets of these command types are copied
  };

  // The client's packets to `server`, sent back at once.
  PacketReflector(std::string server, uint16_t port, std::vector<uint8_t> kinds, int maxPerSecond);
  explicit PacketReflector(Options options);
  ~PacketReflector();
  PacketReflector(const PacketReflector&) = delete;
  PacketReflector& operator=(const PacketReflector&) = delete;

  // Empty when the sockets are open and the thread runs, else why not.
  std::string start();
  void stop();
  // Sealed control packets copied while the reflector ran.
  int seen() const { return seen_.load(); }
  // Copies sent back.
  int sent() const { return sent_.load(); }
  // Distinct session ids seen on the wire.
  int sessionsSeen() const { return sessionsSeen_.load(); }
  // Distinct sessions whose init the servers answered (when the servers' packets are copied).
  int sessionsStarted() const { return sessionsStarted_.load(); }

 private:
  struct Copy {
    std::chrono::steady_clock::time_point due;
    int sender;
    std::string datagram;
    uint32_t toAddress;  // network order
    uint16_t toPort;     // network order
  };

  void run();
  void sendDue(bool all);

  const Options options_;
  PathTap tap_;
  std::atomic<bool> stop_{false};
  std::atomic<int> seen_{0};
  std::atomic<int> sent_{0};
  std::atomic<int> sessionsSeen_{0};
  std::atomic<int> sessionsStarted_{0};
  std::set<uint64_t> sessions_;         // the thread's
  std::set<uint64_t> started_;          // the thread's
  std::deque<Copy> waiting_;            // the thread's, in the order they are due
  std::chrono::steady_clock::time_point second_;  // the thread's: the rate's current second
  int inThisSecond_ = 0;                // the thread's
  std::thread thread_;
};

}  // namespace mainwnd_test
