/*
 * Runs netsh_command on small shell scripts that exit with a chosen code, and checks its retries,
 * its pauses and its use of the named semaphore. The script stands in for the net shell program,
 * and record_pause for the real sleep, so the retry schedule can be compared without waiting. What
 * happened inside the command is read back from the log. The sleep hook, the semaphore timeout and
 * the open semaphore outlive a test, so the fixture's TearDown resets them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "log_fixture.h"
#include "tunproxy/net_shell.h"
#include "tunproxy/netcmd_semaphore.h"

namespace {

// Global because set_netsh_sleep takes a plain function, which cannot carry a pointer to the
// fixture; SetUp empties it so that one test's pauses do not count in the next.
std::vector<unsigned> pauses;
void record_pause(unsigned ms) { pauses.push_back(ms); }

// The kernel's ReleaseSemaphore must hand named semaphores over to their own code.
bool named_release_works() {
  // The process id keeps parallel runs from sharing the probe. It starts at 0 with a maximum of 1,
  // so there is room for the one unit released below.
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, ("tunproxy_test_probe_" + std::to_string(getpid())).c_str());
  if (h == nullptr) return false;
  const bool ok = ReleaseSemaphore(h, 1, nullptr) != FALSE;
  CloseHandle(h);
  return ok;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class NetShellTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_debug_level(15);
    pauses.clear();
    set_netsh_sleep(record_pause);
  }
  void TearDown() override {
    set_netsh_sleep(nullptr);
    set_netcmd_semaphore_timeout_ms(NETCMD_SEMAPHORE_TIMEOUT_SEC * 1000);
    netcmd_semaphore_close();
    arg_list_reset(&a_);
    LogFixture::TearDown();
  }

  void program(const char* name, int exit_code) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string path = std::string(cwd) + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\nexit " << exit_code << "\n";
    chmod(path.c_str(), 0755);
    arg_list_printf(&a_, "%s interface ip set address", path.c_str());
  }

  arg_list a_{};
};

TEST_F(NetShellTest, EveryFailedAttemptPausesAndTheLastIsReported) {
  program("fails", 1);
  netsh_command(&a_, 4, M_FATAL);
  // Four attempts, each with a pause of 1000 and one of 4000 ms. A success records the 1000 alone,
  // so the 4000 belongs to a failed attempt, the last one included.
  EXPECT_EQ(pauses, (std::vector<unsigned>{1000, 4000, 1000, 4000, 1000, 4000, 1000, 4000}));
  const std::string log = log_text();
  EXPECT_EQ(count(log, "NETSH: " + std::string(a_.argv[0]) + " interface ip set address tid:"), 4u) << log;
  EXPECT_EQ(count(log, "ERROR: netsh command failed: returned error code 1"), 4u);
  EXPECT_EQ(count(log, "Created Win32 semaphore 'tunproxy_netcmd'"), 4u);
  EXPECT_EQ(count(log, "Closing Win32 semaphore 'tunproxy_netcmd'"), 4u);
  EXPECT_NE(log.find("NETSH: command failed tid:"), std::string::npos);
  EXPECT_NE(log.find("Exiting due to fatal error"), std::string::npos);  // the callers' fatal flags
  EXPECT_EQ(netcmd_semaphore_state().handle, nullptr);
}

TEST_F(NetShellTest, ASuccessEndsTheAttempts) {
  program("works", 0);
  netsh_command(&a_, 4, M_WARN);
  EXPECT_EQ(pauses, (std::vector<unsigned>{1000}));
  EXPECT_EQ(log_text().find("NETSH: command failed"), std::string::npos);
}

TEST_F(NetShellTest, TheSemaphoreIsTakenAndGivenBackAroundTheCommand) {
  if (!named_release_works()) GTEST_SKIP() << "the kernel area does not yet pass ReleaseSemaphore of named semaphores on";
  program("works", 0);
  netsh_command(&a_, 1, M_WARN);
  const std::string log = log_text();
  const char* order[] = {"Created Win32 semaphore 'tunproxy_netcmd'",
                         "Attempting to lock Win32 semaphore 'tunproxy_netcmd' prior to net shell command (timeout = 600 sec)",
                         "Locked Win32 semaphore 'tunproxy_netcmd'", "NETSH: ", "Releasing Win32 semaphore 'tunproxy_netcmd'",
                         "Closing Win32 semaphore 'tunproxy_netcmd'"};
  size_t at = 0;
  for (const char* line : order) {
    // Each search starts where the previous line was found, so a message that is logged too early
    // is not accepted.
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(log.find("ReleaseSemaphore failed"), std::string::npos);
}

// Another process holds the semaphore past the wait: the command still runs, and no count
// that was never taken is given back.
TEST_F(NetShellTest, AWaitThatTimesOutReleasesNothing) {
  if (!named_release_works()) GTEST_SKIP() << "the kernel area does not yet pass ReleaseSemaphore of named semaphores on";
  HANDLE holder = CreateSemaphoreA(nullptr, 1, 1, NETCMD_SEMAPHORE_NAME);
  // Takes the single unit without waiting, so the count is 0 when the command tries to lock.
  ASSERT_EQ(WaitForSingleObject(holder, 0), WAIT_OBJECT_0);
  set_netcmd_semaphore_timeout_ms(100);
  program("works", 0);
  netsh_command(&a_, 1, M_WARN);
  const std::string log = log_text();
  EXPECT_NE(log.find("Wait on Win32 semaphore 'tunproxy_netcmd' timed out after 100 milliseconds"), std::string::npos);
  EXPECT_NE(log.find("Cannot lock net command semaphore"), std::string::npos);
  EXPECT_NE(log.find("NETSH: "), std::string::npos);
  EXPECT_EQ(log.find("Releasing Win32 semaphore"), std::string::npos);
  EXPECT_EQ(log.find("Assertion failed"), std::string::npos);
  // The holder's unit is still the only one.
  EXPECT_EQ(WaitForSingleObject(holder, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Gives back the unit taken at the start, which the wait above, having timed out, did not take
  // again.
  EXPECT_TRUE(ReleaseSemaphore(holder, 1, nullptr));
  CloseHandle(holder);
}

TEST_F(NetShellTest, ClosingWithNothingOpenGivesZero) {
  // Closing and releasing must both cope with a semaphore that was never opened, and do so without
  // logging.
  EXPECT_EQ(netcmd_semaphore_close(), 0);
  netcmd_semaphore_release();
  EXPECT_EQ(log_text(), "");
}

}  // namespace
