// The lock file of a named object, in a folder of the test's own: the guard is held when the
// file is open, a guard that cannot be had is a failure, and a name that keeps going away
// ends the tries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "lock_file.h"

namespace {

using platform::LockFile;
using platform::UniqueFd;

constexpr off_t kGuard = 0;
const std::string kName = "harlune.test.guarded.lock";

class LockFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlune-lock-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  LockFile open(const LockFile::GuardLock& guard) {
    return LockFile::openGuardedIn(UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), kName, 0600,
                                   kGuard, guard);
  }
  std::string path() const { return folder_ + "/" + kName; }

  std::string folder_;
};

bool realGuard(int fd, off_t byte) { return platform::lockByte(fd, F_WRLCK, byte, true); }

TEST_F(LockFileTest, OpensTheFileAtTheNameWithTheGuardHeld) {
  LockFile lock = open(realGuard);
  ASSERT_TRUE(lock.isOpen());
  EXPECT_EQ(lock.error(), 0);
  struct stat opened, named;
  ASSERT_EQ(fstat(lock.fd(), &opened), 0);
  ASSERT_EQ(stat(path().c_str(), &named), 0);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  EXPECT_EQ(opened.st_mode & 0777, 0600u);
  // Another opening of the file cannot have the guard while this one holds it.
  UniqueFd other(::open(path().c_str(), O_RDWR | O_CLOEXEC));
  EXPECT_FALSE(platform::lockByte(other.get(), F_WRLCK, kGuard, false));
  lock = LockFile();
  EXPECT_TRUE(platform::lockByte(other.get(), F_WRLCK, kGuard, false));
}

// A file system without byte locks (a home over NFS without its lock service) refuses the lock
// with ENOLCK; a descriptor open for reading only refuses an exclusive one with EBADF, from the
// real lock call. Neither is taken as held.
TEST_F(LockFileTest, AGuardThatCannotBeHadIsAFailureWithItsError) {
  struct Case {
    const char* what;
    LockFile::GuardLock guard;
    int error;
  };
  const Case cases[] = {
      {"no byte locks on the file system",
       [](int, off_t) {
         errno = ENOLCK;
         return false;
       },
       ENOLCK},
      {"a descriptor the lock call refuses",
       [](int fd, off_t byte) {
         UniqueFd readOnly(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
         const bool held = realGuard(readOnly.get(), byte);
         const int error = errno;
         readOnly.reset();
         errno = error;
         return held;
       },
       EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(ERROR_SUCCESS);
    const LockFile lock = open(c.guard);
    EXPECT_FALSE(lock.isOpen());
    EXPECT_EQ(lock.fd(), -1);
    EXPECT_EQ(lock.error(), c.error);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_FAILED));
  }
}

