/*
 * Judges on a thread of its own whether the system chooses the tunnel's routes, so that the one
 * who asks does not wait. ask() sets pending_ and wakes run(), which stores its judgement in last_
 * and posts message_ to window_; result() then hands out a copy. lock_ guards pending_, stopping_
 * and last_.
 */
#include "app/tunnel_judge_thread.h"

#include <system_error>

#include "app/app_log.h"
#include "tunproxy/tun_operation.h"

bool TunnelJudgeThread::start(HWND window, UINT message) {
  if (thread_.joinable()) return true;
  window_ = window;
  message_ = message;
  {
    std::lock_guard<std::mutex> g(lock_);
    pending_ = false;
    // A stopping_ left set by an earlier stop() would end the new thread at once.
    stopping_ = false;
    last_ = outcome{};
  }
  try {
    thread_ = std::thread(&TunnelJudgeThread::run, this);
  } catch (const std::system_error& e) {
    APP_LOG(kAppLogError, "[TunnelController] no thread to judge the routes: %s", e.what());
    return false;
  }
  return true;
}

void TunnelJudgeThread::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  asked_.notify_one();
  // Waits for a judgement under way to finish.
  thread_.join();
}

void TunnelJudgeThread::ask() {
  {
    std::lock_guard<std::mutex> g(lock_);
    pending_ = true;
  }
  asked_.notify_one();
}

TunnelJudgeThread::outcome TunnelJudgeThread::result() {
  std::lock_guard<std::mutex> g(lock_);
  return last_;
}

void TunnelJudgeThread::run() {
  std::shared_ptr<TunOperation> engine = TunOperation::getInstance();
  for (;;) {
    {
      std::unique_lock<std::mutex> g(lock_);
      asked_.wait(g, [this] { return pending_ || stopping_; });
      if (stopping_) return;
      // Cleared before judging, so a request that comes meanwhile brings another round; several
      // before the thread wakes become one.
      pending_ = false;
    }
    outcome judged;
    // Runs without the lock, so ask() and result() are not held up.
    judged.chosen = engine->tunnelRoutesChosen(&judged.taker);
    {
      std::lock_guard<std::mutex> g(lock_);
      // A stop that came during the judgement drops its outcome, and no message is posted.
      if (stopping_) return;
      last_ = judged;
    }
    if (!PostMessageW(window_, message_, 0, 0))
      APP_LOG(kAppLogError, "[TunnelController] cannot hand the routes' judgement to the window (error %lu)",
              static_cast<unsigned long>(GetLastError()));
  }
}
