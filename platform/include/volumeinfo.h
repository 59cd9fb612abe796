// Volume information. The system volume "C:\" is the file system the machine boots from;
// its serial number stands for the machine: it is taken from the machine id, which changes
// only when the system is installed anew.
#ifndef HARLUNE_VOLUMEINFO_H
#define HARLUNE_VOLUMEINFO_H

#include <windows.h>

#ifndef ERROR_NOT_READY
#define ERROR_NOT_READY 21L
#endif

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004

// Root paths are "C:\" (or "C:/"); any other drive is ERROR_PATH_NOT_FOUND and a root
// without its trailing separator ERROR_INVALID_NAME. Buffers too small for their text are
// ERROR_BAD_LENGTH. Without a readable machine id the call fails with ERROR_NOT_READY.
BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer, DWORD nFileSystemNameSize);

#endif
