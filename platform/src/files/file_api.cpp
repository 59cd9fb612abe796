// The Win32 file functions over the file objects of the handle table.
#include <windows.h>

#include <platform/file_object.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "completion.h"
#include "device_openers.h"
#include "regular_file.h"

using platform::FileObject;
using platform::Ref;

namespace {

// The array's size less its terminator is 4, which serves both as the length to compare and as the
// offset of the device's name: "\\.\COM3" reaches the openers as "COM3".
constexpr char kDevicePrefix[] = "\\\\.\\";

// Starts the OVERLAPPED of a new operation: its event is reset as Win32 does.
void beginOperation(OVERLAPPED* ov) {
  if (ov == nullptr) return;
  if (ov->hEvent != nullptr) ResetEvent(ov->hEvent);
  // This has to happen before the file object gets the request: if the operation completed on
  // another thread first, marking it pending afterwards would wipe out its result.
  platform_files::markPending(ov);
}

// Hands an operation's first answer to the caller the way ReadFile and its kin do.
BOOL finishCall(DWORD error, DWORD transferred, DWORD* out, OVERLAPPED* ov) {
  // The caller's count is 0 for everything but success, a pending operation included; the count of
  // a pending one is later fetched with GetOverlappedResult.
  if (out != nullptr) *out = error == ERROR_SUCCESS ? transferred : 0;
  if (error == ERROR_IO_PENDING) {
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }
  // An answer that came at once also completes the OVERLAPPED, so its event is set and
  // GetOverlappedResult finds a final status. A pending one returned above untouched, as its
  // completion comes later. The last error is written after this call so that nothing done in it
  // can replace the code.
  if (ov != nullptr) platform::completeOverlapped(ov, error, error == ERROR_SUCCESS ? transferred : 0);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

// Sets the last error when the lookup fails, so callers simply return FALSE. statusOfHandle below
// hands the code back instead and leaves reporting to its caller.
Ref<FileObject> fileOf(HANDLE h) {
  Ref<FileObject> file = platform::referenceHandleAs<FileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

}  // namespace

DWORD platform_files::statusOfHandle(HANDLE h, struct stat* st) {
  const Ref<FileObject> file = platform::referenceHandleAs<FileObject>(h);
  return file ? file->status(st) : ERROR_INVALID_HANDLE;
}

extern "C" {

// The share mode and the template handle are ignored. The creation disposition and security
// attributes reach regular files only, and a device open leaves existed false.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  if (lpFileName == nullptr || lpFileName[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Ref<FileObject> file;
  bool existed = false;
  DWORD error;
  if (strncmp(lpFileName, kDevicePrefix, sizeof(kDevicePrefix) - 1) == 0) {
    error = platform_files::openDevice(lpFileName + sizeof(kDevicePrefix) - 1, dwDesiredAccess,
                                       dwFlagsAndAttributes, &file);
  } else {
    error = platform_files::openRegularFile(lpFileName, dwDesiredAccess, dwCreationDisposition,
                                            dwFlagsAndAttributes, lpSecurityAttributes, &file, &existed);
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = platform::insertFileHandle(std::move(file));
  // Success writes the last error too: with CREATE_ALWAYS or OPEN_ALWAYS, ERROR_ALREADY_EXISTS is
  // how a caller learns that the file was there before. When no handle could be made, the error is
  // not overwritten here.
  if (h != INVALID_HANDLE_VALUE) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  std::string name;
  if (!platform_files::pathOfWide(lpFileName, &name)) return INVALID_HANDLE_VALUE;
  return CreateFileA(name.c_str(), dwDesiredAccess, dwShareMode, lpSecurityAttributes, dwCreationDisposition,
                     dwFlagsAndAttributes, hTemplateFile);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  Ref<FileObject> file = fileOf(hFile);
  if (!file) return FALSE;
  // An overlapped file needs an OVERLAPPED, because a pending result has nowhere else to go. The
  // reverse is allowed: a file that is not overlapped still receives the OVERLAPPED it is given.
  if (file->overlapped() && lpOverlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  beginOperation(lpOverlapped);
  DWORD n = 0;
  const DWORD error = file->read(lpBuffer, nNumberOfBytesToRead, &n, lpOverlapped);
  return finishCall(error, n, lpNumberOfBytesRead, lpOverlapped);
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  Ref<FileObject> file = fileOf(hFile);
  if (!file) return FALSE;
  // This check comes before beginOperation, as in ReadFile, so a refused call has nothing to
  // complete.
  if (file->overlapped() && lpOverlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  beginOperation(lpOverlapped);
  DWORD n = 0;
  const DWORD error = file->write(lpBuffer, nNumberOfBytesToWrite, &n, lpOverlapped);
  return finishCall(error, n, lpNumberOfBytesWritten, lpOverlapped);
}

BOOL GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                         BOOL bWait) {
  if (lpOverlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handle is only checked for validity; the outcome is taken from the OVERLAPPED alone.
  if (!fileOf(hFile)) return FALSE;
  if (!HasOverlappedIoCompleted(lpOverlapped)) {
    if (!bWait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    // completeOverlapped stores the status before it sets the event, so after a wake-up by the
    // operation itself the second wait ends at once. Without an event, the second wait does all
    // the waiting.
    if (lpOverlapped->hEvent != nullptr && WaitForSingleObject(lpOverlapped->hEvent, INFINITE) == WAIT_FAILED) {
      return FALSE;
    }
    // The event may have been set by someone else than the operation's end.
    platform_files::waitUntilComplete(lpOverlapped);
  }
  // The status is loaded with acquire before InternalHigh is read; the other way round, a count
  // from before the completion could be paired with a final status.
  const ULONG_PTR status = __atomic_load_n(&lpOverlapped->Internal, __ATOMIC_ACQUIRE);
  if (lpNumberOfBytesTransferred != nullptr) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  const DWORD error = platform_files::errorOfStatus(status);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CancelIo(HANDLE hFile) {
  Ref<FileObject> file = fileOf(hFile);
  if (!file) return FALSE;
  // TRUE says only that the handle was valid and the request was passed on. What became of an
  // operation is still learned from its OVERLAPPED, where a cancelled one reads as
  // ERROR_OPERATION_ABORTED.
  file->cancel();
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  Ref<FileObject> file = fileOf(hFile);
  if (!file) return FALSE;
  const DWORD error = file->flush();
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
  Ref<FileObject> file = fileOf(hFile);
  if (!file) return FALSE;
  if (lpFileSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG bytes = 0;
  const DWORD error = file->size(&bytes);
  // The caller's value is written on success only, so a failed query leaves it as it was.
  if (error == ERROR_SUCCESS) lpFileSize->QuadPart = static_cast<LONGLONG>(bytes);
  SetLastError(error);
  return error == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  struct stat st;
  // The null check comes first, so a missing output structure gives ERROR_INVALID_PARAMETER even
  // when the handle is bad as well.
  const DWORD error = lpFileInformation != nullptr ? platform_files::statusOfHandle(hFile, &st) : ERROR_INVALID_PARAMETER;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  BY_HANDLE_FILE_INFORMATION& info = *lpFileInformation;
  info.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // Read-only means that no write bit is set for owner, group or others: mode 0444 qualifies, 0644
  // does not. Whether this process may write plays no part.
  if ((st.st_mode & 0222) == 0) info.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  info.ftCreationTime = platform_files::fileTimeOf(st.st_ctim);
  info.ftLastAccessTime = platform_files::fileTimeOf(st.st_atim);
  info.ftLastWriteTime = platform_files::fileTimeOf(st.st_mtim);
  info.dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
  // Widened to 64 bits so that the shift by 32 is defined; a size of 0x100000005 gives high 1 and
  // low 5. The inode number below is split the same way.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  info.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  info.nFileSizeLow = static_cast<DWORD>(size);
  info.nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  const uint64_t index = static_cast<uint64_t>(st.st_ino);
  info.nFileIndexHigh = static_cast<DWORD>(index >> 32);
  info.nFileIndexLow = static_cast<DWORD>(index);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped) {
  Ref<FileObject> file = fileOf(hDevice);
  if (!file) return FALSE;
  // The byte count needs at least one place to go, either the caller's variable or the OVERLAPPED.
  if (lpBytesReturned == nullptr && lpOverlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  beginOperation(lpOverlapped);
  DWORD n = 0;
  const DWORD error = file->control(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, &n,
                                    lpOverlapped);
  // Control requests end as reads and writes do, so a driver-like file object may answer at once
  // or return ERROR_IO_PENDING and complete the OVERLAPPED later.
  return finishCall(error, n, lpBytesReturned, lpOverlapped);
}

}  // extern "C"
