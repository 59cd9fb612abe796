// The console control handlers' round, for the session's end: the layer's side of
// SetConsoleCtrlHandler (consoleapi.h).
#ifndef HARLUNE_PLATFORM_CONSOLE_CONTROL_H
#define HARLUNE_PLATFORM_CONSOLE_CONTROL_H

#include <windows.h>

namespace platform {

// Calls the handlers with `event`, the last added first, until one returns TRUE; on the
// calling thread, without any lock held, so a handler may add or remove handlers.
void runConsoleControlHandlers(DWORD event);

}  // namespace platform

#endif
