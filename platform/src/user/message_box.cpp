// MessageBoxW. A test hook, when set, answers every box (and each call is recorded). Otherwise
// the box is shown on the display as a small modal window of its own; where no display shows
// windows, nobody could answer it, so it fails (returns 0) rather than pick a button for the
// user.
#include <string>

#include "message_box_window.h"
#include "user_state.h"

namespace platform {
namespace user {

namespace {

std::mutex gBoxLock;
MessageBoxHook gHook;
std::vector<MessageBoxCall> gCalls;

}  // namespace

void setMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> g(gBoxLock);
  gHook = std::move(hook);
}

std::vector<MessageBoxCall> messageBoxCalls() {
  std::lock_guard<std::mutex> g(gBoxLock);
  return gCalls;
}

void clearMessageBoxCalls() {
  std::lock_guard<std::mutex> g(gBoxLock);
  gCalls.clear();
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  if ((uType & MB_TYPEMASK) > MB_CANCELTRYCONTINUE) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  MessageBoxCall call{hWnd, lpText ? lpText : L"", lpCaption ? lpCaption : L"Error", uType};
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> g(gBoxLock);
    gCalls.push_back(call);
    hook = gHook;
  }
  if (hook) return hook(call);
  DisplayBackend* display = state().display.load();
  if (display && display->showsWindows()) {
    const int answer = RunMessageBoxWindow(call);
    if (answer != 0) return answer;
  }
  std::wstring line = L"[MessageBox] no display to show \"" + call.caption + L": " + call.text + L"\"; not answered";
  OutputDebugStringW(line.c_str());
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}
