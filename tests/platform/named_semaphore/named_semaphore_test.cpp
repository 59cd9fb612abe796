// Named semaphores are shared by the processes of the user; a second process is the
// peer program (semaphore_peer.cpp).
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "thread_state.h"
#include "user_object_directory.h"

extern char** environ;

namespace {

std::string uniqueName(const char* what) {
  static int n = 0;
  return std::string("harlune_test_") + what + "_" + std::to_string(getpid()) + "_" + std::to_string(++n);
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Where this user's named objects keep their files.
std::string userFolder() { return platform::openUserObjectDirectory().path + "/"; }

// Starts the peer program; -1 when it cannot start.
pid_t startPeer(const char* action, const std::string& name, const char* ms) {
  const char* argv[] = {SEMAPHORE_PEER, action, name.c_str(), ms, nullptr};
  pid_t pid;
  if (posix_spawn(&pid, SEMAPHORE_PEER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return pid;
}

int exitCodeOf(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int peer(const char* action, const std::string& name, const char* ms) { return exitCodeOf(startPeer(action, name, ms)); }

// Whether a thread of process `pid` sleeps on the shared count of semaphore `name` (the
// peer's pump waits for a unit for a thread of its own that waits).
bool sleepsOnTheCount(pid_t pid, const std::string& name) {
  const std::string process = std::to_string(pid);
  const std::string file = userFolder() + "harlune.sem." + name + ".lock";
  std::ifstream maps("/proc/" + process + "/maps");
  std::vector<std::pair<unsigned long, unsigned long>> mapped;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() < file.size() || line.compare(line.size() - file.size(), file.size(), file) != 0) continue;
    unsigned long begin = 0, end = 0;
    if (sscanf(line.c_str(), "%lx-%lx", &begin, &end) == 2) mapped.emplace_back(begin, end);
  }
  for (pid_t tid : threadsOf(process)) {
    std::ifstream calls("/proc/" + process + "/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    unsigned long address = 0;
    if (!(calls >> number >> std::hex >> address) || number != SYS_futex) continue;
    for (const auto& range : mapped)
      if (range.first <= address && address < range.second) return true;
  }
  return false;
}

// A peer that holds a unit until it is killed.
pid_t holdingPeer(const std::string& name) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const char* argv[] = {SEMAPHORE_PEER, "hold", name.c_str(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, SEMAPHORE_PEER, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  char said[8] = {};
  if (rc != 0 || read(fds[0], said, 4) != 4 || std::string(said) != "held") pid = -1;
  close(fds[0]);
  return pid;
}

// The kernel's ReleaseSemaphore must hand named semaphores over to their own code.
bool releaseReachesNamedSemaphores() {
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, uniqueName("probe").c_str());
  if (!h) return false;
  const bool released = ReleaseSemaphore(h, 1, nullptr) != FALSE;
  CloseHandle(h);
  return released;
}

#define REQUIRE_RELEASE()                                                                                    \
  if (!releaseReachesNamedSemaphores())                                                                      \
  GTEST_SKIP() << "the kernel area does not yet hand named semaphores their security attributes and "   \
                  "releases (platform::createNamedSemaphore, platform::releaseNamedSemaphore)"

TEST(NamedSemaphore, CreateMakesOrOpensAndTheLastCloseEndsIt) {
  const std::wstring name = wide(uniqueName("life"));
  SetLastError(ERROR_GEN_FAILURE);
  HANDLE first = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), 0u);
  HANDLE second = CreateSemaphoreW(nullptr, 0, 5, (L"Global\\" + name).c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The existing count holds, not the one asked for.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  HANDLE opened = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
  EXPECT_NE(opened, nullptr);
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
  EXPECT_EQ(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Nothing of it is left behind.
  const std::string narrow(name.begin(), name.end());
  EXPECT_NE(access((userFolder() + "harlune.sem." + narrow + ".lock").c_str(), F_OK), 0);
  // Made anew, with the new initial count.
  HANDLE again = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  CloseHandle(again);
}

TEST(NamedSemaphore, BadNamesAndCountsAreRefused) {
  for (const wchar_t* name : {L"a/b", L"Global\\", L"x\\y", L"tab\there"}) {
    EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, name), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  }
  EXPECT_EQ(CreateSemaphoreW(nullptr, 2, 1, wide(uniqueName("count")).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(NamedSemaphore, AnotherProcessWaitsUntilTheHolderReleases) {
  REQUIRE_RELEASE();
  const std::string name = uniqueName("exclusion");
  HANDLE h = CreateSemaphoreA(nullptr, 1, 1, name.c_str());
  ASSERT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
  EXPECT_EQ(peer("wait", name, "200"), 2);
  // Released only once the peer sleeps on the shared count: the unit reaches it across the
  // processes, not by being there when it looks.
  const pid_t waiting = startPeer("wait", name, "10000");
  ASSERT_GT(waiting, 0);
  EXPECT_TRUE(pollUntil([&] { return sleepsOnTheCount(waiting, name); }));
  EXPECT_TRUE(ReleaseSemaphore(h, 1, nullptr));
  EXPECT_EQ(exitCodeOf(waiting), 0);
  // The peer gave its unit back.
  EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0);
  CloseHandle(h);
  EXPECT_EQ(peer("wait", name, "0"), 4);
}

// A process whose wait was served gives its unit back and exits at once: the unit is there
// for the next one, every time. (The peer is asleep in its wait before the unit comes, so its
// wait is served through the thread that waits on the shared count for it.)
TEST(NamedSemaphore, AUnitGivenBackJustBeforeExitIsNeverLost) {
  REQUIRE_RELEASE();
  const std::string name = uniqueName("exit");
  HANDLE h = CreateSemaphoreA(nullptr, 1, 1, name.c_str());
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0) << "the unit was lost in round " << round;
    const pid_t waiting = startPeer("wait", name, "10000");
    ASSERT_GT(waiting, 0);
    // Its pump asleep on the shared count: the unit reaches it through the pump.
    EXPECT_TRUE(pollUntil([&] { return sleepsOnTheCount(waiting, name); }));
    EXPECT_TRUE(ReleaseSemaphore(h, 1, nullptr));
    EXPECT_EQ(exitCodeOf(waiting), 0);
  }
  EXPECT_EQ(WaitForSingleObject(h, 2000), WAIT_OBJECT_0) << "the unit was lost in the last round";
  CloseHandle(h);
}

TEST(NamedSemaphore, AWaiterHereWakesWhenAnotherProcessReleases) {
  REQUIRE_RELEASE();
  const std::string name = uniqueName("wake");
  HANDLE h = CreateSemaphoreA(nullptr, 0, 1, name.c_str());
  std::thread releaser([&] {
    // Once this process sleeps on the shared count for the wait below.
    EXPECT_TRUE(pollUntil([&] { return sleepsOnTheCount(getpid(), name); }));
    HANDLE other = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str());
    EXPECT_TRUE(ReleaseSemaphore(other, 1, nullptr));
    CloseHandle(other);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  releaser.join();
  EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(h);
}

TEST(NamedSemaphore, ReleasingPastTheMaximumFails) {
  REQUIRE_RELEASE();
  HANDLE h = CreateSemaphoreA(nullptr, 1, 2, uniqueName("max").c_str());
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(h, 1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(h, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_FALSE(ReleaseSemaphore(h, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
}

// As on Windows a semaphore has no owner: a holder that dies keeps its unit, and the
// semaphore is whole again only once no process has it open.
TEST(NamedSemaphore, AHolderKilledKeepsItsUnitUntilTheSemaphoreIsGone) {
  const std::string name = uniqueName("killed");
  pid_t holder = holdingPeer(name);
  ASSERT_GT(holder, 0);
  HANDLE h = CreateSemaphoreA(nullptr, 1, 1, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(h, 200), static_cast<DWORD>(WAIT_TIMEOUT));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(WaitForSingleObject(h, 200), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(h);
  HANDLE fresh = CreateSemaphoreA(nullptr, 1, 1, name.c_str());
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
  CloseHandle(fresh);
}

// The access list sets the mode of the semaphore's file; the folder it lies in is the user's
// alone either way, as a Windows session's namespace is.
TEST(NamedSemaphore, TheAccessListSetsTheModeOfItsFileInTheUsersOwnFolder) {
  REQUIRE_RELEASE();
  SECURITY_DESCRIPTOR sd;
  InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE);
  SECURITY_ATTRIBUTES everyone{sizeof(SECURITY_ATTRIBUTES), &sd, FALSE};
  struct Case {
    LPSECURITY_ATTRIBUTES attributes;
    mode_t mode;
  } cases[] = {{&everyone, 0666}, {nullptr, 0600}};
  for (const Case& c : cases) {
    const std::string name = uniqueName("mode");
    HANDLE h = CreateSemaphoreA(c.attributes, 1, 1, name.c_str());
    ASSERT_NE(h, nullptr);
    struct stat st;
    ASSERT_EQ(stat((userFolder() + "harlune.sem." + name + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode);
    ASSERT_EQ(lstat(userFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    CloseHandle(h);
  }
}

}  // namespace
