#include "library_file_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Windows' rule: no extension means ".dll", a trailing dot means none at all.
std::string withExtension(std::string name) {
  const size_t slash = name.find_last_of('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (!base.empty() && base.back() == '.') {
    name.pop_back();
  } else if (base.find('.') == std::string::npos) {
    name += ".dll";
  }
  return name;
}

// Whether anything is there: a link or a pipe found here is refused here, not passed over for
// a file of that name in the next folder searched.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string programDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  const std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

// A bare file name is searched in the program's folder first, then the current one.
std::string locate(std::string requested) {
  std::replace(requested.begin(), requested.end(), '\\', '/');
  const std::string name = withExtension(requested);
  if (name.find('/') != std::string::npos) return exists(name) ? name : std::string();
  const std::string beside = programDirectory() + "/" + name;
  if (exists(beside)) return beside;
  return exists(name) ? "./" + name : std::string();
}

std::string modeText(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Only root or this program's user may be able to change what the program reads as its own.
std::string ownerFault(const struct stat& st, const char* what) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return std::string(what) + " belongs to user " + std::to_string(st.st_uid) + ", neither root nor this program's user";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::string("group or others may write ") + what + " (mode " + modeText(st.st_mode) + ")";
  }
  return std::string();
}

}  // namespace

DWORD LibraryFile::open(const std::string& requested, std::string* why) {
  const std::string path = locate(requested);
  if (path.empty()) return ERROR_MOD_NOT_FOUND;
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash + 1);
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  path_ = path;

  // The folder's own name is not followed either; those above it are, as the program's own are.
  UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (folderFd.get() < 0 || fstat(folderFd.get(), &st) != 0) {
    const int error = errno;
    if (lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      *why = "its folder is a link, which is not followed";
      return ERROR_ACCESS_DENIED;
    }
    *why = std::string("its folder cannot be opened: ") + strerror(error);
    return error == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
  }
  // Known by its full path from here on (GetModuleFileName).
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real) != nullptr) path_ = std::string(real) + (real[1] != 0 ? "/" : "") + name;
  *why = ownerFault(st, "its folder");
  if (!why->empty()) return ERROR_ACCESS_DENIED;

  // Opened once, here: what is judged is what is read, even if the name is pointed elsewhere
  // meanwhile. A pipe put there does not block the open, and is refused as no regular file.
  UniqueFd fd(openat(folderFd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    *why = error == ELOOP ? "it is a link, which is not followed" : strerror(error);
    return error == ELOOP || error == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
  }
  if (fstat(fd.get(), &st) != 0) {
    *why = std::string("it cannot be examined: ") + strerror(errno);
    return ERROR_MOD_NOT_FOUND;
  }
  *why = ownerFault(st, "it");
  if (!why->empty()) return ERROR_ACCESS_DENIED;
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return ERROR_BAD_EXE_FORMAT;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_ = st.st_size;
  fd_ = std::move(fd);
  return 0;
}

DWORD LibraryFile::read(size_t limit, std::unique_ptr<unsigned char[]>* bytes, size_t* size, std::string* why) const {
  if (static_cast<uint64_t>(size_) > limit) {
    *why = "it is larger than " + std::to_string(limit >> 20) + " MiB (" + std::to_string(size_) + " bytes)";
    return ERROR_BAD_EXE_FORMAT;
  }
  // One byte more than its size: a file that grew since is seen to have.
  const size_t room = static_cast<size_t>(size_) + 1;
  bytes->reset(new unsigned char[room]);
  size_t done = 0;
  while (done < room) {
    const ssize_t n = pread(fd_.get(), bytes->get() + done, room - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("it cannot be read: ") + strerror(errno);
      return ERROR_BAD_EXE_FORMAT;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == room) {
    *why = "it grew while it was read";
    return ERROR_BAD_EXE_FORMAT;
  }
  *size = done;
  return 0;
}

}  // namespace platform
