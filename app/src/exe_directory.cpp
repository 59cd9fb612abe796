#include <windows.h>

#include <mutex>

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
  wchar_t path[4096] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, sizeof(path) / sizeof(path[0]));
  if (n == 0 || n >= sizeof(path) / sizeof(path[0])) return std::wstring();
  std::wstring full(path, n);
  // The last separator of either kind ends the directory.
  const size_t cut = full.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : full.substr(0, cut);
}

std::wstring configFilePath() { return exeDirectory() + L"/brimsel.cfg"; }
