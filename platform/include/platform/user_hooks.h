// Test and backend entry points of the user area: the clock that timers run on, input as it
// would come from a display, the virtual monitor, and the answerer of message boxes.
#ifndef HARLUNE_PLATFORM_USER_HOOKS_H
#define HARLUNE_PLATFORM_USER_HOOKS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {
namespace user {

// Timers and message times follow this clock. The real clock is the default; a test switches
// to the virtual one, which stands still until advanced. Advancing wakes every thread whose
// timer became due.
void useVirtualClock(ULONGLONG startMs = 0);
void advanceVirtualClock(ULONGLONG ms);
void useRealClock();
ULONGLONG clockNowMs();

// Input, in screen coordinates. Mouse input goes to the capture window or to the window under
// the point; keys and characters go to the focus window of the foreground thread. Each event
// is queued to the thread that owns its window, which turns it into messages as it retrieves it.
void injectMouseMove(int x, int y);
// button: VK_LBUTTON, VK_RBUTTON or VK_MBUTTON.
void injectMouseButton(UINT button, bool down, int x, int y);
void injectMouseWheel(int delta, int x, int y);
void injectKey(UINT vk, bool down);
void injectChar(WCHAR ch);
// A key as a display's input method reports it: TranslateMessage turns its key-down into
// WM_CHAR (or WM_SYSCHAR) messages of exactly this text, none when the text is empty.
void injectKeyWithText(UINT vk, bool down, const std::wstring& text);
// The pointer left the top-level window for no window of ours: a tracked leave inside it ends.
void injectMouseLeave(HWND topLevel);
// The display moved or sized a top-level window (its new window rectangle, screen coordinates),
// or activated or deactivated it. The window's thread applies the change, with the usual
// messages, the next time it looks at its queue.
void injectPlacement(HWND hwnd, const RECT& windowRect);
void injectActivation(HWND hwnd, bool active);
// The window manager iconified a top-level window (its WM_STATE or _NET_WM_STATE_HIDDEN), or
// gave it back: its thread minimises or restores it as a user's minimise does, with WM_SIZE
// SIZE_MINIMIZED and the restore's WM_SIZE, without activating it.
void injectIconic(HWND hwnd, bool iconic);
// Forgets pressed keys and buttons, mouse capture, tracking and the pending double click.
void resetInputState();

// The one monitor: its rectangle and its work area (by default 1920 x 1080 with a 40-pixel
// task bar along the bottom).
void setVirtualMonitor(const RECT& monitor, const RECT& work);

struct MessageBoxCall {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
};
// The hook answers each message box with the id of a button. Without one, the box is shown on
// the display and waits for the person; where no display shows windows it fails (returns 0)
// and logs its text.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
void setMessageBoxHook(MessageBoxHook hook);
// The label the box gives a button (IDOK ... IDCONTINUE) in a user interface language: the
// program's thirteen languages have their own, every other language English; empty for an id
// that names no button.
std::wstring messageBoxButtonLabel(int buttonId, LANGID language);
std::vector<MessageBoxCall> messageBoxCalls();
void clearMessageBoxCalls();

}  // namespace user
}  // namespace platform

#endif
