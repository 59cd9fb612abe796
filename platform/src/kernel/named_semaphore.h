// Semaphores with a name are shared between the processes of one user, unlike the unnamed ones.
#ifndef HARLUNE_PLATFORM_KERNEL_NAMED_SEMAPHORE_H
#define HARLUNE_PLATFORM_KERNEL_NAMED_SEMAPHORE_H

#include <windows.h>

#include <string>

namespace platform {

// Creates or opens the semaphore called name (ERROR_ALREADY_EXISTS when it existed). A
// security descriptor whose access list is present but null opens its file to everyone; with
// any other, or none, only to its owner. The folder it lies in is the user's alone either way,
// as a Windows session's namespace is.
HANDLE createNamedSemaphore(LPSECURITY_ATTRIBUTES attributes, LONG initial, LONG maximum,
                            const std::wstring& name);
HANDLE createNamedSemaphore(LONG initial, LONG maximum, const std::wstring& name);

// Opens an existing one; ERROR_FILE_NOT_FOUND when no process has it open.
HANDLE openNamedSemaphore(const std::wstring& name);

// For ReleaseSemaphore: false when h is not a named semaphore; else true, with the result
// in *released (and the last error set on failure).
bool releaseNamedSemaphore(HANDLE h, LONG count, LONG* previous, BOOL* released);

}  // namespace platform

#endif
