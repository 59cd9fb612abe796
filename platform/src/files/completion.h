// How an operation's outcome is kept in its OVERLAPPED, and waiting for it without an event.
#pragma once

#include <fileapi.h>

namespace platform_files {

// Internal while the operation runs.
void markPending(OVERLAPPED* ov);

// The Win32 code of a finished operation's status.
DWORD errorOfStatus(ULONG_PTR status);

// Blocks until the operation is no longer pending (for callers that gave no event).
void waitUntilComplete(const OVERLAPPED* ov);

}  // namespace platform_files
