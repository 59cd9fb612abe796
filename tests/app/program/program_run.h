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

// Waits until the output holds `until` or the program ends (or the bound passes).
inline void waitForOutput(pid_t pid, const std::filesystem::path& log, const std::string& until) {
  pollUntil([&] { return readFile(log).find(until) != std::string::npos || waitpid(pid, nullptr, WNOHANG) != 0; },
            kProgramBound);
}

// Ends the program as a session end does, and kills it if it does not end.
inline void endProgram(pid_t pid) {
  kill(pid, SIGTERM);
  if (pollUntil([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, kProgramBound)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace program_run