// The last user of an object removes its file as it goes; a new user that met the old file
// opens the new one. A name that is gone or replaced on every try ends the tries with an error.
TEST_F(LockFileTest, ANameRemovedMeanwhileIsOpenedAnewAndOneThatNeverStaysEndsTheTries) {
  const std::string replacement = folder_ + "/replacement";
  struct Case {
    const char* what;
    int disturbances;  // how many of the guard's takings the name is taken away at
    bool replaced;     // another file put at the name, rather than none
    bool opens;
  };
  const Case cases[] = {
      {"removed once", 1, false, true},
      {"replaced once", 1, true, true},
      {"removed every time", -1, false, false},
      {"replaced every time", -1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path());
    int takings = 0;
    LockFile lock = open([&](int fd, off_t byte) {
      if (c.disturbances < 0 || takings++ < c.disturbances) {
        if (c.replaced) {
          UniqueFd made(::open(replacement.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
          rename(replacement.c_str(), path().c_str());
        } else {
          unlink(path().c_str());
        }
      }
      return realGuard(fd, byte);
    });
    EXPECT_EQ(lock.isOpen(), c.opens);
    if (c.opens) {
      struct stat opened, named;
      ASSERT_EQ(fstat(lock.fd(), &opened), 0);
      ASSERT_EQ(stat(path().c_str(), &named), 0);
      EXPECT_EQ(opened.st_ino, named.st_ino) << "the file at the name is the one held";
    } else {
      EXPECT_EQ(lock.error(), EAGAIN);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
  }
}

}  // namespace

// A user's share of an object is a lock too: one the lock call refuses (another description
// holds the byte exclusively) is a failure with its error, never a user left unseen by the last
// one as it removes the name.
TEST_F(LockFileTest, AShareThatCannotBeHadIsAFailureWithItsError) {
  constexpr off_t kUsers = 1;
  LockFile lock = open(realGuard);
  ASSERT_TRUE(lock.isOpen());
  UniqueFd other(::open(path().c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(platform::lockByte(other.get(), F_WRLCK, kUsers, false));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(lock.shareUsers(kUsers, false));
  EXPECT_FALSE(lock.isOpen());
  EXPECT_EQ(lock.error(), EAGAIN);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_FAILED));
  EXPECT_TRUE(std::filesystem::exists(path())) << "the name of a file another user shares stays";

  // With the byte free, the share is taken and the name stays while it is held.
  platform::unlockByte(other.get(), kUsers);
  LockFile second = open(realGuard);
  ASSERT_TRUE(second.isOpen());
  ASSERT_TRUE(second.shareUsers(kUsers, true));
  platform::unlockByte(second.fd(), kGuard);
  UniqueFd probe(::open(path().c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(platform::lockByte(probe.get(), F_RDLCK, kUsers, false));
  second.leave(kGuard, kUsers);
  EXPECT_TRUE(std::filesystem::exists(path())) << "a name still shared was removed";
  probe.reset();
  second.leave(kGuard, kUsers);
  EXPECT_FALSE(std::filesystem::exists(path())) << "the last user left its name behind";
}

// A user that found no other (a fresh file) and cannot share it removes the name it made while
// it still holds the guard: whoever has the guard next finds the name gone, never removed
// under it.
TEST_F(LockFileTest, AFreshNameThatCannotBeSharedIsRemovedBeforeTheGuardIsLetGo) {
  constexpr off_t kUsers = 1;
  LockFile lock = open(realGuard);
  ASSERT_TRUE(lock.isOpen());
  // The share is refused: another description holds the byte (as a file system that refuses
  // it would); a next user waits for the guard meanwhile.
  UniqueFd refusing(::open(path().c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(platform::lockByte(refusing.get(), F_WRLCK, kUsers, false));
  UniqueFd next(::open(path().c_str(), O_RDWR | O_CLOEXEC));
  std::atomic<bool> nameWhenGuardHad{true};
  std::thread waiter([&] {
    ASSERT_TRUE(platform::lockByte(next.get(), F_WRLCK, kGuard, true));
    nameWhenGuardHad = std::filesystem::exists(path());
  });
  EXPECT_FALSE(lock.shareUsers(kUsers, true));
  waiter.join();
  EXPECT_FALSE(lock.isOpen());
  EXPECT_FALSE(nameWhenGuardHad) << "the name was still there when the guard came free";
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// Only the user's own regular file with no other name is used as an object's file: what else
// stands at the name is refused with access denied and left as it is.
TEST_F(LockFileTest, OnlyTheUsersOwnFileIsUsed) {
  const std::string elsewhere = folder_ + "/elsewhere";
  struct Case {
    const char* name;
    std::function<void()> plant;
    bool rootOnly;
  } cases[] = {
      {"a link to a file of the user's", [&] { ASSERT_EQ(symlink(elsewhere.c_str(), path().c_str()), 0); }, false},
      {"a second name of a file of the user's", [&] { ASSERT_EQ(link(elsewhere.c_str(), path().c_str()), 0); }, false},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(path().c_str(), 0600), 0); }, false},
      {"a file of another user",
       [&] {
         ASSERT_EQ(close(::open(path().c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666)), 0);
         ASSERT_EQ(chown(path().c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rootOnly && geteuid() != 0) continue;
    std::filesystem::remove(path());
    {
      std::ofstream out(elsewhere);
      out << "the user's";
    }
    c.plant();
    struct stat before;
    ASSERT_EQ(lstat(path().c_str(), &before), 0);
    SetLastError(ERROR_SUCCESS);
    LockFile lock = open(realGuard);
    EXPECT_FALSE(lock.isOpen());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    struct stat after;
    ASSERT_EQ(lstat(path().c_str(), &after), 0) << "what stands there stays";
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::ifstream in(elsewhere);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the user's");
  }
  std::filesystem::remove(path());
  LockFile own = open(realGuard);
  EXPECT_TRUE(own.isOpen()) << "the user's own file is used";
}
