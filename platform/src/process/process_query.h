// Handles to processes that are not our children, opened by id to ask about them.
#ifndef HARLUNE_PLATFORM_PROCESS_QUERY_H
#define HARLUNE_PLATFORM_PROCESS_QUERY_H

#include <windows.h>

namespace platform {

// The exit code of a process opened by id (STILL_ACTIVE while it runs); false when `handle`
// is not such a handle.
bool openedProcessExitCode(HANDLE handle, DWORD* exitCode);

}  // namespace platform

#endif
