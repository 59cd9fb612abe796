#include <windows.h>

#include <mutex>
#include <vector>

#include "app/app_context.h"

namespace {

std::mutex overrideLock;
std::wstring overrideDirectory;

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

std::wstring configFilePath() {
  const std::wstring directory = exeDirectory();
  return directory.empty() ? std::wstring() : directory + L"/brimsel.cfg";
}
