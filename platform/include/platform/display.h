// Internal to the platform layer, for the program's start and for tests: the X11 display
// behind the window area. A program that links the display area (platform_display) shows its
// top-level windows on the X server named by DISPLAY, connecting when its first top-level
// window is placed; without DISPLAY it runs headless. Tests open a server of their own by name.
#ifndef HARLUNE_PLATFORM_DISPLAY_H
#define HARLUNE_PLATFORM_DISPLAY_H

#include <windows.h>

namespace platform {
namespace display {

struct DisplayOptions {
  // Present through the shared-memory extension where the server offers it; otherwise every
  // present uploads its pixels in the request stream.
  bool sharedMemory = true;
};

// Connects to the named server (null: DISPLAY). False when it cannot be reached or a display
// is already open. Windows that exist already appear when they are next placed or painted.
bool OpenDisplay(const char* name, const DisplayOptions& options = DisplayOptions());
// Disconnects; the windows stay, headless.
void CloseDisplay();
bool DisplayIsOpen();
// Waits until every change made so far (placements, titles, presents) has reached the
// server and the server has handled it. False on time-out or when the display is gone.
bool FlushDisplay(DWORD timeoutMs);
// The X window that shows a top-level window, 0 when there is none (yet).
unsigned long XWindowOf(HWND hwnd);
// The X window that shows a notification icon (Shell_NotifyIconW) in the tray, 0 when none.
unsigned long XWindowOfNotifyIcon(HWND hwnd, UINT id);
// Whether layered windows are blended by a compositing manager (32-bit visual) rather than
// composited onto an opaque backdrop by this process.
bool DisplayComposited();

}  // namespace display
}  // namespace platform

#endif
