// AnimateWindow without a compositor to animate on: the window is shown or hidden at once.
#include "user_state.h"

using namespace platform::user;

BOOL AnimateWindow(HWND hWnd, DWORD, DWORD dwFlags) {
  {
    std::lock_guard<std::mutex> g(state().lock);
    if (!windowOrError(hWnd)) return FALSE;
  }
  if (dwFlags & AW_HIDE) {
    ShowWindow(hWnd, SW_HIDE);
  } else {
    ShowWindow(hWnd, (dwFlags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA);
  }
  return TRUE;
}
