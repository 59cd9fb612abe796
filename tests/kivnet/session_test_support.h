// Helpers for tests that run client sessions: a call completion that records
// what it was told, waits with deadlines, and thread and descriptor counts.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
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

// A session clock the test moves itself: a session made with it sees time
// pass only when the test says so. Starts on a whole second.
class VirtualClock {
 public:
  VirtualClock() : now_(std::make_shared<std::atomic<uint64_t>>(1000000)) {}
  uint64_t now() const { return now_->load(); }
  void advance(uint64_t ms) { now_->fetch_add(ms); }
  // For UdpSessionConfig::clock; stays valid however long the session lives.
  std::function<uint64_t()> function() const {
    auto now = now_;
    return [now] { return now->load(); };
  }

 private:
  std::shared_ptr<std::atomic<uint64_t>> now_;
};

// Moves `clock` on by `stepMs` at a time, `totalMs` in all, and gives the
// session its resend pass at each step on this thread (the resend thread's
// passes see the same time); stops early once `stop` holds after a pass.
// The virtual milliseconds moved.
uint64_t runResendPasses(kiv::udpcomm::UdpClientSession& session, VirtualClock& clock, uint64_t totalMs,
                         uint64_t stepMs, const std::function<bool()>& stop = nullptr);

// Pops a notice, waiting at most `ms`.
bool popNotify(kiv::BlockingQueue<kiv::udpcomm::SessionNotify>& queue, kiv::udpcomm::SessionNotify& out, long long ms);

int threadCount();
// The ids of the process's threads now.
std::set<int> threadIds();
// Waits until every thread not in `kept` has exited, each by the kernel's
// notice of its exit; false when one still runs after `ms`.
bool waitThreadsEnded(const std::set<int>& kept, long long ms);
int openDescriptorCount();

// WinSock stays started for the whole test program.
void startWinsock();

kiv::udpcomm::UdpSessionConfig testSessionConfig();
// The same on `clock`.
kiv::udpcomm::UdpSessionConfig testSessionConfig(const VirtualClock& clock);
std::string randomBytes(size_t n, uint32_t seed);

}  // namespace kivtest
