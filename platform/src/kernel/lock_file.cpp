#include "lock_file.h"
#include "user_object_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <windows.h>

namespace platform {

LockFile LockFile::openGuarded(const char* prefix, const std::string& name, mode_t mode, off_t guardByte) {
  LockFile lock;
  UserObjectDirectory directory = openUserObjectDirectory();
  if (!directory.fd) {
    SetLastError(ERROR_ACCESS_DENIED);
    return lock;
  }
  lock.folder_ = std::move(directory.fd);
  lock.name_ = prefix + name + ".lock";
  for (;;) {
    lock.file_ = UniqueFd(openat(lock.folder_.get(), lock.name_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!lock.file_) {
      SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
      return lock;
    }
    lockByte(lock.fd(), F_WRLCK, guardByte, true);
    struct stat opened, named;
    if (fstat(lock.fd(), &opened) == 0 && fstatat(lock.folder_.get(), lock.name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
      return lock;
    }
  }
}

void LockFile::removeName() const { unlinkat(folder_.get(), name_.c_str(), 0); }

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
