// Judges, off the window's thread, whether the tunnel still carries the traffic
// (TunOperation::tunnelRoutesChosen): with many routes a judgement reads tables that take the
// window longer than a user may wait. Asked by the UI thread on every network notice; a
// judgement asked while one runs is made once that one ends, and several asked meanwhile make
// one, of the system as it is then. The outcome is posted to a window of the caller's, which
// takes it with result(). Lock order: the thread's own lock only, never held while judging or
// posting.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class TunnelJudgeThread {
 public:
  TunnelJudgeThread() = default;
  TunnelJudgeThread(const TunnelJudgeThread&) = delete;
  TunnelJudgeThread& operator=(const TunnelJudgeThread&) = delete;
  ~TunnelJudgeThread() { stop(); }

  // Starts the thread; each outcome is posted to `window` as `message`. False when no thread
  // could be started.
  bool start(HWND window, UINT message);
  // Ends the thread once a judgement under way is done; nothing is posted after it returns.
  // Before the connection's device record is released: a judgement reads it.
  void stop();
  bool running() const { return thread_.joinable(); }
  // Asks for a judgement of the system as it is now. UI thread.
  void ask();

  struct outcome {
    bool chosen = true;
    std::string taker;  // the route that takes traffic past the tunnel, when not chosen
  };
  // The outcome of the last judgement made.
  outcome result();

 private:
  void run();

  std::mutex lock_;
  std::condition_variable asked_;
  bool pending_ = false;  // guarded by lock_
  bool stopping_ = false;  // guarded by lock_
  outcome last_;  // guarded by lock_
  HWND window_ = nullptr;
  UINT message_ = 0;
  std::thread thread_;
};
