#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "private_shm.h"
#include "test_threads.h"

extern char** environ;

namespace {

// A peer process holding the mutex open, driven through its standard input and output.
class Peer {
 public:
  explicit Peer(const std::string& name) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const char* argv[] = {MUTEX_PEER, name.c_str(), nullptr};
    if (posix_spawn(&pid_, MUTEX_PEER, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  // The end of its input ends the peer, which then cleans up after itself.
  ~Peer() {
    if (to_) fclose(to_);
    if (from_) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool started() const { return pid_ > 0 && to_ && from_; }
  std::string answer() {
    char line[64];
    if (!fgets(line, sizeof(line), from_)) return "(ended)";
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void send(const char* command) {
    fprintf(to_, "%s\n", command);
    fflush(to_);
  }
  std::string ask(const char* command) {
    send(command);
    return answer();
  }
  // Ends the peer the ordinary way (end of input) or with SIGKILL.
  void end(bool killed) {
    if (killed) kill(pid_, SIGKILL);
    fclose(to_);
    to_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

std::string uniqueName(const char* what) {
  return std::string("harlune-test-") + what + "-" + std::to_string(getpid());
}

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Creates the mutex here and returns whether it already existed.
bool existsHere(const std::string& name, HANDLE* out = nullptr) {
  HANDLE m = CreateMutexW(nullptr, FALSE, wide(name).c_str());
  EXPECT_NE(nullptr, m);
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (out) *out = m;
  else CloseHandle(m);
  return existed;
}

TEST(NamedMutex, ExistsForOthersOnlyWhileAHolderLives) {
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    const std::string name = uniqueName("life");
    Peer first(name);
    ASSERT_TRUE(first.started());
    ASSERT_EQ("new", first.answer());
    EXPECT_TRUE(existsHere(name));
    {
      Peer second(name);
      EXPECT_EQ("exists", second.answer()) << "a second instance sees the first";
    }
    first.end(killed);
    EXPECT_FALSE(existsHere(name)) << "the name is free once its holder is gone";
  }
}

TEST(NamedMutex, KilledOwnerReleasesOwnershipToWaiters) {
  const std::string name = uniqueName("killed");
  Peer owner(name);
  ASSERT_TRUE(owner.started());
  ASSERT_EQ("new", owner.answer());
  ASSERT_EQ("owned", owner.ask("try"));
  HANDLE m = nullptr;
  EXPECT_TRUE(existsHere(name, &m));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m, 100));
  owner.end(true);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 5000));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
}

TEST(NamedMutex, OwnershipExcludesAcrossProcesses) {
  const std::string name = uniqueName("own");
  HANDLE m = CreateMutexW(nullptr, TRUE, wide(name).c_str());
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  Peer peer(name);
  ASSERT_TRUE(peer.started());
  ASSERT_EQ("exists", peer.answer());
  EXPECT_EQ("busy", peer.ask("try"));
  EXPECT_EQ("failed", peer.ask("release")) << "a process that does not own it cannot release it";

  peer.send("wait");
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0)) << "recursion within the owner";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ("owned", peer.answer()) << "the waiting process takes it once released";
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m, 50));

  std::thread waiter([&] {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 5000));
    EXPECT_TRUE(ReleaseMutex(m));
  });
  EXPECT_EQ("released", peer.ask("release"));
  waiter.join();
  EXPECT_EQ("owned", peer.ask("try")) << "given back when the local owner released it";
  EXPECT_EQ("released", peer.ask("release"));
  CloseHandle(m);
}

TEST(NamedMutex, NamesAreIndependent) {
  const std::string a = uniqueName("a"), b = uniqueName("b");
  Peer peer(a);
  ASSERT_TRUE(peer.started());
  ASSERT_EQ("new", peer.answer());
  ASSERT_EQ("owned", peer.ask("try"));
  HANDLE m = nullptr;
  EXPECT_FALSE(existsHere(b, &m));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  EXPECT_EQ("released", peer.ask("release"));
}

TEST(NamedMutex, HandlesOfOneNameInAProcessShareOneMutex) {
  const std::wstring name = wide(uniqueName("local"));
  HANDLE first = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, first);
  HANDLE second = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(static_cast<DWORD>(ERROR_ALREADY_EXISTS), GetLastError());
  HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(nullptr, opened);

  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0)) << "the owner recurses through any handle";
  DWORD other = WAIT_FAILED;
  std::thread t([&] { other = WaitForSingleObject(opened, 0); });
  t.join();
  EXPECT_EQ(WAIT_TIMEOUT, other);
  EXPECT_TRUE(ReleaseMutex(opened));
  EXPECT_TRUE(ReleaseMutex(first));
  std::thread u([&] {
    other = WaitForSingleObject(second, 0);
    ReleaseMutex(second);
  });
  u.join();
  EXPECT_EQ(WAIT_OBJECT_0, other);
  for (HANDLE h : {first, second, opened}) CloseHandle(h);

  HANDLE again = CreateMutexA(nullptr, FALSE, uniqueName("local").c_str());
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError()) << "gone once every handle closed";
  CloseHandle(again);
}

