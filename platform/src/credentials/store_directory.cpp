#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/credential_store.h"

namespace platform {
namespace credentials {

namespace {

std::mutex directoryLock;
std::string chosenDirectory;

std::string defaultDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/harlune/credentials";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] != '\0' ? home : "/root") + "/.local/share/harlune/credentials";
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
