// The session's end arriving as a signal. The handler only records the signal (through a
// pipe, which is safe to write from it); a watcher thread delivers the session end to the
// windows, then runs the console control handlers (where the program writes what it still
// holds, its log lines), and ends the process by the same signal with its default action, so
// that nothing else runs on the way out, as when Windows ends a program after WM_ENDSESSION.
#include <platform/console_control.h>
#include <platform/session_end.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform {
namespace {

const int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

int gPipe[2] = {-1, -1};
std::atomic<bool> gEnding{false};

DWORD controlEventOf(int signal) {
  switch (signal) {
    case SIGHUP: return CTRL_LOGOFF_EVENT;
    case SIGINT: return CTRL_CLOSE_EVENT;
    default: return CTRL_SHUTDOWN_EVENT;
  }
}

LPARAM reasonOf(int signal) {
  switch (signal) {
    case SIGHUP: return static_cast<LPARAM>(ENDSESSION_LOGOFF);
    case SIGINT: return ENDSESSION_CLOSEAPP;
    default: return 0;  // SIGTERM: the system shuts down
  }
}

[[noreturn]] void endProcessBy(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void onSignal(int signal) {
  // A second signal while the windows are being told does not wait for them.
  if (gEnding.exchange(true)) endProcessBy(signal);
  const unsigned char number = static_cast<unsigned char>(signal);
  const int saved = errno;
  if (write(gPipe[1], &number, 1) != 1) endProcessBy(signal);
  errno = saved;
}

// Runs `step` on a thread of its own, so that a step that hangs holds the end up for the
// grace time only.
template <typename Step>
void runWithinGrace(const char* late, Step step) {
  struct Delivery {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
  };
  auto delivery = std::make_shared<Delivery>();
  std::thread([delivery, step] {
    step();
    std::lock_guard<std::mutex> g(delivery->lock);
    delivery->finished = true;
    delivery->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(delivery->lock);
  if (!delivery->done.wait_for(g, std::chrono::milliseconds(kSessionEndGraceMs),
                               [&] { return delivery->finished; })) {
    OutputDebugStringA(late);
  }
}

// The windows first, then the console control handlers, each within its own grace time.
void endSession(int signal) {
  runWithinGrace("[session] the windows did not answer in time; the process ends regardless\n",
                 [signal] { deliverSessionEnd(reasonOf(signal)); });
  runWithinGrace("[session] the control handlers did not return in time; the process ends regardless\n",
                 [signal] { runConsoleControlHandlers(controlEventOf(signal)); });
}

void watch() {
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = read(gPipe[0], &number, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;  // the pipe is gone: nothing more can arrive
  }
  endSession(number);
  endProcessBy(number);
}

}  // namespace

void awaitSessionEnd() {
  if (!gEnding.load()) return;
  for (;;) pause();
}

void endSessionOnSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(gPipe, O_CLOEXEC) != 0) {
      OutputDebugStringA("[session] no pipe for signals; SIGTERM, SIGHUP and SIGINT end the process at once\n");
      return;
    }
    std::thread(watch).detach();
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSessionSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kSessionSignals) {
      // A signal the program was started to ignore (nohup) stays ignored.
      struct sigaction before = {};
      if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
      sigaction(signal, &action, nullptr);
    }
  });
}

}  // namespace platform
