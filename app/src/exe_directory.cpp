#include <windows.h>

#include <mutex>
#include <vector>

#include "app/app_context.h"
#include "app/app_log.h"
#include "app/text_convert.h"

namespace {

std::mutex overrideLock;
std::wstring overrideDirectory;  // guarded by overrideLock
bool entered = false;            // guarded by overrideLock

}  // namespace

void setExeDirectoryOverride(const std::wstring& directory) {
  std::lock_guard<std::mutex> g(overrideLock);
  overrideDirectory = directory;
}

std::wstring exeDirectory() {
  {
    std::lock_guard<std::mutex> g(overrideLock);
    if (!overrideDirectory.empty()) return overrideDirectory;
  }
  // A name that fills the buffer may have been cut: the buffer grows until the whole name fits,
  // so that a long path never names a folder above the program's.
  std::vector<wchar_t> path(MAX_PATH);
  DWORD n = 0;
  while ((n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) >= path.size()) {
    path.resize(path.size() * 2);
  }
  if (n == 0) return std::wstring();
  const std::wstring full(path.data(), n);
  // The last separator of either kind ends the directory.
  const size_t cut = full.find_last_of(L"\\/");
  if (cut == std::wstring::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return std::wstring();
  }
  return full.substr(0, cut == 0 ? 1 : cut);
}

bool enterExeDirectory() {
  const std::wstring directory = exeDirectory();
  if (directory.empty()) {
    APP_LOG(kAppLogError, "[wWinMain] the program's own file cannot be named (error %lu)",
            static_cast<unsigned long>(GetLastError()));
    return false;
  }
  if (!SetCurrentDirectoryW(directory.c_str())) {
    APP_LOG(kAppLogError, "[wWinMain] cannot enter the program's directory %s (error %lu)",
            wideToUtf8(directory.c_str()).c_str(), static_cast<unsigned long>(GetLastError()));
    return false;
  }
  std::lock_guard<std::mutex> g(overrideLock);
  entered = true;
  return true;
}

std::wstring programFilesFolder() {
  std::lock_guard<std::mutex> g(overrideLock);
  if (!overrideDirectory.empty()) return overrideDirectory;
  // Its name is only text, which may lead to another folder (a byte that is not UTF-8 reads as
  // the same text as its replacement); the current folder is the one entered.
  return entered ? L"." : std::wstring();
}

std::wstring configFilePath() {
  const std::wstring directory = programFilesFolder();
  return directory.empty() ? std::wstring() : directory + L"/brimsel.cfg";
}
