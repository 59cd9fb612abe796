// The folders live in /dev/shm, which every user may write (sticky), under names that carry
// the user id. A name another user took first is skipped for the next one; every process of
// this user walks the same names in the same order, so they still meet in one folder.
#include "user_object_directory.h"
#include "shared_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

constexpr char kParent[] = "/dev/shm/harlune-";
constexpr int kCandidates = 8;

std::string candidate(uid_t uid, int n) {
  std::string path = kParent + std::to_string(uid);
  if (n > 0) path += "." + std::to_string(n);
  return path;
}

// Empty when `path` is, or has now been made, this user's private folder; else what is there.
std::string whyNotOurs(const std::string& path, uid_t uid) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::string("it cannot be made: ") + strerror(errno);
  // Opened without following a link or waiting on a pipe, and judged by what was opened.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0) {
    const int error = errno;
    if (lstat(path.c_str(), &st) != 0) return std::string("it cannot be opened: ") + strerror(error);
    return std::string(entryKind(st)) + " of user " + std::to_string(st.st_uid) + " is there";
  }
  std::string why;
  if (fstat(fd, &st) != 0) {
    why = std::string("it cannot be read: ") + strerror(errno);
  } else if (st.st_uid != uid) {
    why = "a folder of user " + std::to_string(st.st_uid) + " is there";
  } else if ((st.st_mode & 07777) != 0700 && fchmod(fd, 0700) != 0) {
    why = std::string("it cannot be made private: ") + strerror(errno);
  }
  close(fd);
  return why;
}

bool stillOurs(const std::string& path, uid_t uid) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 07777) == 0700;
}

std::mutex chosenLock;
std::string chosen;  // guarded by chosenLock; empty until found

}  // namespace

bool userObjectDirectory(std::string* directory) {
  const uid_t uid = geteuid();
  std::lock_guard<std::mutex> g(chosenLock);
  if (!chosen.empty() && stillOurs(chosen, uid)) {
    *directory = chosen + "/";
    return true;
  }
  chosen.clear();
  for (int n = 0; n < kCandidates; ++n) {
    const std::string path = candidate(uid, n);
    const std::string why = whyNotOurs(path, uid);
    if (why.empty()) {
      chosen = path;
      *directory = chosen + "/";
      return true;
    }
    OutputDebugStringA(("[kernel] named objects: " + path + " is not this user's own folder (" + why +
                        "); it is ignored")
                           .c_str());
  }
  OutputDebugStringA("[kernel] named objects: no folder of this user's own can be had; named objects fail");
  errno = EACCES;
  return false;
}

}  // namespace platform
