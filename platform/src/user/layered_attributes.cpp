// The constant alpha and colour key of layered windows, kept beside the window records; a
// display backend reads them back with GetLayeredWindowAttributes.
#include "user_state.h"

namespace {

struct LayeredAttributes {
  COLORREF key;
  BYTE alpha;
  DWORD flags;
};

std::mutex gAttributesLock;
std::unordered_map<HWND, LayeredAttributes> gAttributes;

// The window's handle when it is a live layered window; sets the last error otherwise.
bool isLayeredWindow(HWND hwnd) {
  using namespace platform::user;
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hwnd);
  if (!w) return false;
  if (!(w->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

}  // namespace

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
  if (!isLayeredWindow(hwnd)) return FALSE;
  std::lock_guard<std::mutex> g(gAttributesLock);
  gAttributes[hwnd] = LayeredAttributes{crKey, bAlpha, dwFlags};
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags) {
  if (!isLayeredWindow(hwnd)) return FALSE;
  std::lock_guard<std::mutex> g(gAttributesLock);
  auto it = gAttributes.find(hwnd);
  // Never set: Windows fails the query the same way.
  if (it == gAttributes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcrKey) *pcrKey = it->second.key;
  if (pbAlpha) *pbAlpha = it->second.alpha;
  if (pdwFlags) *pdwFlags = it->second.flags;
  return TRUE;
}
