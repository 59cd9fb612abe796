// Helpers for tests that run client sessions: a call completion that records
// what it was told, waits with deadlines, and thread and descriptor counts.
#pragma once

#include <winsock2.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kivnet/blocking_queue.h"
#include "kivnet/callbacks.h"
#include "kivnet/session_config.h"
#include "kivnet/udp_client_session.h"

namespace kivtest {

using Clock = std::chrono::steady_clock;

inline long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Every onResponse and onFailure it gets, with the time of the first.
class RecordingCallback final : public kiv::RpcCallback {
 public:
  void onResponse(const std::string& reply) override;
  void onFailure(int code, const std::string& reason) override;

  // Waits until the first completion; false when `ms` ran out first.
  bool waitDone(long long ms);
  int responses() const;
  int failures() const;
  int completions() const { return responses() + failures(); }
  std::string reply() const;
  int code() const;
  std::string reason() const;
  Clock::time_point doneAt() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable done_;
  int responses_ = 0;
  int failures_ = 0;
  std::string reply_;
  int code_ = 0;
  std::string reason_;
  Clock::time_point doneAt_;
};

// Pops a notice, waiting at most `ms`.
bool popNotify(kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue, kiv::udpcomm::SessionNotify& out, long long ms);

// Polls `condition` every 5 ms until it holds or `ms` has passed.
template <typename F>
bool eventually(long long ms, F condition) {
  auto start = Clock::now();
  for (;;) {
    if (condition()) return true;
    if (msSince(start) >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int threadCount();
int openDescriptorCount();

// WinSock stays started for the whole test program.
void startWinsock();

kiv::udpcomm::UdpSessionConfig testSessionConfig();
std::string randomBytes(size_t n, uint32_t seed);

}  // namespace kivtest
