/*
 * Checks named mutexes between processes: who finds a name, who owns the object, and what is left
 * when a holder ends or is killed. A second process is driven one line at a time over two pipes,
 * and its answers are compared with what this process sees through its own handles. The first
 * answer reports how the peer's own creation went, so it has to be read before any command is
 * sent. The later tests need root and run their bodies through withOwnNamedObjects, since they
 * plant folders, remove the runtime folder or mount over the home; they are skipped where that
 * returns false.
 */
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "own_named_objects.h"
#include "user_object_directory.h"
#include "test_threads.h"

extern char** environ;

namespace {

// A peer process holding the mutex open, driven through its standard input and output; its
// debug output goes to `errorsTo` when given.
class Peer {
 public:
  // A failure on the way leaves pid_ at -1, so started() has to be checked before the peer is
  // spoken to.
  explicit Peer(const std::string& name, const std::string& errorsTo = "") {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The peer keeps only the copies at 0 and 1. If it still had in[1], it would hold its own
    // input open and never reach the end of it.
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    if (!errorsTo.empty()) posix_spawn_file_actions_addopen(&actions, 2, errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {MUTEX_PEER, name.c_str(), nullptr};
    // posix_spawn returns its error, and pid_ is not to be relied on after one, so it is set back
    // to -1.
    if (posix_spawn(&pid_, MUTEX_PEER, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The peer's ends are closed here as well: with out[1] still open in this process, reading
    // from a dead peer would block instead of ending.
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
  }
  // The end of its input ends the peer, which then cleans up after itself.
  ~Peer() {
    if (to_) fclose(to_);
    if (from_) fclose(from_);
    // Comes after the input is closed, since a peer still waiting for a command would not end.
    // After end(), to_ is null and pid_ is -1, so nothing is closed or waited for twice.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  bool started() const { return pid_ > 0 && to_ && from_; }
  // Blocks until the peer has written a line, and gives "(ended)" if it went away without one. The
  // newline is cut off so that tests compare bare words.
  std::string answer() {
    char line[64];
    if (!fgets(line, sizeof(line), from_)) return "(ended)";
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Reads no answer, so a test can act while the peer is still busy with the command. The flush is
  // needed because the stream to a pipe is buffered.
  void send(const char* command) {
    fprintf(to_, "%s\n", command);
    fflush(to_);
  }
  std::string ask(const std::string& command) {
    send(command.c_str());
    return answer();
  }
  // Ends the peer the ordinary way (end of input) or with SIGKILL.
  void end(bool killed) {
    // A killed peer runs none of its own cleanup, so whatever frees its mutex then has to work
    // without it.
    if (killed) kill(pid_, SIGKILL);
    fclose(to_);
    to_ = nullptr;
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor from waiting for a process that has already been collected.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// The process id keeps test runs at the same time apart. Within one process the same word gives
// the same name again, which some tests rely on.
std::string uniqueName(const char* what) {
  return std::string("harlune-test-") + what + "-" + std::to_string(getpid());
}

// Widens byte by byte, which is right for ASCII names only.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Creates the mutex here and returns whether it already existed.
bool existsHere(const std::string& name, HANDLE* out = nullptr) {
  HANDLE m = CreateMutexW(nullptr, FALSE, wide(name).c_str());
  EXPECT_NE(nullptr, m);
  // Creation succeeds for a new and an existing mutex alike, so only the last error tells them
  // apart. It is read before CloseHandle has a chance to change it.
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  // Without out the handle is closed at once, so that asking does not itself keep the name alive.
  if (out) *out = m;
  else CloseHandle(m);
  return existed;
}

TEST(NamedMutex, ExistsForOthersOnlyWhileAHolderLives) {
  // The second round uses the same name, so it also needs the first to have left nothing behind.
  for (bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    const std::string name = uniqueName("life");
    Peer first(name);
    ASSERT_TRUE(first.started());
    ASSERT_EQ("new", first.answer());
    EXPECT_TRUE(existsHere(name));
    {
      // This peer has to be gone before the first one ends: it holds the mutex too, and it
      // inherited this process's end of the first one's input, which would stay open.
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
  // The death of an owning process shows as a plain WAIT_OBJECT_0 here, not as WAIT_ABANDONED.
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

  // Sent without reading the answer: that comes only once this thread has released the mutex, so
  // ask() would block for good.
  peer.send("wait");
  // The creation counted one hold and this wait makes two, so the first release below leaves the
  // mutex held and only the second lets the peer have it.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0)) << "recursion within the owner";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ("owned", peer.answer()) << "the waiting process takes it once released";
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), GetLastError());
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(m, 50));

  // Whether this thread blocks before or after the peer's release, it gets the mutex within its
  // time-out. It must release it itself, as ownership is its own, and it is joined before the peer
  // tries again.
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
  // The peer owns the mutex of the first name meanwhile; the second must still be new and free.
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
  // A thread of the same process is refused too, as the owner is the thread and not the process.
  std::thread t([&] { other = WaitForSingleObject(opened, 0); });
  t.join();
  EXPECT_EQ(WAIT_TIMEOUT, other);
  // The count is kept by the mutex, not by the handle: two holds taken through first and second
  // are given back through opened and first.
  EXPECT_TRUE(ReleaseMutex(opened));
  EXPECT_TRUE(ReleaseMutex(first));
  std::thread u([&] {
    other = WaitForSingleObject(second, 0);
    ReleaseMutex(second);
  });
  u.join();
  EXPECT_EQ(WAIT_OBJECT_0, other);
  for (HANDLE h : {first, second, opened}) CloseHandle(h);

  // Builds the same name as at the start, so ERROR_SUCCESS here means that closing the three
  // handles freed it.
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
  // A slash or backslash inside a name is refused, and so is the Global prefix with nothing behind
  // it.
  for (const Case& c : cases) {
    EXPECT_EQ(nullptr, CreateMutexW(nullptr, FALSE, c.name));
    EXPECT_EQ(c.error, GetLastError());
  }
  // Opening never creates, so a missing name is an error. A null name is one as well, though
  // CreateMutexW takes null for an unnamed mutex.
  EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, wide(uniqueName("missing")).c_str()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(nullptr, OpenMutexW(SYNCHRONIZE, FALSE, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

// A file that cannot be opened gives an empty string, which the caller's first search then reports
// as a failure.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What another user (here nobody, 65534) puts where every user may write, at every name the
// named objects ever used there and more, neither keeps the program from creating the mutex
// nor from being found by a second process of the user, and nobody's entry is touched.
TEST(NamedMutex, WhatAnotherUserPlantsWhereEveryUserMayWriteKeepsTheMutexNeitherFromBeingMadeNorFound) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant entries as another user";
  constexpr uid_t kOther = 65534;
  const bool ran = withOwnNamedObjects(0, [&] {
    const std::string name = uniqueName("planted");
    const std::string user = std::to_string(geteuid());
    std::vector<std::string> planted;
    for (const char* shared : {"/dev/shm/", "/tmp/"}) {
      // For root this gives harlune-0, then harlune-0.1 up to harlune-0.63. With the four other
      // names that makes 68 entries in each of the two folders.
      for (int n = 0; n < 64; ++n) planted.push_back(shared + ("harlune-" + user) + (n > 0 ? "." + std::to_string(n) : ""));
      for (const char* entry : {"harlune-objects", ".harlune-objects", "sem.harlune"}) planted.push_back(shared + std::string(entry));
      planted.push_back(shared + ("harlune.mutex." + name + ".lock"));
    }
    for (const std::string& at : planted) {
      // mkdir fails on an existing entry, so the test stops unless every planted name was free
      // before.
      ASSERT_EQ(0, mkdir(at.c_str(), 0777)) << at;
      ASSERT_EQ(0, chown(at.c_str(), kOther, kOther)) << at;
    }

    testing::internal::CaptureStderr();
    HANDLE m = CreateMutexW(nullptr, TRUE, wide(name).c_str());
    // Read at once, before collecting the captured output can replace it.
    const DWORD error = GetLastError();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(nullptr, m) << "error " << error << "\n" << said;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), error) << "what was planted makes no other instance";
    EXPECT_EQ(said.find("named objects"), std::string::npos) << "nothing to say: their entries are not looked at\n" << said;
    {
      Peer second(name);
      ASSERT_TRUE(second.started());
      EXPECT_EQ("exists", second.answer()) << "a second process of the user finds the first";
      EXPECT_EQ("busy", second.ask("try"));
    }
    for (const std::string& at : planted) {
      struct stat st;
      // lstat looks at the entry itself, so a link put in its place would not pass for it. The
      // owner and the emptiness together show that it was neither taken over nor written into.
      ASSERT_EQ(0, lstat(at.c_str(), &st)) << at;
      EXPECT_EQ(kOther, st.st_uid) << at;
      EXPECT_TRUE(std::filesystem::is_empty(at)) << at;
    }
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
  });
  if (!ran) GTEST_SKIP() << "no mount namespace of its own can be made here";
}

// Processes started on either side of a login and a logout (the user's runtime folder made,
// then removed, then made again) meet at the one object: a new process finds the mutex that the
// first made before any of it, and the first still holds it once every peer has gone.
TEST(NamedMutex, OneObjectWhetherTheRuntimeFolderIsMadeOrRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
  const bool ran = withOwnNamedObjects(0, [&] {
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    // rmdir removes only an existing empty folder, so this also checks the state the test starts
    // from.
    ASSERT_EQ(0, rmdir(runtime.c_str()));
    const std::string name = uniqueName("session");
    HANDLE first = nullptr;
    ASSERT_FALSE(existsHere(name, &first)) << "made while the user has no runtime folder";
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
    // Noted while there is no runtime folder; each round below must come to the same path.
    const std::string folder = platform::openUserObjectDirectory().path;
    for (const bool made : {true, false, true}) {
      SCOPED_TRACE(made ? "the runtime folder made (a login)" : "the runtime folder removed (a logout)");
      ASSERT_EQ(0, system(((made ? "mkdir -m 0700 " : "rm -rf ") + runtime).c_str()));
      EXPECT_EQ(platform::openUserObjectDirectory().path, folder);
      // Each peer ends with its round, so the next round also shows that a leaving peer did not
      // take the name away from this process.
      Peer peer(name);
      ASSERT_TRUE(peer.started());
      EXPECT_EQ("exists", peer.answer()) << "a process started now finds the first one's mutex";
      EXPECT_EQ("busy", peer.ask("try")) << "and it is the same object: this process owns it";
    }
    EXPECT_TRUE(ReleaseMutex(first));
    CloseHandle(first);
  });
  if (!ran) GTEST_SKIP() << "no mount namespace of its own can be made here";
}

// Where the user has a home that others may write to, no folder of the user's own can be had,
// whatever the runtime folder: every named object fails with access denied, and the process says so
// once, however many it tries.
TEST(NamedMutex, WithoutAFolderOfTheUsersOwnEveryNamedObjectFailsAndItIsSaidOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace of its own";
  const struct passwd* user = getpwuid(geteuid());
  if (user == nullptr || user->pw_dir == nullptr || access(user->pw_dir, F_OK) != 0) {
    GTEST_SKIP() << "the user has no home to cover";
  }
  const std::string home = user->pw_dir;
  const bool ran = withOwnNamedObjects(0, [&] {
    // Covers the home with an empty file system that everybody may write to; the real folder
    // beneath is not changed.
    ASSERT_EQ(0, mount("tmpfs", home.c_str(), "tmpfs", 0, "mode=0777"));
    const std::string errors = "/tmp/peer.err";
    {
      // The peer goes on obeying commands after its own mutex has failed, so one process makes
      // three tries, a semaphore among them. It ends with this block, before its errors are read,
      // so the text is complete.
      Peer peer(uniqueName("none"), errors);
      ASSERT_TRUE(peer.started());
      // 5 is ERROR_ACCESS_DENIED.
      EXPECT_EQ("error 5", peer.answer());
      EXPECT_EQ("error 5", peer.ask("mutex " + uniqueName("other")));
      EXPECT_EQ("error 5", peer.ask("semaphore " + uniqueName("count")));
    }
    const std::string said = readAll(errors);
    const size_t first = said.find("[kernel] named objects:");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("[kernel] named objects:", first + 1), std::string::npos) << "said once\n" << said;
    EXPECT_NE(said.find("home " + home + ": mode 0777: others may write to it"), std::string::npos) << said;
    EXPECT_NE(said.find("fails with access denied"), std::string::npos) << "and what that means\n" << said;
  });
  if (!ran) GTEST_SKIP() << "no mount namespace of its own can be made here";
}

}  // namespace
