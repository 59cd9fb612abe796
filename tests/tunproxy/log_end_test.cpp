// Lines handed on just before the session's end (a signal) are in "app.log" when the
// process has ended, whichever signal ended it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "../platform/child_exit.h"

namespace {

constexpr int kLines = 50;

TEST(LogEndTest, LinesHandedOnBeforeASignalDrivenEndAreInTheFile) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    char pattern[] = "/tmp/tunproxy-log-end-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string signalText = std::to_string(signal);
    const std::string linesText = std::to_string(kLines);
    const char* argv[] = {HARLUNE_LOG_END_CHILD, dir.c_str(), signalText.c_str(), linesText.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, HARLUNE_LOG_END_CHILD, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_TRUE(waitChildExit(pid, 20000, status)) << "signal " << signal;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal << ", status " << status;

    std::ifstream file(dir + "/app.log", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    for (int i = 0; i < kLines; ++i) {
      EXPECT_NE(text.str().find(" handed on " + std::to_string(i) + " tid:"), std::string::npos)
          << "signal " << signal << ": line " << i << " is missing";
    }
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
}

}  // namespace
