// The main window's native handle, published process-wide while the main window is open, so
// that the networking facade can tell it about tunnel logins from the library's threads.
#pragma once

#include <windows.h>

// The main window publishes its handle when it opens and clears it (nullptr) when it closes.
void publishMainWindowHandle(HWND window);
HWND publishedMainWindowHandle();
