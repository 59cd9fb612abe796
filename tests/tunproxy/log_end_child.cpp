// A program that hands on log lines in steps and is then ended the way a log-off, a shutdown
// or Ctrl+C ends the program, at once, before the lines' wait is over.
//   log_end_child <directory> <signal number> <lines> [<threads>]
// With threads, that many threads log "thread T line I" in steps and go on logging while the
// program ends; the signal comes once each of them has handed on <lines> lines.
#include <windows.h>

#include <platform/session_end.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "thread_state.h"
#include "tunproxy/log.h"
#include "tunproxy/log_step.h"

namespace {

// Bounds a thread's lines, so that the file stays below its size limit and is never moved
// aside while the end takes its time.
constexpr int kMostLinesPerThread = 10000;

struct Logger {
  int number = 0;
  std::atomic<int> handedOn{0};
};

DWORD WINAPI logLines(LPVOID parameter) {
  Logger& logger = *static_cast<Logger*>(parameter);
  for (int i = 0; i < kMostLinesPerThread; ++i) {
    {
      LogStep step;
      log_msg(M_INFO, "thread %d line %d", logger.number, i);
    }
    logger.handedOn.store(i + 1);
  }
  for (;;) pause();
}

// Starts the threads and waits until each has handed on `lines` lines; false when one could
// not start or the bound passed.
bool startLoggers(int threads, int lines) {
  Logger* loggers = new Logger[threads];  // the threads use them until the process ends
  for (int t = 0; t < threads; ++t) {
    loggers[t].number = t;
    HANDLE thread = CreateThread(nullptr, 0, &logLines, &loggers[t], 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
  }
  return pollUntil(
      [&] {
        for (int t = 0; t < threads; ++t)
          if (loggers[t].handedOn.load() < lines) return false;
        return true;
      },
      std::chrono::seconds(20));
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc != 4 && argc != 5) || chdir(argv[1]) != 0) return 2;
  const int signal = atoi(argv[2]);
  const int lines = atoi(argv[3]);
  const int threads = argc == 5 ? atoi(argv[4]) : 0;
  platform::endSessionOnSignals();
  if (threads > 0) {
    if (!startLoggers(threads, lines)) return 3;
  } else {
    for (int i = 0; i < lines; ++i) {
      LogStep step;
      log_msg(M_INFO, "handed on %d", i);
    }
  }
  kill(getpid(), signal);
  for (;;) pause();
}
