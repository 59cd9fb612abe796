// The end of the session arriving as a signal: the window is asked and told on its own thread,
// then the process ends by that signal; a second signal does not wait for a hung window.
#include <windows.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../child_exit.h"

extern char** environ;

namespace {

class Child {
 public:
  explicit Child(bool hangOnQuery) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {HARLUNE_SESSION_END_CHILD, hangOnQuery ? "--hang-on-query" : nullptr, nullptr};
    if (posix_spawn(&pid_, HARLUNE_SESSION_END_CHILD, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  pid_t pid() const { return pid_; }

  // The output up to and including the line that starts with `prefix`, or all of it when the
  // child ends or the time runs out first.
  std::string readUntil(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t start = 0;
      for (size_t nl; (nl = text_.find('\n', start)) != std::string::npos; start = nl + 1) {
        if (text_.compare(start, prefix.size(), prefix) == 0) return text_;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return text_;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return text_;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return text_;
      text_.append(buffer, static_cast<size_t>(n));
    }
  }

  // The signal that ended the child, 0 when it exited, -1 when it still ran after the time.
  int endingSignal(int timeoutMs) {
    int status = 0;
    if (!waitChildExit(pid_, timeoutMs, status)) return -1;
    reaped_ = true;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string text_;
};

TEST(SessionEnd, EachSignalAsksAndTellsTheWindowThenEndsTheProcessByIt) {
  struct Case {
    int signal;
    const char* query;
    const char* end;
  } cases[] = {
      {SIGTERM, "query 0", "end 1 0"},                 // shutdown
      {SIGHUP, "query 80000000", "end 1 80000000"},    // log-off
      {SIGINT, "query 1", "end 1 1"},                  // asked to close
  };
  for (const Case& c : cases) {
    Child child(false);
    ASSERT_GT(child.pid(), 0);
    ASSERT_NE(child.readUntil("ready", 10000).find("ready"), std::string::npos) << c.signal;
    kill(child.pid(), c.signal);
    const std::string text = child.readUntil("end", 10000);
    const size_t query = text.find(std::string(c.query) + "\n");
    const size_t end = text.find(std::string(c.end) + "\n");
    EXPECT_NE(query, std::string::npos) << c.signal << ": " << text;
    EXPECT_NE(end, std::string::npos) << c.signal << ": " << text;
    EXPECT_LT(query, end) << c.signal << ": " << text;
    EXPECT_EQ(child.endingSignal(10000), c.signal) << text;
    EXPECT_EQ(child.readUntil("loop ended", 100).find("loop ended"), std::string::npos) << text;
  }
}

TEST(SessionEnd, ASecondSignalEndsTheProcessWithoutWaitingForAHungWindow) {
  Child child(true);
  ASSERT_GT(child.pid(), 0);
  ASSERT_NE(child.readUntil("ready", 10000).find("ready"), std::string::npos);
  kill(child.pid(), SIGTERM);
  ASSERT_NE(child.readUntil("query", 10000).find("query 0"), std::string::npos);
  kill(child.pid(), SIGINT);
  // Well inside the grace time the first signal would have waited.
  EXPECT_EQ(child.endingSignal(2000), SIGINT);
}

}  // namespace