TEST(NamedMutex, BadNamesAndMissingMutexesAreRefused) {
  struct Case {
    const wchar_t* name;
    DWORD error;
  } cases[] = {{L"", ERROR_INVALID_NAME}, {L"Global\\", ERROR_INVALID_NAME}, {L"a/b", ERROR_INVALID_NAME},
               {L"a\\b", ERROR_INVALID_NAME}};
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, CreateMutexW(nullptr, FALSE, c.name));
    EXPECT_EQ(c.error, GetLastError());
  }
  EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, wide(uniqueName("missing")).c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What another user (here nobody, 65534) puts where the lock files were kept before, where
// this user's folder of them goes, or, as root may, at a lock file's name in it, neither keeps
// the program from creating the mutex nor is followed or waited on; a second process of the
// user still finds the first, and the debug output says what was passed over.
TEST(NamedMutex, WhatAnotherUserPlantsDoesNotKeepTheMutexFromBeingMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant entries as another user";
  constexpr uid_t kOther = 65534;
  const std::string folder = "/dev/shm/harlune-" + std::to_string(geteuid());
  enum Kind { kFolder, kHeldFile, kPipe, kLink };
  enum Where { kOldLockName, kUserFolder, kLockNameInFolder };
  const char* kinds[] = {"a folder", "a file held locked", "a pipe", "a link"};
  const char* places[] = {"at the old lock name", "at the user's folder", "at the lock name in the folder"};
  for (const Where where : {kOldLockName, kUserFolder, kLockNameInFolder}) {
    for (const Kind kind : {kFolder, kHeldFile, kPipe, kLink}) {
      const bool ran = withPrivateShm(0, [&] {
        SCOPED_TRACE(std::string(kinds[kind]) + " " + places[where]);
        const std::string name = uniqueName("planted");
        const std::string victim = "/dev/shm/victim";
        std::ofstream(victim) << "keep";
        if (where == kLockNameInFolder) {
          ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
        }
        const std::string at = where == kOldLockName ? "/dev/shm/harlune.mutex." + name + ".lock"
                               : where == kUserFolder ? folder
                                                      : folder + "/harlune.mutex." + name + ".lock";
        int held = -1;
        if (kind == kFolder) {
          ASSERT_EQ(0, mkdir(at.c_str(), 0777));
          ASSERT_EQ(0, chown(at.c_str(), kOther, kOther));
        } else if (kind == kHeldFile) {
          held = open(at.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
          ASSERT_GE(held, 0);
          ASSERT_EQ(0, fchown(held, kOther, kOther));
          // As a holder of the mutex and its owner would lock it.
          struct flock fl = {};
          fl.l_type = F_WRLCK;
          fl.l_start = 1;
          fl.l_len = 2;
          ASSERT_EQ(0, fcntl(held, F_OFD_SETLK, &fl));
        } else if (kind == kPipe) {
          ASSERT_EQ(0, mkfifo(at.c_str(), 0666));
          ASSERT_EQ(0, chown(at.c_str(), kOther, kOther));
        } else {
          ASSERT_EQ(0, symlink(victim.c_str(), at.c_str()));
          ASSERT_EQ(0, lchown(at.c_str(), kOther, kOther));
        }

        testing::internal::CaptureStderr();
        HANDLE m = CreateMutexW(nullptr, TRUE, wide(name).c_str());
        const DWORD error = GetLastError();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(nullptr, m) << "error " << error << "\n" << said;
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), error) << "what was planted makes no other instance";
        if (where != kOldLockName) {
          EXPECT_NE(said.find(at), std::string::npos) << said;
          EXPECT_NE(said.find("of user 65534"), std::string::npos) << said;
        }
        {
          Peer second(name);
          ASSERT_TRUE(second.started());
          EXPECT_EQ("exists", second.answer()) << "a second process of the user finds the first";
          EXPECT_EQ("busy", second.ask("try"));
        }
        EXPECT_EQ("keep", readAll(victim)) << "the link's target is untouched";
        struct stat st;
        if (where != kLockNameInFolder) {
          ASSERT_EQ(0, lstat(at.c_str(), &st)) << "another user's entry outside the user's folder stays";
          EXPECT_EQ(kOther, st.st_uid);
        }
        EXPECT_TRUE(ReleaseMutex(m));
        CloseHandle(m);
        if (held >= 0) close(held);
      });
      if (!ran) GTEST_SKIP() << "no mount namespace of its own can be made here";
    }
  }
}

}  // namespace
