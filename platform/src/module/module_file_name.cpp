#include <unistd.h>

#include <windows.h>

#include <string>

#include "file_library.h"
#include "module_table.h"

namespace {

// The program's own file, or the table name of a loaded library.
bool moduleName(HMODULE module, std::string* name) {
  if (module == nullptr || module == platform::programModule()) {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return false;
    name->assign(path, static_cast<size_t>(n));
    return true;
  }
  if (platform::fileLibraryPath(module, name)) return true;
  platform::ModuleEntry* entries = platform::moduleEntries();
  for (size_t i = 0; i < platform::moduleEntryCount(); ++i) {
    if (reinterpret_cast<HMODULE>(&entries[i]) == module && entries[i].loads.load() > 0) {
      name->assign(entries[i].name);
      return true;
    }
  }
  return false;
}

// Windows' rules for a buffer that is too small: as much as fits, terminated, the size as
// the result and ERROR_INSUFFICIENT_BUFFER.
template <class C>
DWORD copyOut(const std::basic_string<C>& text, C* buffer, DWORD size) {
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (text.size() >= size) {
    text.copy(buffer, size - 1);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
  std::string name;
  if (lpFilename == nullptr || !moduleName(hModule, &name)) {
    SetLastError(lpFilename == nullptr ? ERROR_INVALID_PARAMETER : ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return copyOut(name, lpFilename, nSize);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string name;
  if (lpFilename == nullptr || !moduleName(hModule, &name)) {
    SetLastError(lpFilename == nullptr ? ERROR_INVALID_PARAMETER : ERROR_MOD_NOT_FOUND);
    return 0;
  }
  int count = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  count = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &wide[0], count);
  wide.resize(static_cast<size_t>(count > 0 ? count : 0));
  return copyOut(wide, lpFilename, nSize);
}
