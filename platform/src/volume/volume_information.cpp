/*
 * Answers volume queries for a single drive, C:, which stands for the file system mounted on "/".
 * The root path is checked first, then the serial is taken from the machine id, the name limit
 * from statvfs and the type from the mount table. Texts are copied before the numeric outputs are
 * written, and each output pointer may be null.
 */
#include <sys/statvfs.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "machine_id.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The type of the file system mounted on "/", as the mount table names it.
std::string rootFileSystemType() {
  FILE* mounts = std::fopen("/proc/self/mounts", "r");
  if (mounts == nullptr) return std::string();
  char device[512], mountPoint[512], type[128];
  std::string found;
  // Each width is one less than its buffer, leaving room for the terminator. The rest of the line
  // is skipped, and the loop ends when three fields can no longer be read.
  while (std::fscanf(mounts, "%511s %511s %127s %*[^\n]", device, mountPoint, type) == 3) {
    if (std::strcmp(mountPoint, "/") == 0) found = type;  // the last mount over "/" is the visible one
  }
  std::fclose(mounts);
  return found;
}

bool copyText(const std::string& text, LPSTR buffer, DWORD size) {
  if (buffer == nullptr) return true;
  // The size includes the terminator: "ext4" needs 5, and a size of 4 fails with nothing copied.
  if (text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize) {
  // Without a root the call asks about the current directory's volume, which is the system
  // volume here: this layer has one.
  const char* root = lpRootPathName != nullptr ? lpRootPathName : "C:\\";
  const size_t length = std::strlen(root);
  if (length < 2 || root[1] != ':') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (root[0] != 'C' && root[0] != 'c') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // Only the bare root passes: "C:\" and "c:/" do, while "C:" and "C:\dir" are invalid names.
  // "D:\" has already failed above as a path not found.
  if (length != 3 || !isSeparator(root[2])) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  uint32_t serial = 0;
  if (!platform::volume::machineSerial(serial)) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  struct statvfs info {};
  DWORD maximumComponent = 255;
  if (statvfs("/", &info) == 0 && info.f_namemax > 0) maximumComponent = static_cast<DWORD>(info.f_namemax);
  if (!copyText(std::string(), lpVolumeNameBuffer, nVolumeNameSize) ||
      !copyText(rootFileSystemType(), lpFileSystemNameBuffer, nFileSystemNameSize)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (lpVolumeSerialNumber != nullptr) *lpVolumeSerialNumber = serial;
  if (lpMaximumComponentLength != nullptr) *lpMaximumComponentLength = maximumComponent;
  if (lpFileSystemFlags != nullptr)
    *lpFileSystemFlags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
