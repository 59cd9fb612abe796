// The system's layered-window update, looked up at run time: the indirect form where the
// system has it, else a replacement built on the plain form.
#pragma once

#include <windows.h>

namespace LOOM {

// Looks the entry points up in "user32" (already loaded). FALSE when the module or
// UpdateLayeredWindow is missing; CallUpdateLayeredWindowIndirect then fails.
BOOL InitLayeredWindowApi();

// Updates a layered window through the entry point InitLayeredWindowApi chose. Without one,
// FALSE with ERROR_PROC_NOT_FOUND.
BOOL CallUpdateLayeredWindowIndirect(HWND hwnd, const UPDATELAYEREDWINDOWINFO* info);

}  // namespace LOOM
