#include "platform/program_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/unique_fd.h"

namespace platform {
namespace {

constexpr char kOwnFile[] = "/proc/self/exe";
// What the kernel puts after the name of a file that no folder holds any more.
constexpr char kGoneMark[] = " (deleted)";

void reportFolder(const std::string& path, const std::string& why) {
  OutputDebugStringA(("[kernel] the program's folder " + path + " cannot be entered: " + why).c_str());
}

// Opens the folder of `file` and makes sure it is the one that holds the running program: a
// name above it pointed elsewhere since the start names a folder without it. A program file
// that was replaced is in no folder any more; its folder is still the one named.
ProgramFolder openFolder(UniqueFd* held) {
  ProgramFolder folder;
  const std::string file = programFile();
  if (file.empty()) {
    folder.error = errno != 0 ? errno : ENOENT;
    reportFolder("(unnamed)", std::string("the program's own file cannot be named: ") + strerror(folder.error));
    return folder;
  }
  const size_t slash = file.find_last_of('/');
  folder.path = slash == 0 ? std::string("/") : file.substr(0, slash);
  UniqueFd fd(open(folder.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat running, beside;
  if (!fd || stat(kOwnFile, &running) != 0) {
    folder.error = errno;
    reportFolder(folder.path, strerror(folder.error));
    return folder;
  }
  if (running.st_nlink > 0 &&
      (fstatat(fd.get(), file.c_str() + slash + 1, &beside, AT_SYMLINK_NOFOLLOW) != 0 ||
       beside.st_dev != running.st_dev || beside.st_ino != running.st_ino)) {
    folder.error = ENOENT;
    reportFolder(folder.path, "the folder found at that name does not hold the running program");
    return folder;
  }
  *held = std::move(fd);
  folder.fd = held->get();
  return folder;
}

}  // namespace

std::string programFile() {
  // Whatever the buffer's size, a name that fills it may have been cut: it grows until the whole
  // name fits. The kernel refuses (ENAMETOOLONG) a name longer than it can give.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink(kOwnFile, &path[0], path.size());
    if (n <= 0) return std::string();
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  // Only a file no folder holds carries the mark; a name that merely ends so keeps it.
  const size_t mark = sizeof kGoneMark - 1;
  struct stat st;
  if (path.size() > mark && path.compare(path.size() - mark, mark, kGoneMark) == 0 && stat(kOwnFile, &st) == 0 &&
      st.st_nlink == 0) {
    path.resize(path.size() - mark);
  }
  return path;
}

const ProgramFolder& programFolder() {
  // Never closed, not even as the process ends: a thread still at work then must not find the
  // number given to another file.
  static UniqueFd& held = *new UniqueFd;
  static const ProgramFolder folder = openFolder(&held);
  return folder;
}

std::string ownerFault(const struct stat& st, const char* what) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) {
    return std::string(what) + " belongs to user " + std::to_string(st.st_uid) + ", neither root nor this program's user";
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("group or others may write ") + what + " (mode " + mode + ")";
  }
  return std::string();
}

}  // namespace platform
