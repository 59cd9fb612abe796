// Starting and ending the real program in a folder of a test's, as a user starts it: no
// display, the C locale, its output in a file. Shared by the whole-program tests.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "thread_state.h"

namespace program_run {

// What waits on the whole program (its start, its end) under a loaded machine.
constexpr std::chrono::milliseconds kProgramBound = std::chrono::seconds(30);

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the program `folder`/harlune with its output in `log`; its pid, or -1.
inline pid_t startProgram(const std::filesystem::path& folder, const std::filesystem::path& log) {
  const std::string script =
      "cd '" + folder.string() + "' && exec env -u DISPLAY -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=C ./harlune > '" +
      log.string() + "' 2>&1";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Whether the program has ended. It is not reaped: its pid stays its own (nothing else can be
// given that pid while it is not), and its status stays for endProgram to tell.
inline bool hasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits until the output holds `until` or the program ends (or the bound passes).
inline void waitForOutput(pid_t pid, const std::filesystem::path& log, const std::string& until) {
  pollUntil([&] { return readFile(log).find(until) != std::string::npos || hasEnded(pid); }, kProgramBound);
}

// How a program ended.
struct Ending {
  bool byItself = false;  // it had ended before it was asked to
  int status = 0;         // as waitpid tells it

  std::string text() const {
    std::string told = byItself ? "ended by itself: " : "ended when asked: ";
    if (WIFEXITED(status)) return told + "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return told + "killed by signal " + std::to_string(WTERMSIG(status));
    return told + "wait status " + std::to_string(status);
  }
};

// Ends the program as a session end does, and kills it if it does not end; how it ended.
inline Ending endProgram(pid_t pid) {
  Ending ending;
  ending.byItself = hasEnded(pid);
  if (!ending.byItself) kill(pid, SIGTERM);
  if (!pollUntil([&] { return waitpid(pid, &ending.status, WNOHANG) != 0; }, kProgramBound)) {
    kill(pid, SIGKILL);
    waitpid(pid, &ending.status, 0);
  }
  return ending;
}

}  // namespace program_run
