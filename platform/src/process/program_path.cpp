#include "program_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "platform/program_file.h"
#include "trusted_path.h"

namespace platform {

namespace {

// The system programs this layer stands in for, by their Windows file names, and the names of
// our programs that do their work. Ours lie beside the running program.
struct StandIn {
  const char* windowsName;
  const char* ownName;
};
constexpr StandIn kStandIns[] = {{"netsh.exe", "netsh"}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

void report(const std::string& windowsName, const std::string& why) {
  OutputDebugStringA(("process: " + windowsName + " is not run: " + why).c_str());
}

// Our program for a system program's name, from the running program's folder, when only root or
// its user can change both that folder and the file: anything another user could put there is
// never run. Both are judged through the folder the program holds open, never by its name.
DWORD standIn(const std::string& base, std::string* path) {
  const std::string windowsName = lower(base);
  for (const StandIn& s : kStandIns) {
    if (windowsName != s.windowsName) continue;
    const ProgramFolder& own = programFolder();
    struct stat st;
    if (own.fd < 0 || fstat(own.fd, &st) != 0) {
      report(windowsName, "the program's folder is not known");
      return ERROR_FILE_NOT_FOUND;
    }
    std::string fault = ownerFault(st, "the program's folder");
    const std::string candidate = own.path + (own.path == "/" ? "" : "/") + s.ownName;
    if (fault.empty()) {
      if (fstatat(own.fd, s.ownName, &st, AT_SYMLINK_NOFOLLOW) != 0) return ERROR_FILE_NOT_FOUND;
      fault = S_ISREG(st.st_mode) ? ownerFault(st, candidate.c_str()) : candidate + " is not a regular file";
    }
    if (!fault.empty()) {
      report(windowsName, fault);
      return ERROR_ACCESS_DENIED;
    }
    if (faccessat(own.fd, s.ownName, X_OK, 0) != 0) return ERROR_ACCESS_DENIED;
    // It is started by its name: that name must still lead to the file judged.
    struct stat named;
    if (stat(candidate.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
      report(windowsName, candidate + " is no longer the file beside the program");
      return ERROR_ACCESS_DENIED;
    }
    *path = candidate;
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

// Only absolute folders of PATH, and there only a program that no user but root (or ours) can
// change, nor any folder or link on the way to it: an empty or relative entry names the current
// folder, or one below it, and a folder another user can write holds whatever they put there.
// The program is given by its path free of links, so the file judged is the file started.
bool searchPath(const std::string& name, std::string* found) {
  const char* env = getenv("PATH");
  const std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + name;
      std::string resolved, fault;
      if (followTrusted(candidate, &resolved, &fault)) {
        if (access(resolved.c_str(), X_OK) == 0) {
          *found = resolved;
          return true;
        }
      } else if (!fault.empty()) {
        report(candidate, fault);
      }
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
  const std::string base = posix.substr(posix.find_last_of("/:") + 1);

  if (posix[0] == '/') {
    // The same rule as a PATH search: an absolute path is often built from what the
    // environment says (SystemRoot), which another user may have had a hand in.
    std::string resolved, fault;
    if (followTrusted(posix, &resolved, &fault)) {
      if (access(resolved.c_str(), X_OK) != 0) return ERROR_ACCESS_DENIED;
      *path = resolved;
      return ERROR_SUCCESS;
    }
    if (fault.empty()) return ERROR_FILE_NOT_FOUND;
    report(posix, fault);
    return ERROR_ACCESS_DENIED;
  }
  if (posix.find_first_of("/:") == std::string::npos && searchPath(posix, path)) return ERROR_SUCCESS;
  // A drive's path ("C:\...") or one relative to the current folder: the current folder may be
  // anyone's, so such a name only ever means one of our stand-ins.
  return standIn(base, path);
}

}  // namespace platform
