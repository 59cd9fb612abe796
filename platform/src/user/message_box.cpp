// Message boxes without a display: the test hook answers them; without a hook the box takes
// its default button, and its text goes to the debug output so that nothing passes unseen.
#include <string>

#include "user_state.h"

namespace platform {
namespace user {

namespace {

std::mutex gBoxLock;
MessageBoxHook gHook;
std::vector<MessageBoxCall> gCalls;

// The buttons of each message-box type, in order.
const int kButtons[7][3] = {
    {IDOK, 0, 0},          {IDOK, IDCANCEL, 0},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
    {IDYES, IDNO, 0},      {IDRETRY, IDCANCEL, 0}, {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
};

int defaultButton(UINT type) {
  const int* row = kButtons[type & MB_TYPEMASK];
  int index = static_cast<int>((type & MB_DEFMASK) >> 8);
  if (index > 2 || row[index] == 0) index = 0;
  return row[index];
}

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
  std::wstring line = L"[MessageBox] " + call.caption + L": " + call.text;
  OutputDebugStringW(line.c_str());
  return defaultButton(uType);
}
