// Console control handlers: what a process runs when it is told to end from outside (Ctrl+C,
// a close, a log-off, a shutdown). The layer calls them at the session's end
// (platform/session_end.h), after the windows were told and before the process ends.
#ifndef HARLUNE_CONSOLEAPI_H
#define HARLUNE_CONSOLEAPI_H

#include <windef.h>

#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2
#define CTRL_LOGOFF_EVENT 5
#define CTRL_SHUTDOWN_EVENT 6

typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD CtrlType);

extern "C" {

// Adds (Add TRUE) or removes a handler; the last one added runs first, and a handler that
// returns TRUE ends the round. A null handler is not offered (ERROR_INVALID_PARAMETER);
// removing one that was never added fails with ERROR_INVALID_PARAMETER.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add);

}  // extern "C"

#endif
