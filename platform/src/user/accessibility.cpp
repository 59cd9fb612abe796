// Model: no accessibility bus is served, so window events are accepted and dropped.
#include <winuser.h>

extern "C" void NotifyWinEvent(DWORD, HWND, LONG, LONG) {}
