// Semaphores with a name are shared between processes, unlike the unnamed ones.
#ifndef HARLUNE_PLATFORM_KERNEL_NAMED_SEMAPHORE_H
#define HARLUNE_PLATFORM_KERNEL_NAMED_SEMAPHORE_H

#include <windows.h>

#include <string>

namespace platform {

// Creates or opens the semaphore called name (ERROR_ALREADY_EXISTS when it existed).
HANDLE createNamedSemaphore(LONG initial, LONG maximum, const std::wstring& name);

}  // namespace platform

#endif
