// Renaming and deleting files by name.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <platform/unique_fd.h>

#include "regular_file.h"

namespace {

// Sets the last error and yields FALSE in one expression, so a refusal can be a single return
// statement.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Makes a finished rename durable: the directory that holds the new name is synced.
DWORD syncFolderOf(const char* path) {
  // The folder is what precedes the last slash: "a/b" gives "a", "/b" gives "/" because an empty
  // name would not open, and a bare "b" gives ".", the current directory.
  std::string folder(path);
  const size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return platform_files::errorOfErrno(errno);
  return ::fsync(fd.get()) == 0 ? ERROR_SUCCESS : platform_files::errorOfErrno(errno);
}

// Win32 replaces files only: a directory in the way is ERROR_ACCESS_DENIED.
DWORD renameReplacing(const char* from, const char* to) {
  struct stat target;
  // lstat looks at the name itself, so a symbolic link to a directory is not refused here. A
  // target that does not exist fails lstat and goes on to the rename.
  if (::lstat(to, &target) == 0 && S_ISDIR(target.st_mode)) return ERROR_ACCESS_DENIED;
  return ::rename(from, to) == 0 ? ERROR_SUCCESS : platform_files::errorOfErrno(errno);
}

// The kernel tests for an existing target and renames in one step, so no other process can slip a
// file in between.
DWORD renameKeeping(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return ERROR_SUCCESS;
  if (errno == EEXIST) return ERROR_ALREADY_EXISTS;
  // EINVAL and ENOSYS lead to the fallback; other errors are final. EINVAL can also mean an
  // impossible move, such as a folder into itself, and then the plain rename below reports it.
  if (errno != EINVAL && errno != ENOSYS) return platform_files::errorOfErrno(errno);
  // A file system without the no-replace rename: check first, then rename.
  struct stat target;
  if (::lstat(to, &target) == 0) return ERROR_ALREADY_EXISTS;
  return ::rename(from, to) == 0 ? ERROR_SUCCESS : platform_files::errorOfErrno(errno);
}

}  // namespace

extern "C" {

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  if (lpExistingFileName == nullptr || lpExistingFileName[0] == '\0') return fail(ERROR_PATH_NOT_FOUND);
  if (lpNewFileName == nullptr || (dwFlags & MOVEFILE_DELAY_UNTIL_REBOOT) != 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (lpNewFileName[0] == '\0') return fail(ERROR_PATH_NOT_FOUND);
  DWORD error = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0 ? renameReplacing(lpExistingFileName, lpNewFileName)
                                                            : renameKeeping(lpExistingFileName, lpNewFileName);
  // Runs only after a successful rename. If the sync fails the call returns FALSE, although the
  // new name is already in place.
  if (error == ERROR_SUCCESS && (dwFlags & MOVEFILE_WRITE_THROUGH) != 0) error = syncFolderOf(lpNewFileName);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
  std::string from, to;
  if (!platform_files::pathOfWide(lpExistingFileName, &from)) return FALSE;
  // Null is handed on so that MoveFileExA picks the error: an empty existing name is still
  // reported first.
  if (lpNewFileName == nullptr) return MoveFileExA(from.c_str(), nullptr, dwFlags);
  if (!platform_files::pathOfWide(lpNewFileName, &to)) return FALSE;
  return MoveFileExA(from.c_str(), to.c_str(), dwFlags);
}

// Directories are not files: ERROR_ACCESS_DENIED, as Win32 answers.
BOOL DeleteFileA(LPCSTR lpFileName) {
  if (lpFileName == nullptr || lpFileName[0] == '\0') return fail(ERROR_PATH_NOT_FOUND);
  // A symbolic link is removed itself, not its target. For a directory Linux answers EISDIR, which
  // errorOfErrno turns into ERROR_ACCESS_DENIED.
  if (::unlink(lpFileName) != 0) return fail(platform_files::errorOfErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  std::string name;
  if (!platform_files::pathOfWide(lpFileName, &name)) return FALSE;
  return DeleteFileA(name.c_str());
}

}  // extern "C"
