// Internal to the platform layer: the object behind a file or device handle, and how an
// area plugs a device of its own into CreateFile.
//
//  - A file object derives from FileObject and overrides what it supports; the rest answers
//    ERROR_INVALID_FUNCTION. An operation either finishes at once (ERROR_SUCCESS with the
//    byte count, or an error) or, only when the caller gave an OVERLAPPED on an overlapped
//    handle, answers ERROR_IO_PENDING and later finishes it with completeOverlapped.
//  - After completeOverlapped, and after cancel() has returned, the object never touches that
//    OVERLAPPED or its buffer again: the caller may release both.
//  - A device area registers an opener for "\\.\" paths; CreateFile asks each opener in turn
//    until one does not answer ERROR_FILE_NOT_FOUND.
#ifndef HARLUNE_PLATFORM_FILE_OBJECT_H
#define HARLUNE_PLATFORM_FILE_OBJECT_H

#include <fileapi.h>
#include <platform/kernel_object.h>

struct stat;

namespace platform {

class FileObject : public KernelObject {
 public:
  explicit FileObject(bool overlapped) : overlapped_(overlapped) {}
  FileObject* asFile() override { return this; }

  // Opened with FILE_FLAG_OVERLAPPED.
  bool overlapped() const { return overlapped_; }

  virtual DWORD read(void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov);
  virtual DWORD write(const void* buffer, DWORD size, DWORD* transferred, OVERLAPPED* ov);
  virtual DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                        OVERLAPPED* ov);
  // Finishes every pending operation with ERROR_OPERATION_ABORTED before it returns.
  virtual void cancel() {}
  // FlushFileBuffers and GetFileSizeEx.
  virtual DWORD flush();
  virtual DWORD size(ULONGLONG* bytes);
  // What the file system says of the open file itself (GetFileInformationByHandle,
  // GetKernelObjectSecurity): never of whatever its name leads to now.
  virtual DWORD status(struct stat* st);

 private:
  const bool overlapped_;
};

// Stores the outcome (a Win32 code) and the byte count in the OVERLAPPED, then signals its
// event and wakes GetOverlappedResult callers that wait without one.
void completeOverlapped(OVERLAPPED* ov, DWORD error, DWORD transferred);

// Blocks until the operation is no longer pending; for devices that serve synchronous
// handles with operations of their own.
void waitForOverlapped(const OVERLAPPED* ov);

// The Win32 code a finished operation ended with.
DWORD overlappedError(const OVERLAPPED* ov);

// name: the path after "\\.\"; access and flags as CreateFile got them.
using DeviceOpener = DWORD (*)(const char* name, DWORD access, DWORD flagsAndAttributes, Ref<FileObject>* out);
void registerDeviceOpener(DeviceOpener opener);

// Enters a file object into the handle table (INVALID_HANDLE_VALUE and the last error set
// when the table is full).
HANDLE insertFileHandle(Ref<FileObject> file);

}  // namespace platform

#endif
