#include <unistd.h>

#include <windows.h>

#include <cstdlib>
#include <mutex>

#include <platform/account_home.h>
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
std::string homeFromAccount(uid_t uid) {
  const std::string home = accountHome(uid);
  if (!home.empty() && home[0] == '/') return home;
  OutputDebugStringA(("[credentials] user " + std::to_string(uid) + " has no home in the account database; /root is used\n").c_str());
  return "/root";
}

std::string defaultDirectory() {
  const uid_t uid = geteuid();
  if (uid == 0) return homeFromAccount(uid) + kUnderHome;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/harlune/credentials";
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? std::string(home) + kUnderHome : homeFromAccount(uid) + kUnderHome;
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
