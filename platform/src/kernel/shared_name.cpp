#include "shared_name.h"
#include "user_object_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <windows.h>

namespace platform {

namespace {

constexpr size_t kNameMax = 200;

void appendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Made by this program's user or root: a lock file another user made could be held by them.
bool isOurLockFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0);
}

// Takes what another user put at `path` out of the way, if it is still the entry `planted`
// describes: removed, or, a folder, moved aside (the lock files' folder is this user's own).
bool removePlanted(const std::string& path, const struct stat& planted) {
  struct stat now;
  if (lstat(path.c_str(), &now) != 0) return errno == ENOENT;
  if (now.st_dev != planted.st_dev || now.st_ino != planted.st_ino) return true;  // replaced: look again
  std::string done = "removed";
  if (S_ISDIR(now.st_mode)) {
    const std::string aside = path + ".ignored." + std::to_string(now.st_ino);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) != 0) return errno == ENOENT;
    done = "moved to " + aside;
  } else if (unlink(path.c_str()) != 0) {
    return errno == ENOENT;
  }
  OutputDebugStringA(("[kernel] named objects: " + path + " was " + entryKind(now) + " of user " +
                      std::to_string(now.st_uid) + ", not a lock file of this user's; it is " + done)
                         .c_str());
  return true;
}

}  // namespace

int openLockFile(const std::string& path, mode_t mode) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
    struct stat st;
    fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
      }
      if (isOurLockFile(st)) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
      }
      close(fd);
    } else {
      if (errno == ENOENT) continue;  // the last user removed it meanwhile
      // A link, a pipe with no reader, or a file this user may not open: whose is it?
      const int error = errno;
      if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) continue;
        return -1;
      }
      if (isOurLockFile(st)) {
        errno = error;
        return -1;
      }
    }
    if (!removePlanted(path, st)) {
      errno = EACCES;
      return -1;
    }
  }
  errno = EAGAIN;
  return -1;
}

bool sharedName(const std::wstring& wide, std::string* name) {
  std::wstring rest = wide;
  for (const wchar_t* prefix : {L"Global\\", L"Local\\"}) {
    const std::wstring p(prefix);
    if (rest.compare(0, p.size(), p) == 0) rest = rest.substr(p.size());
  }
  if (rest.empty()) return false;
  std::string utf8;
  for (wchar_t wc : rest) {
    const uint32_t c = static_cast<uint32_t>(wc);
    if (c == '/' || c == '\\' || c < 0x20 || c > 0x10FFFF) return false;
    appendUtf8(c, utf8);
  }
  if (utf8.size() > kNameMax) return false;
  *name = utf8;
  return true;
}

const char* entryKind(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISLNK(st.st_mode)) return "a link";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISREG(st.st_mode)) return "a file";
  return "an entry";
}

int openGuardedLockFile(const char* prefix, const std::string& name, mode_t mode, off_t guardByte, std::string* path) {
  std::string directory;
  if (!userObjectDirectory(&directory)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  *path = directory + prefix + name + ".lock";
  for (;;) {
    const int fd = openLockFile(*path, mode);
    if (fd < 0) {
      SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
      return -1;
    }
    lockByte(fd, F_WRLCK, guardByte, true);
    struct stat opened, named;
    if (fstat(fd, &opened) == 0 && lstat(path->c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev) {
      return fd;
    }
    close(fd);
  }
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
