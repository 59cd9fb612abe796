#include "platform/program_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

std::string programFile() {
  // Whatever the buffer's size, a name that fills it may have been cut: it grows until the whole
  // name fits. The kernel refuses (ENAMETOOLONG) a name longer than it can give.
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", &path[0], path.size());
    if (n <= 0) return std::string();
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::string programFolder() {
  const std::string file = programFile();
  const size_t slash = file.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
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
