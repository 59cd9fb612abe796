// The console control handlers of the process, in the order they were added.
#include <platform/console_control.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

std::mutex handlersLock;
std::vector<PHANDLER_ROUTINE> handlers;  // guarded by handlersLock

}  // namespace

extern "C" BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add) {
  if (HandlerRoutine == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(handlersLock);
  if (Add) {
    handlers.push_back(HandlerRoutine);
    return TRUE;
  }
  // Searched from the back, so when a handler was added twice the later entry is removed.
  const auto it = std::find(handlers.rbegin(), handlers.rend(), HandlerRoutine);
  if (it == handlers.rend()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // base() points one past the element a reverse iterator names, so the iterator is advanced
  // first.
  handlers.erase(std::next(it).base());
  return TRUE;
}

namespace platform {

void runConsoleControlHandlers(DWORD event) {
  std::vector<PHANDLER_ROUTINE> round;
  {
    std::lock_guard<std::mutex> g(handlersLock);
    // Handlers run on a copy with the lock released, so one may call SetConsoleCtrlHandler without
    // deadlock.
    round = handlers;
  }
  for (auto it = round.rbegin(); it != round.rend(); ++it) {
    // The newest handler goes first, and a nonzero return keeps the older ones from running.
    if ((*it)(event)) return;
  }
}

}  // namespace platform
