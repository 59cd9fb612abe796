// Path questions answered with stat and the current directory; paths are POSIX paths.
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "regular_file.h"

using platform_files::fileTimeOf;

namespace {

// Converts in two passes: the first call only measures, the second fills. The length -1 makes both
// count the terminating zero, so "ab" measures 3 and the final resize brings the string back to 2.
// Returns false without setting the last error; the callers do that.
bool narrowPath(LPCWSTR wide, std::string* narrow) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  narrow->assign(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &(*narrow)[0], size, nullptr, nullptr);
  narrow->resize(static_cast<size_t>(size) - 1);
  return true;
}

// Unlisted errno values, ELOOP for example, end as ERROR_INVALID_NAME, so this table answers
// differently from errorOfErrno.
DWORD errorOf(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    default: return ERROR_INVALID_NAME;
  }
}

// "." and ".." folded away; both separators accepted.
std::string normalise(const std::string& absolute) {
  // Works on the text alone: nothing has to exist and links are not resolved. "/a/./b/../c/"
  // collects a, pushes b, pops it again at "..", pushes c and comes out as "/a/c/".
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes size() so that the last part is handled like the others; after it, start is
  // size() + 1 and the loop ends.
  while (start <= absolute.size()) {
    size_t end = absolute.find_first_of("/\\", start);
    if (end == std::string::npos) end = absolute.size();
    std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      // At the root there is nothing to pop, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  if (out.empty()) out = "/";
  // A trailing separator names a folder and stays.
  char last = absolute.empty() ? 0 : absolute.back();
  if ((last == '/' || last == '\\') && out != "/") out += "/";
  return out;
}

}  // namespace

extern "C" {

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation) {
  std::string path;
  if (lpFileName == nullptr || lpFileInformation == nullptr || fInfoLevelId != GetFileExInfoStandard ||
      !narrowPath(lpFileName, &path)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  // stat follows links, so the attributes, times and size are those of the target.
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(errorOf(errno));
    return FALSE;
  }
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(lpFileInformation);
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Only a refusal with EACCES sets the read-only attribute; access judges by the real user, not
  // the effective one.
  if (access(path.c_str(), W_OK) != 0 && errno == EACCES) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  data->ftCreationTime = fileTimeOf(st.st_ctim);
  data->ftLastAccessTime = fileTimeOf(st.st_atim);
  data->ftLastWriteTime = fileTimeOf(st.st_mtim);
  // Folders report size 0. The size is then split into halves: 5 GiB, 0x140000000, gives high 1
  // and low 0x40000000.
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  std::string path;
  if (lpFileName == nullptr || lpFileName[0] == 0 || !narrowPath(lpFileName, &path)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // path has at least one character here, since an empty name was refused above.
  if (path[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      SetLastError(errorOf(errno));
      return 0;
    }
    path = std::string(cwd) + "/" + path;
  }
  const std::string full = normalise(path);
  const int count = MultiByteToWideChar(CP_UTF8, 0, full.c_str(), -1, nullptr, 0);
  if (count <= 0) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  // Too small a buffer returns the size needed with the terminator, while success returns the
  // length without it: "/a/b" gives 5 here and 4 at the end. A buffer of exactly 5 fits.
  if (lpBuffer == nullptr || nBufferLength < static_cast<DWORD>(count)) return static_cast<DWORD>(count);
  MultiByteToWideChar(CP_UTF8, 0, full.c_str(), -1, lpBuffer, count);
  if (lpFilePart != nullptr) {
    // The file part points into the caller's buffer, just after the last slash: "b" for "/a/b",
    // but null for "/a/b/", which names a folder.
    LPWSTR last = nullptr;
    for (LPWSTR p = lpBuffer; *p != 0; ++p) {
      if (*p == L'/') last = p;
    }
    *lpFilePart = (last != nullptr && last[1] != 0) ? last + 1 : nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(count - 1);
}

}  // extern "C"
