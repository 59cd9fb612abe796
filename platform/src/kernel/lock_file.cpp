#include "lock_file.h"
#include "user_object_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <windows.h>

namespace platform {
namespace {

// The file at a name is replaced only as its last user goes, which a new user of the name
// survives in a try or two; a name replaced this often is being fought over.
constexpr int kOpenTries = 100;

bool waitForGuard(int fd, off_t byte) { return lockByte(fd, F_WRLCK, byte, true); }

}  // namespace

LockFile LockFile::openGuarded(const char* prefix, const std::string& name, mode_t mode, off_t guardByte) {
  UserObjectDirectory directory = openUserObjectDirectory();
  if (!directory.fd) {
    LockFile lock;
    lock.error_ = EACCES;
    SetLastError(ERROR_ACCESS_DENIED);
    return lock;
  }
  return openGuardedIn(std::move(directory.fd), prefix + name + ".lock", mode, guardByte, waitForGuard);
}

LockFile LockFile::openGuardedIn(UniqueFd folder, const std::string& fileName, mode_t mode, off_t guardByte,
                                 const GuardLock& lockGuard) {
  LockFile lock;
  lock.folder_ = std::move(folder);
  lock.name_ = fileName;
  for (int tries = 0; tries < kOpenTries; ++tries) {
    lock.file_.reset(openat(lock.folder_.get(), lock.name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!lock.file_) {
      const int error = errno;
      lock.fail(error, error == EACCES || error == ELOOP ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE, "cannot open it");
      return lock;
    }
    // Judged on what was opened: only the user's own file is locked, written or mapped.
    const std::string notOwn = whyNotOwnFile(lock.fd(), geteuid());
    if (!notOwn.empty()) {
      lock.fail(EACCES, ERROR_ACCESS_DENIED, "not the user's own lock file: " + notOwn);
      return lock;
    }
    // Without the guard the file is not ours to judge or share: a lock refused (no byte locks
    // on this file system, none left) is a failure, never taken as held.
    if (!lockGuard(lock.fd(), guardByte)) {
      lock.fail(errno, ERROR_LOCK_FAILED, "cannot lock it");
      return lock;
    }
    struct stat opened, named;
    if (fstat(lock.fd(), &opened) != 0) {
      lock.fail(errno, ERROR_GEN_FAILURE, "cannot examine it");
      return lock;
    }
    if (fstatat(lock.folder_.get(), lock.name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      // Removed by its last user meanwhile: made anew on the next try.
      if (errno == ENOENT) continue;
      lock.fail(errno, ERROR_GEN_FAILURE, "cannot find it in its folder");
      return lock;
    }
    if (opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) return lock;
  }
  lock.fail(EAGAIN, ERROR_SHARING_VIOLATION, "it was replaced on each of " + std::to_string(kOpenTries) + " tries");
  return lock;
}

void LockFile::fail(int error, unsigned long win32Error, const std::string& what) {
  file_.reset();
  error_ = error;
  OutputDebugStringA(("[kernel] named objects: " + name_ + ": " + what + " (" + strerror(error) + ")").c_str());
  SetLastError(win32Error);
}

void LockFile::removeName() const { unlinkat(folder_.get(), name_.c_str(), 0); }

bool LockFile::shareUsers(off_t usersByte, bool fresh) {
  if (lockByte(fd(), F_RDLCK, usersByte, false)) return true;
  const int error = errno;
  if (fresh) removeName();
  fail(error, ERROR_LOCK_FAILED, "cannot share it");
  return false;
}

void LockFile::leave(off_t guardByte, off_t usersByte) const {
  if (!waitForGuard(fd(), guardByte)) {
    OutputDebugStringA(("[kernel] named objects: " + name_ + ": cannot lock it to leave (" + strerror(errno) +
                        "); its name stays")
                           .c_str());
    return;
  }
  if (lockByte(fd(), F_WRLCK, usersByte, false)) removeName();
}

bool lockByte(int fd, short type, off_t byte, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void unlockByte(int fd, off_t byte) { lockByte(fd, F_UNLCK, byte, false); }

}  // namespace platform
