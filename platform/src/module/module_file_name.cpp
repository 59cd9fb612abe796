/*
 * Tells which file a module handle stands for, as a path or as a table name. Both entry points
 * take a UTF-8 name from one look-up, which also sets the last error, and pass it to one template
 * that fits it to the caller's buffer. The wide one converts the name in between.
 */
#include <windows.h>

#include <cerrno>
#include <string>

#include "file_library.h"
#include "module_table.h"
#include "platform/program_file.h"

namespace {

// The program's own file, or the table name of a loaded library; 0 or the Win32 error.
DWORD moduleName(HMODULE module, std::string* name) {
  if (module == nullptr || module == platform::programModule()) {
    *name = platform::programFile();
    if (!name->empty()) return ERROR_SUCCESS;
    // An empty path means failure with the cause in errno, so nothing that sets errno may run
    // between the call and this test.
    return errno == ENAMETOOLONG ? ERROR_FILENAME_EXCED_RANGE : ERROR_MOD_NOT_FOUND;
  }
  if (platform::fileLibraryPath(module, name)) return ERROR_SUCCESS;
  platform::ModuleEntry* entries = platform::moduleEntries();
  for (size_t i = 0; i < platform::moduleEntryCount(); ++i) {
    if (reinterpret_cast<HMODULE>(&entries[i]) == module && entries[i].loads.load() > 0) {
      name->assign(entries[i].name);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_MOD_NOT_FOUND;
}

// The name, or 0 and the error.
DWORD knownName(HMODULE module, const void* buffer, std::string* name) {
  const DWORD error = buffer == nullptr ? ERROR_INVALID_PARAMETER : moduleName(module, name);
  SetLastError(error);
  return error;
}

// Windows' rules for a buffer that is too small: as much as fits, terminated, the size as
// the result and ERROR_INSUFFICIENT_BUFFER.
template <class C>
DWORD copyOut(const std::basic_string<C>& text, C* buffer, DWORD size) {
  // Must come first: size - 1 below would wrap at 0.
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A text as long as the buffer does not fit, as the terminator needs a place: 5 characters into
  // size 5 store 4 and return 5. Size 6 also returns 5, so only the last error tells the two
  // apart.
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
  if (knownName(hModule, lpFilename, &name) != ERROR_SUCCESS) return 0;
  return copyOut(name, lpFilename, nSize);
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  std::string name;
  if (knownName(hModule, lpFilename, &name) != ERROR_SUCCESS) return 0;
  int count = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(count), L'\0');
  count = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &wide[0], count);
  wide.resize(static_cast<size_t>(count > 0 ? count : 0));
  return copyOut(wide, lpFilename, nSize);
}
