// What AllotDnsMapping's worker thread runs on: the queue of its commands,
// the stop request, the count of workers running (with an event set when
// the last one has ended) and counts of what the worker has done.
//
// Thread: any thread queues and stops; worker threads wait for commands. No
// lock of its own beyond the queue's (a leaf); the rest are atomics and a
// manual-reset event.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "common/scoped_handle.h"
#include "kivnet/blocking_queue.h"

namespace kiv {

class AllotWorkerState {
 public:
  AllotWorkerState();

  // False when the queue is full (the command is dropped).
  bool queue(const std::string& command) { return commands_.push(command); }
  // Waits for a command; false when another worker took it first.
  bool waitCommand(std::string& command) { return commands_.pop(command); }
  int64_t queued() { return commands_.size(); }

  // Around a worker thread's run.
  void enter();
  void leave();
  bool stopping() const { return stopping_.load(); }
  // Asks every worker to end after its current command and waits for them
  // (up to `timeoutMs`); true when none runs any more.
  bool stop(DWORD timeoutMs);

  void commandDone() { ++commandsHandled_; }
  void passRun() { ++passesRun_; }
  uint64_t commandsHandled() const { return commandsHandled_.load(); }
  uint64_t passesRun() const { return passesRun_.load(); }

 private:
  BlockingQueue<std::string> commands_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> workers_{0};
  const ScopedHandle workerExited_;
  std::atomic<uint64_t> commandsHandled_{0};
  std::atomic<uint64_t> passesRun_{0};
};

}  // namespace kiv
