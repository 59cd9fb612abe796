/*
 * Runs real child processes from small shell scripts and checks what they received and what was
 * logged about them. A test writes a script, puts its path and arguments into an arg_list, and
 * passes that to tunproxy_execve, which returns true for exit code 0. The script leaves its
 * findings in a file that the test reads back after the call. The last test starts this test
 * program itself, and as that call does not wait for the child, the test polls for the result.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "log_fixture.h"
#include "tunproxy/child_process.h"
#include "tunproxy/win_sys_path.h"

namespace {

class ChildProcessTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    // The child's PATH is built from this directory, as the environment test below shows. TearDown
    // takes it back so that it does not leak into other tests.
    set_win_sys_path("C:\\Windows");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    dir_ = cwd;
  }
  void TearDown() override {
    arg_list_reset(&a_);
    set_win_sys_path(nullptr);
    LogFixture::TearDown();
  }

  // A shell script in the test's directory.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the script is complete and
    // no longer open for writing when it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string file(const std::string& name) {
    // A file that does not exist gives an empty string, which lets the last test poll for one that
    // has yet to appear.
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  arg_list a_{};
  std::string dir_;
};

TEST_F(ChildProcessTest, AProgramThatExitsWithZeroSucceeds) {
  // The script prints each argument followed by a bar, so the file shows where one argument ends
  // and the next begins.
  const std::string prog = script("ok", "printf '%s|' \"$@\" > args");
  arg_list_printf(&a_, "%s %s %s %s", prog.c_str(), "two words", "quote\"d", "line\nbreak");
  EXPECT_TRUE(tunproxy_execve(&a_, nullptr, "ERROR: should not show"));
  // Quotes and line breaks become "_"; an argument with a blank stays one argument.
  EXPECT_EQ(file("args"), "two words|quote_d|line_break|");
  EXPECT_EQ(log_text().find("should not show"), std::string::npos);
}

TEST_F(ChildProcessTest, TheExitCodeOfAFailingProgramIsLogged) {
  arg_list_printf(&a_, "%s", script("fails", "exit 1").c_str());
  EXPECT_FALSE(tunproxy_execve(&a_, nullptr, "ERROR: netsh command failed"));
  EXPECT_NE(log_text().find("ERROR: netsh command failed: returned error code 1 tid:"), std::string::npos)
      << log_text();
  // Without a message nothing more is said.
  EXPECT_FALSE(tunproxy_execve(&a_, nullptr, nullptr));
}

TEST_F(ChildProcessTest, AProgramThatCannotStartIsLoggedWithMinusOne) {
  arg_list_printf(&a_, "%s", (dir_ + "/missing").c_str());
  // Two lines are expected: one from the failed start with the system's error, and one with the
  // caller's message and the code -1, which stands for a program that did not run.
  EXPECT_FALSE(tunproxy_execve(&a_, nullptr, "ERROR: netsh command failed"));
  const std::string log = log_text();
  EXPECT_NE(log.find("tunproxy_execve: CreateProcess " + dir_ + "/missing failed: "), std::string::npos) << log;
  EXPECT_NE(log.find("(errno=2)"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: netsh command failed: external program did not execute -- returned error code -1"),
            std::string::npos)
      << log;

  // A list without arguments and a list whose program name is empty are both refused.
  arg_list empty{};
  EXPECT_FALSE(tunproxy_execve(&empty, nullptr, nullptr));
  arg_list_push(&empty, "");
  EXPECT_FALSE(tunproxy_execve(&empty, nullptr, nullptr));
  arg_list_reset(&empty);
  EXPECT_NE(log_text().find("tunproxy_execve: called with empty argv"), std::string::npos);
}

TEST_F(ChildProcessTest, TheChildGetsTheEnvironmentList) {
  // Created without an arena, so the list has to be given back with free_env_list.
  env_list* es = new_env_list(nullptr);
  env_list_set(es, "ifconfig_local", "10.128.225.118");
  env_list_add(es, "password=secret");
  arg_list_printf(&a_, "%s", script("env", "/usr/bin/env > seen").c_str());
  EXPECT_TRUE(tunproxy_execve(&a_, es, nullptr));
  free_env_list(es);
  const std::string seen = file("seen");
  // The child sees what the list holds plus a PATH made from the system directory. The password
  // entry is left out, although it was added to the list like the other.
  EXPECT_NE(seen.find("ifconfig_local=10.128.225.118\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("PATH=C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem\n"), std::string::npos);
  EXPECT_EQ(seen.find("password"), std::string::npos);
  EXPECT_EQ(seen.find("HOME="), std::string::npos);  // nothing of this program's own
}

TEST_F(ChildProcessTest, TheCommandLineQuotesWhatHasBlanks) {
  arg_list_printf(&a_, "%s %s %s", "C:\\Program Files\\x.exe", "plain", "C:\\dir with blank\\");
  mem_arena arena{};
  // Arguments with blanks get quotes and "plain" does not. The backslash at the end is doubled,
  // because a single one in front of the closing quote would escape it and run the argument on.
  EXPECT_STREQ(execve_command_line(&a_, &arena), "\"C:\\Program Files\\x.exe\" plain \"C:\\dir with blank\\\\\"");
  arena_free(&arena);
}

// The program's own file starts with the command line given; here it lists its tests into
// a file, which shows that it ran and what it was told.
TEST_F(ChildProcessTest, ForkToSelfStartsThisProgramWithTheCommandLine) {
  const std::string list = dir_ + "/list.json";
  // The first word takes the place of the program name, and the rest are options to the test
  // framework. The path is absolute, so the child's working directory does not matter.
  fork_to_self(("tunproxy --gtest_list_tests --gtest_output=json:" + list).c_str());
  std::string listed;
  // Looks every 50 ms; the bound (30 s) only ends the wait for a child that never ran.
  for (int i = 0; i < 600 && listed.find("ForkToSelfStartsThisProgramWithTheCommandLine") == std::string::npos; ++i) {
    usleep(50000);
    // The file is read afresh each time, since an early look may find it missing or half written.
    listed = file("list.json");
  }
  EXPECT_NE(listed.find("ForkToSelfStartsThisProgramWithTheCommandLine"), std::string::npos) << listed;
  // A failed start would be logged under this name.
  EXPECT_EQ(log_text().find("fork_to_self"), std::string::npos);
}

}  // namespace
