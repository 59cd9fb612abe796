// An attacker on the client's side of the path: it reads the tunnel session's id off the
// datagrams the client sends to the tunnel server and forges the server's session-failed
// notice for it (the notice is unsealed; the server's key is public), with the server's
// address and port as source. Runs on a thread of its own in the namespace of the thread
// that starts it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "path_tap.h"

namespace mainwnd_test {

class NoticeForger {
 public:
  enum class Mode {
    kEverySecond,     // one notice a second for the latest session seen
    kEachNewSession,  // one notice the moment a session id is first seen
    kOnDemand,        // one notice for the latest session seen at each forgeNow
  };

  // `serverKey`: the service's 32-byte public key; `server`/`port`: the tunnel server.
  NoticeForger(Mode mode, std::string serverKey, std::string server, uint16_t port);
  ~NoticeForger();
  NoticeForger(const NoticeForger&) = delete;
  NoticeForger& operator=(const NoticeForger&) = delete;

  // Empty when the sockets are open and the thread runs, else why not.
  std::string start();
  void stop();
  // kOnDemand: one notice within the thread's next turn (at most 50 ms).
  void forgeNow() { requested_ = true; }
  int sent() const { return sent_.load(); }
  // Distinct session ids seen on the wire.
  int sessionsSeen() const { return sessionsSeen_.load(); }

 private:
  void run();
  void forge(uint64_t sessionId, uint32_t clientAddress, uint16_t clientPort);

  const Mode mode_;
  const std::string serverKey_;
  const std::string server_;
  const uint16_t port_;
  PathTap tap_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> requested_{false};
  std::atomic<int> sent_{0};
  std::atomic<int> sessionsSeen_{0};
  std::thread thread_;
};

}  // namespace mainwnd_test
