/*
 * Reads a file into a string piece by piece up to a caller's limit and tells how that ended; the
 * uncapped form is the same read with the largest possible limit.
 */
#include "kivnet/read_whole_file.h"

#include <winsock2.h>
#include <windows.h>

#include <limits>

namespace kiv {

CappedRead readWholeFileCapped(const std::string& path, size_t limit, std::string& out) {
  // A link planted at the name is not followed, and a pipe is refused rather than waited on.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return CappedRead::kMissing;
    return error == ERROR_CANT_ACCESS_FILE ? CappedRead::kNotAFile : CappedRead::kError;
  }
  // A failed open has already returned, leaving the caller's string as it was.
  out.clear();
  char piece[4096];
  CappedRead result = CappedRead::kRead;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) {
      result = CappedRead::kError;
      break;
    }
    if (got == 0) break;
    // out never grows past limit, so the subtraction cannot wrap. With a limit of 5000, a first
    // piece of 4096 leaves 904; a second of 905 gives kTooLarge and out keeps the first 4096
    // bytes.
    if (got > limit - out.size()) {
      result = CappedRead::kTooLarge;
      break;
    }
    out.append(piece, got);
  }
  CloseHandle(file);
  return result;
}

bool readWholeFile(const std::string& path, std::string& out) {
  return readWholeFileCapped(path, std::numeric_limits<size_t>::max(), out) == CappedRead::kRead;
}

}  // namespace kiv
