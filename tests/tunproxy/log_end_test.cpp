// Lines handed on just before the session's end (a signal) are in "app.log" when the
// process has ended, whichever signal ended it, and lines that threads log while it ends
// follow their earlier ones.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/child_exit.h"

namespace {

constexpr int kLines = 50;

// Runs the child in a fresh directory until the signal ends it; the text of its "app.log".
std::string logOfChildEndedBy(int signal, const std::vector<std::string>& more) {
  char pattern[] = "/tmp/tunproxy-log-end-XXXXXX";
  EXPECT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::vector<std::string> args = {HARLUNE_LOG_END_CHILD, dir, std::to_string(signal)};
  args.insert(args.end(), more.begin(), more.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, HARLUNE_LOG_END_CHILD, nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  EXPECT_TRUE(waitChildExit(pid, 20000, status)) << "signal " << signal;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;
  std::ifstream file(dir + "/app.log", std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  return text.str();
}

TEST(LogEndTest, LinesHandedOnBeforeASignalDrivenEndAreInTheFile) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    const std::string text = logOfChildEndedBy(signal, {std::to_string(kLines)});
    for (int i = 0; i < kLines; ++i) {
      EXPECT_NE(text.find(" handed on " + std::to_string(i) + " tid:"), std::string::npos)
          << "signal " << signal << ": line " << i << " is missing";
    }
  }
}

TEST(LogEndTest, LinesThreadsLogWhileTheProgramEndsStayInEachThreadsOrder) {
  // More threads than processors, so that the end meets threads at every point of a line.
  constexpr int kThreads = 16;
  // Several ends, as the moment the end meets each thread differs from run to run.
  for (int round = 0; round < 10; ++round) {
    const std::string text = logOfChildEndedBy(SIGTERM, {std::to_string(kLines), std::to_string(kThreads)});
    // Each thread's numbers as they stand in the file; a line cut short by the end is left out.
    std::map<int, std::vector<int>> seen;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string entry = text.substr(at, end - at);
      const size_t found = entry.find(" thread ");
      int thread = 0;
      int line = 0;
      if (found != std::string::npos && std::sscanf(entry.c_str() + found, " thread %d line %d", &thread, &line) == 2)
        seen[thread].push_back(line);
    }
    ASSERT_EQ(size_t(kThreads), seen.size()) << "round " << round;
    for (const auto& [thread, lines] : seen) {
      EXPECT_GE(lines.size(), size_t(kLines)) << "round " << round << ": thread " << thread << " lost lines";
      for (size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] != int(k)) {
          ADD_FAILURE() << "round " << round << ": thread " << thread << "'s line " << lines[k] << " stands where its line "
                        << k << " belongs";
          break;
        }
      }
    }
  }
}

}  // namespace
