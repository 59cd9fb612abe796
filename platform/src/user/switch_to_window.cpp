#include <windows.h>

void SwitchToThisWindow(HWND hwnd, BOOL fUnknown) {
  if (!IsWindow(hwnd)) return;
  // Windows restores a minimised window only when asked to (fUnknown TRUE: the Alt+Tab way).
  if (fUnknown && IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
  SetForegroundWindow(hwnd);
}
