// The process's current folder. The program's own folder, named as GetModuleFileNameW names it,
// is entered through the descriptor the kernel area holds for it: its wide name may not say
// which folder it is (a byte that is not UTF-8 and its replacement look alike; "\" is a
// separator to the caller but a letter to the file system), the descriptor does.
#include <windows.h>

#include <errno.h>
#include <unistd.h>

#include <string>

#include "platform/program_file.h"

namespace {

DWORD errorOf(int error) {
  switch (error) {
    case ENOTDIR: return ERROR_DIRECTORY;
    case EACCES: return ERROR_ACCESS_DENIED;
    default: return ERROR_PATH_NOT_FOUND;
  }
}

std::wstring wideOf(const std::string& text) {
  const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], count);
  return wide;
}

// Whether `path` is the program's folder as the program is told its own file's name: the
// folder's bytes read as GetModuleFileNameW reads them, with or without a closing separator.
bool namesProgramFolder(std::wstring path) {
  const platform::ProgramFolder& own = platform::programFolder();
  if (own.path.empty()) return false;
  if (path.size() > 1 && (path.back() == L'/' || path.back() == L'\\')) path.pop_back();
  return path == wideOf(own.path);
}

}  // namespace

extern "C" BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
  if (lpPathName == nullptr || lpPathName[0] == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (namesProgramFolder(lpPathName)) {
    // Never the name instead: it may lead elsewhere.
    const platform::ProgramFolder& own = platform::programFolder();
    if (own.fd < 0 || fchdir(own.fd) != 0) {
      SetLastError(errorOf(own.fd < 0 ? own.error : errno));
      return FALSE;
    }
    return TRUE;
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, lpPathName, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  std::string path(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lpPathName, -1, &path[0], size, nullptr, nullptr);
  path.resize(static_cast<size_t>(size) - 1);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (chdir(path.c_str()) != 0) {
    SetLastError(errorOf(errno));
    return FALSE;
  }
  return TRUE;
}

extern "C" DWORD GetCurrentDirectoryW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::string path(4096, '\0');
  while (getcwd(&path[0], path.size()) == nullptr) {
    if (errno != ERANGE) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  const std::wstring wide = wideOf(path);
  if (lpBuffer == nullptr || nBufferLength <= wide.size()) return static_cast<DWORD>(wide.size() + 1);
  wide.copy(lpBuffer, wide.size());
  lpBuffer[wide.size()] = L'\0';
  return static_cast<DWORD>(wide.size());
}
