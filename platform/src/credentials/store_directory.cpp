#include <pwd.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>
#include <string>

#include "platform/credential_store.h"

namespace platform {
namespace credentials {

namespace {

std::mutex directoryLock;
std::string chosenDirectory;

constexpr char kUnderHome[] = "/.local/share/harlune/credentials";

// Root's home from the account, never from HOME: a HOME (or XDG_DATA_HOME) kept from the user
// who started the program would have root make and write folders wherever they point.
std::string accountHome(uid_t uid) {
  std::vector<char> buffer(1024);
  struct passwd entry;
  struct passwd* found = nullptr;
  int rc = 0;
  while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && entry.pw_dir != nullptr && entry.pw_dir[0] == '/') return entry.pw_dir;
  OutputDebugStringA(("[credentials] the home of user " + std::to_string(uid) + " is not in the account database" +
                      (rc != 0 ? std::string(": ") + strerror(rc) : std::string()) + "; /root is used\n")
                         .c_str());
  return "/root";
}

std::string defaultDirectory() {
  const uid_t uid = geteuid();
  if (uid == 0) return accountHome(uid) + kUnderHome;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/harlune/credentials";
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? std::string(home) + kUnderHome : accountHome(uid) + kUnderHome;
}

}  // namespace

void forgetSessionEntries();

void setStoreDirectory(const std::string& path) {
  {
    std::lock_guard<std::mutex> g(directoryLock);
    chosenDirectory = path;
  }
  forgetSessionEntries();
}

std::string storeDirectory() {
  std::lock_guard<std::mutex> g(directoryLock);
  return chosenDirectory.empty() ? defaultDirectory() : chosenDirectory;
}

}  // namespace credentials
}  // namespace platform
