// Mutexes with a name are shared between the processes of one user, unlike the unnamed ones.
#ifndef HARLUNE_PLATFORM_KERNEL_NAMED_MUTEX_H
#define HARLUNE_PLATFORM_KERNEL_NAMED_MUTEX_H

#include <windows.h>

#include <string>

namespace platform {

// Creates or opens the mutex called name (ERROR_ALREADY_EXISTS when some process, this one
// included, has it open; initialOwner is then ignored).
HANDLE createNamedMutex(BOOL initialOwner, const std::wstring& name);

// Opens an existing one; ERROR_FILE_NOT_FOUND when no process has it open.
HANDLE openNamedMutex(const std::wstring& name);

}  // namespace platform

#endif
