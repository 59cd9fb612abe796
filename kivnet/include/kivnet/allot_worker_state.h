// What AllotDnsMapping's worker thread runs on: the queue of its commands,
// the stop request (a flag, an event that ends a worker's waits, and the
// allocation sessions in flight, which it ends so that their start and call
// return at once), the
// count of workers running (with an event set when the last one has ended)
// and counts of what the worker has done.
//
// Thread: any thread queues and stops; worker threads wait for commands and
// for the stop. No lock of its own beyond the queue's and the handled
// count's (leaves); the rest are atomics and manual-reset events.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "handles/scoped_handle.h"
#include "kivnet/blocking_queue.h"
#include "kivnet/sessions_in_flight.h"
#include "kivnet/waitable_count.h"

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
  // Waits up to `ms`; true when a stop was asked for (now or before).
  bool waitForStop(DWORD ms) const;
  // Where a worker holds the session it starts and calls through.
  SessionsInFlight& sessions() { return sessions_; }

  void commandDone() { commandsHandled_.add(1); }
  void passRun() { ++passesRun_; }
  uint64_t commandsHandled() const { return static_cast<uint64_t>(commandsHandled_.value()); }
  // Waits up to `timeoutMs` until `count` commands have been finished; true
  // when they were.
  bool waitCommandsHandled(uint64_t count, DWORD timeoutMs) const {
    return commandsHandled_.waitAtLeast(static_cast<int64_t>(count), timeoutMs);
  }
  uint64_t passesRun() const { return passesRun_.load(); }

 private:
  BlockingQueue<std::string> commands_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> workers_{0};
  const ScopedHandle workerExited_;
  const ScopedHandle stopRequested_;  // manual-reset, set by stop
  SessionsInFlight sessions_;
  WaitableCount commandsHandled_;
  std::atomic<uint64_t> passesRun_{0};
};

}  // namespace kiv
