// The session-end messages to the process's top-level windows, in the order Windows sends
// them: every window is asked first, then every window is told.
#include <platform/session_end.h>

#include <vector>

#include "user_state.h"

namespace platform {
namespace user {
namespace {

// The process's top-level windows (message-only windows are not part of a session).
std::vector<HWND> topLevelWindows() {
  std::vector<HWND> found;
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  for (const auto& thread : st.threads) {
    if (thread.second->ended) continue;
    for (HWND hwnd : thread.second->windows) {
      Window* w = windowOf(hwnd);
      if (w != nullptr && isTopLevel(w) && !w->messageOnly) found.push_back(hwnd);
    }
  }
  return found;
}

}  // namespace
}  // namespace user

bool deliverSessionEnd(LPARAM reason) {
  const std::vector<HWND> windows = user::topLevelWindows();
  bool agreed = true;
  for (HWND hwnd : windows) {
    if (IsWindow(hwnd) && user::sendMessage(hwnd, WM_QUERYENDSESSION, 0, reason) == FALSE) {
      OutputDebugStringA("[session] a window asked to keep the session; it ends regardless\n");
      agreed = false;
    }
  }
  for (HWND hwnd : windows) {
    if (IsWindow(hwnd)) user::sendMessage(hwnd, WM_ENDSESSION, TRUE, reason);
  }
  return agreed;
}

}  // namespace platform
