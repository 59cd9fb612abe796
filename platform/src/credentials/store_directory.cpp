#include <mutex>
#include <string>

#include <platform/root_environment.h>

#include "platform/credential_store.h"

namespace platform {
namespace credentials {

namespace {

std::mutex directoryLock;
std::string chosenDirectory;

// Root's from its account, never from HOME or XDG_DATA_HOME: a variable kept from the user who
// started the program would have root make and write folders wherever it points.
std::string defaultDirectory() { return dataFolder() + "/harlune/credentials"; }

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
