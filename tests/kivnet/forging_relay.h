// An attacker on the path between one client and its server, for tests: a
// UDP relay on loopback that passes every datagram on both ways, reads the
// session id off what the client sends, and forges the server's
// session-failed notice for it (the notice is unsealed and the server's key
// is public): the moment a session id first shows, and then every
// `everyMs` for the latest one. The client knows the relay as its server,
// so the forged notices come from the server's address.
// Threads: its own (relaying and forging); the counts are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <string>
#include <thread>

namespace kivtest {

class ForgingRelay {
 public:
  // `serverKey`: the service's 32-byte public key; `serverPort`: the server on 127.0.0.1.
  ForgingRelay(std::string serverKey, uint16_t serverPort, int everyMs);
  ~ForgingRelay();
  ForgingRelay(const ForgingRelay&) = delete;
  ForgingRelay& operator=(const ForgingRelay&) = delete;

  // The port the client is to use.
  uint16_t port() const { return port_; }
  int forged() const { return forged_.load(); }
  // Waits until `count` notices were forged; false when `ms` ran out first.
  bool waitForged(int count, long long ms);
  // Distinct session ids the client used.
  int sessionsSeen() const { return sessionsSeen_.load(); }

 private:
  void run();
  void forge(uint64_t sessionId);

  const std::string serverKey_;
  const int everyMs_;
  int front_ = -1;  // the client's side
  int back_ = -1;   // connected to the server
  uint16_t port_ = 0;
  bool haveClient_ = false;  // the relay thread's own
  struct Endpoint {
    uint32_t address = 0;  // network order
    uint16_t port = 0;     // network order
  } client_;               // the relay thread's own
  std::atomic<bool> stop_{false};
  std::atomic<int> forged_{0};
  std::mutex mutex_;
  std::condition_variable forgedMore_;
  std::atomic<int> sessionsSeen_{0};
  std::thread thread_;
};

}  // namespace kivtest
