/*
 * Gives file operations a default answer of ERROR_INVALID_FUNCTION, so a derived class overrides
 * only what it supports, and turns a file object into a handle.
 */
#include <platform/file_object.h>

namespace platform {

DWORD FileObject::read(void*, DWORD, DWORD*, OVERLAPPED*) { return ERROR_INVALID_FUNCTION; }

DWORD FileObject::write(const void*, DWORD, DWORD*, OVERLAPPED*) { return ERROR_INVALID_FUNCTION; }

DWORD FileObject::control(DWORD, const void*, DWORD, void*, DWORD, DWORD*, OVERLAPPED*) {
  return ERROR_INVALID_FUNCTION;
}

DWORD FileObject::flush() { return ERROR_INVALID_FUNCTION; }

DWORD FileObject::size(ULONGLONG*) { return ERROR_INVALID_FUNCTION; }

DWORD FileObject::status(struct stat*) { return ERROR_INVALID_FUNCTION; }

HANDLE insertFileHandle(Ref<FileObject> file) {
  // A null from insertHandle becomes INVALID_HANDLE_VALUE, the failure value Win32 uses for file
  // handles.
  HANDLE h = insertHandle(Ref<KernelObject>(std::move(file)));
  return h != nullptr ? h : INVALID_HANDLE_VALUE;
}

}  // namespace platform
