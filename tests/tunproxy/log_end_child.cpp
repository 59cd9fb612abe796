// A program that hands on log lines in steps and is then ended the way a log-off, a shutdown
// or Ctrl+C ends the program, at once, before the lines' wait is over.
//   log_end_child <directory> <signal number> <lines>
#include <windows.h>

#include <platform/session_end.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "tunproxy/log.h"
#include "tunproxy/log_step.h"

int main(int argc, char** argv) {
  if (argc != 4 || chdir(argv[1]) != 0) return 2;
  const int signal = atoi(argv[2]);
  const int lines = atoi(argv[3]);
  platform::endSessionOnSignals();
  for (int i = 0; i < lines; ++i) {
    LogStep step;
    log_msg(M_INFO, "handed on %d", i);
  }
  kill(getpid(), signal);
  for (;;) pause();
}
