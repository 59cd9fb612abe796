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

// What another user puts at the lock file's name first (here as nobody, 65534) neither keeps
// the program from creating the mutex nor is followed or waited on.
TEST(NamedMutex, ALockFilePlantedByAnotherUserIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
  constexpr uid_t kOther = 65534;
  const std::string victim = "/tmp/harlune-test-victim-" + std::to_string(getpid());
  enum Kind { kHeldFile, kLink, kPipe };
  for (const Kind kind : {kHeldFile, kLink, kPipe}) {
    SCOPED_TRACE(kind == kHeldFile ? "a file held locked" : kind == kLink ? "a link" : "a pipe");
    const std::string name =
        uniqueName(kind == kHeldFile ? "planted-file" : kind == kLink ? "planted-link" : "planted-pipe");
    const std::string lockPath = "/dev/shm/harlune.mutex." + name + ".lock";
    {
      std::ofstream v(victim);
      v << "keep";
    }
    int held = -1;
    if (kind == kHeldFile) {
      held = open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      ASSERT_GE(held, 0);
      ASSERT_EQ(0, fchown(held, kOther, kOther));
      // As a holder of the mutex and its owner would lock it.
      struct flock fl = {};
      fl.l_type = F_WRLCK;
      fl.l_start = 1;
      fl.l_len = 2;
      ASSERT_EQ(0, fcntl(held, F_OFD_SETLK, &fl));
    } else if (kind == kLink) {
      ASSERT_EQ(0, symlink(victim.c_str(), lockPath.c_str()));
      ASSERT_EQ(0, lchown(lockPath.c_str(), kOther, kOther));
    } else {
      ASSERT_EQ(0, mkfifo(lockPath.c_str(), 0666));
      ASSERT_EQ(0, chown(lockPath.c_str(), kOther, kOther));
    }

    HANDLE m = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    ASSERT_NE(nullptr, m) << "error " << GetLastError();
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError()) << "the planted file makes no other instance";
    struct stat st;
    ASSERT_EQ(0, lstat(lockPath.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(geteuid(), st.st_uid);
    std::ifstream v(victim);
    std::stringstream kept;
    kept << v.rdbuf();
    EXPECT_EQ("keep", kept.str()) << "the link's target is untouched";
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
    if (held >= 0) close(held);
    unlink(victim.c_str());
  }
}

}  // namespace
