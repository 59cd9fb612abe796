#include "kivnet/replace_file.h"

#include <winsock2.h>
#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cwchar>

namespace kiv {

namespace {

bool writeAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

// A temporary name beside `path` that no one can have prepared a file or a link at
// beforehand: it is random, and the file is made new (an existing name is refused).
HANDLE createTemporary(const std::wstring& path, std::wstring& temporary) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    GUID g{};
    if (CoCreateGuid(&g) != S_OK) break;
    wchar_t suffix[32];
    swprintf(suffix, 32, L".%08lx%04x.tmp", static_cast<unsigned long>(g.Data1), g.Data2);
    temporary = path + suffix;
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool replaceFileContents(const std::wstring& path, const std::string& bytes) {
  std::wstring temporary;
  HANDLE file = createTemporary(path, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = writeAll(file, bytes) && FlushFileBuffers(file);
  DWORD error = GetLastError();
  written = CloseHandle(file) && written;
  if (written) {
    // Win32's rename refuses an existing target: the file is replaced explicitly.
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = GetLastError();
  }
  DeleteFileW(temporary.c_str());
  SetLastError(error);
  return false;
}

bool replaceFileContents(const std::string& path, const std::string& bytes) {
  const int size = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (size <= 0) return false;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], size);
  wide.resize(static_cast<size_t>(size - 1));
  return replaceFileContents(wide, bytes);
}

}  // namespace kiv
