/*
 * Checks that a peer starts, stops and reports errors properly, both as an object in this process
 * and as a separate program. The in-process tests take a completed handshake as the sign that a
 * peer serves, and one compares descriptor and thread counts from /proc/self around repeated
 * cycles. The program tests start a child with spawnPeer, which ties its standard output to a
 * pipe, and finish with waitExit, which drains the pipe and reaps the child. A Program goes to
 * waitExit only once, since that closes its stream.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "peer_fixture.h"
#include "test_service_key.h"

extern char** environ;

namespace servicepeer_test {

namespace {

// The count includes "." and "..", and for /proc/self/fd the descriptor opendir itself holds. That
// surplus is the same on every call, so only compare counts with each other. A directory that
// can't be opened counts as 0.
size_t entriesIn(const char* dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// Runs the program with `args`; returns its exit status and what it printed.
struct Program {
  pid_t pid = -1;
  FILE* out = nullptr;
};

// Takes the arguments by value because argv needs writable pointers into strings that outlive the
// posix_spawn call.
Program spawnPeer(std::vector<std::string> args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  std::string path = SERVICEPEER_PROGRAM;
  argv.push_back(&path[0]);
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  Program p;
  int rc = posix_spawn(&p.pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end, reading in waitExit would never reach end of file.
  close(pipeFds[1]);
  if (rc != 0) throw std::runtime_error("posix_spawn");
  p.out = fdopen(pipeFds[0], "r");
  return p;
}

// Reads to end of file before waiting, since a child blocked on a full pipe would never exit. A
// child killed by a signal gives -1.
int waitExit(Program& p, std::string& rest) {
  char line[4096];
  while (fgets(line, sizeof line, p.out)) rest += line;
  fclose(p.out);
  int status = 0;
  waitpid(p.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Lifecycle, StartStopCyclesLeaveNoThreadsOrSockets) {
  {
    // Warm up what stays for the process (libsodium, the cipher caches).
    servicepeer::ServicePeer warm;
    warm.start();
    ScriptedClient client(warm.port());
    ASSERT_NE(client.handshake(), 0u);
    warm.stop();
  }
  // Taken after the block above has destroyed its peer and client, so the baseline holds only what
  // the process keeps.
  size_t fds = entriesIn("/proc/self/fd");
  size_t threads = entriesIn("/proc/self/task");
  for (int i = 0; i < 30; ++i) {
    servicepeer::ServicePeer peer;
    peer.start();
    ScriptedClient client(peer.port());
    ASSERT_NE(client.handshake(), 0u) << i;
    if (i % 2) peer.stop();  // explicit stop, or the destructor's
  }
  EXPECT_EQ(entriesIn("/proc/self/fd"), fds);
  EXPECT_EQ(entriesIn("/proc/self/task"), threads);
}

TEST(Lifecycle, RestartServesAgainAndStopIsIdempotent) {
  servicepeer::ServicePeer peer;
  peer.start();
  EXPECT_TRUE(peer.running());
  EXPECT_NE(peer.port(), 0);
  peer.stop();
  peer.stop();
  EXPECT_FALSE(peer.running());
  peer.start();
  // The port is asked for again, as a restart may bind a different one.
  ScriptedClient client(peer.port());
  EXPECT_NE(client.handshake(), 0u);
}

TEST(Lifecycle, BindErrorsAreReported) {
  servicepeer::ServicePeer first;
  first.start();
  servicepeer::PeerOptions same;
  same.port = first.port();
  servicepeer::ServicePeer second(same);
  EXPECT_THROW(second.start(), std::system_error);

  servicepeer::PeerOptions bad;
  bad.address = "localhost";  // only dotted IPv4 text
  servicepeer::ServicePeer third(bad);
  EXPECT_THROW(third.start(), std::invalid_argument);
  servicepeer::PeerOptions shortKey;
  shortKey.secretKey = "short";
  // The key length is checked by the constructor, before any start(). With parentheses instead of
  // braces this would declare a variable named shortKey.
  EXPECT_THROW(servicepeer::ServicePeer{shortKey}, std::invalid_argument);
}

TEST(Lifecycle, ProgramServesUntilTerminatedAndPrintsItsCounters) {
  Program p = spawnPeer({"--listen", "127.0.0.1:0", "--seed", "5"});
  char line[256] = {};
  ASSERT_TRUE(fgets(line, sizeof line, p.out));
  unsigned port = 0;
  ASSERT_EQ(sscanf(line, "listening on 127.0.0.1:%u", &port), 1) << line;
  ASSERT_TRUE(fgets(line, sizeof line, p.out));
  EXPECT_EQ(std::string(line), std::string("service key ") + servicepeer::kTestServicePublicKeyBase64 + "\n");
  // The braces matter: with parentheses this line would declare a function.
  ScriptedClient client{uint16_t(port)};
  EXPECT_NE(client.handshake(), 0u);
  kill(p.pid, SIGTERM);
  std::string rest;
  // Status 0 rather than -1 shows that the program handled SIGTERM and ended by itself.
  EXPECT_EQ(waitExit(p, rest), 0);
  EXPECT_NE(rest.find("sessions 1"), std::string::npos) << rest;
}

TEST(Lifecycle, ProgramRefusesBadArguments) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.1:0", "--drop", "1.5"},
                                        {"--listen", "127.0.0.1:0", "--bogus", "1"}}) {
    Program p = spawnPeer(args);
    std::string rest;
    EXPECT_EQ(waitExit(p, rest), 2);
  }
}

}  // namespace servicepeer_test
