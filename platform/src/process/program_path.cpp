#include "program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace platform {

namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string ownDirectory() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return std::string();
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

// Our stand-in for the system's net shell: beside the running program when installed,
// else where the build put it.
std::string netShellProgram() {
  const std::string beside = ownDirectory() + "/netsh";
  if (isExecutableFile(beside)) return beside;
  if (isExecutableFile(HARLUNE_BUILD_NETSH)) return HARLUNE_BUILD_NETSH;
  return std::string();
}

bool searchPath(const std::string& name, std::string* found) {
  const char* env = getenv("PATH");
  std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    if (isExecutableFile(dir + "/" + name)) {
      *found = dir + "/" + name;
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

DWORD resolveProgram(const std::string& name, std::string* path) {
  std::string posix = name;
  for (char& c : posix) {
    if (c == '\\') c = '/';
  }
  if (posix.empty()) return ERROR_FILE_NOT_FOUND;
  const std::string base = posix.substr(posix.find_last_of('/') + 1);

  if (posix.find('/') == std::string::npos) {
    if (searchPath(posix, path)) return ERROR_SUCCESS;
  } else if (isExecutableFile(posix)) {
    *path = posix;
    return ERROR_SUCCESS;
  } else if (access(posix.c_str(), F_OK) == 0) {
    return ERROR_ACCESS_DENIED;
  }

  if (lower(base) == "netsh.exe") {
    *path = netShellProgram();
    return path->empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

}  // namespace platform
