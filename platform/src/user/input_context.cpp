// Input-method contexts. Text comes in through the display's own input method, so a context
// here is only a token per window: ImmAssociateContext can take it away (password and
// number fields do) and give it back.
#include <imm.h>
#include <windows.h>

#include <map>
#include <mutex>

#include "user_state.h"

namespace {

std::mutex gContextLock;
std::map<HWND, HIMC> gAssociated;  // windows whose context was changed

// The context every window starts with.
HIMC defaultContext() { return reinterpret_cast<HIMC>(static_cast<uintptr_t>(0x1C0)); }

bool isWindowHandle(HWND hwnd) {
  std::lock_guard<std::mutex> g(platform::user::state().lock);
  return platform::user::windowOrError(hwnd) != nullptr;
}

}  // namespace

HIMC ImmGetContext(HWND hWnd) {
  if (!isWindowHandle(hWnd)) return nullptr;
  std::lock_guard<std::mutex> g(gContextLock);
  auto it = gAssociated.find(hWnd);
  return it == gAssociated.end() ? defaultContext() : it->second;
}

BOOL ImmReleaseContext(HWND hWnd, HIMC hIMC) {
  (void)hIMC;
  return isWindowHandle(hWnd) ? TRUE : FALSE;
}

HIMC ImmAssociateContext(HWND hWnd, HIMC hIMC) {
  if (!isWindowHandle(hWnd)) return nullptr;
  std::lock_guard<std::mutex> g(gContextLock);
  auto it = gAssociated.find(hWnd);
  HIMC previous = it == gAssociated.end() ? defaultContext() : it->second;
  gAssociated[hWnd] = hIMC;
  return previous;
}
