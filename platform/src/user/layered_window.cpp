// Layered windows updated with UpdateLayeredWindow: the window area moves and sizes the window;
// the pixels and their blending go to the paint backend, which keeps them for the display.
#include "user_state.h"

namespace platform {
namespace user {

namespace {

constexpr DWORD kKnownFlags = ULW_COLORKEY | ULW_ALPHA | ULW_OPAQUE;

BOOL invalidParameter() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL updateLayered(HWND hwnd, const POINT* dst, const SIZE* size, HDC src, const POINT* srcOrigin,
                   COLORREF key, const BLENDFUNCTION* blend, DWORD flags, const RECT* dirty) {
  SIZE current{};
  POINT placed{};
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hwnd);
    if (!w) return FALSE;
    if (!(w->exStyle & WS_EX_LAYERED)) return invalidParameter();
    current = SIZE{w->windowRect.right - w->windowRect.left, w->windowRect.bottom - w->windowRect.top};
    placed = POINT{w->windowRect.left, w->windowRect.top};
  }
  if ((flags & ~(kKnownFlags | ULW_EX_NORESIZE)) != 0 || ((flags & ULW_ALPHA) && !blend)) return invalidParameter();
  const SIZE next = size ? *size : current;
  const bool resized = next.cx != current.cx || next.cy != current.cy;
  if (next.cx <= 0 || next.cy <= 0) return invalidParameter();
  // New contents of another size need a source to come from.
  if (resized && (!src || (flags & ULW_EX_NORESIZE))) return invalidParameter();

  // A window drawn again where it is (every picture of an animation names its place) is not
  // placed again: that would tell the display of a move each time.
  const bool moved = dst && (dst->x != placed.x || dst->y != placed.y);
  if (moved || resized) {
    UINT how = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!moved) how |= SWP_NOMOVE;
    if (!resized) how |= SWP_NOSIZE;
    if (!setWindowPos(hwnd, nullptr, dst ? dst->x : 0, dst ? dst->y : 0, next.cx, next.cy, how)) return FALSE;
  }
  if (!src) return TRUE;
  PaintBackend* backend = state().paint.load();
  // Headless without the drawing side: windows have no pixels to keep.
  if (!backend) return TRUE;
  LayeredBlend how{};
  if (blend) how.blend = *blend;
  how.key = key;
  how.flags = flags & kKnownFlags;
  return backend->updateLayered(hwnd, src, srcOrigin ? *srcOrigin : POINT{0, 0}, next, dirty, how) ? TRUE
                                                                                                    : invalidParameter();
}

}  // namespace
}  // namespace user
}  // namespace platform

using namespace platform::user;

BOOL UpdateLayeredWindow(HWND hWnd, HDC, POINT* pptDst, SIZE* psize, HDC hdcSrc, POINT* pptSrc, COLORREF crKey,
                         BLENDFUNCTION* pblend, DWORD dwFlags) {
  // The extended flag belongs to the indirect call only.
  if (dwFlags & ULW_EX_NORESIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return updateLayered(hWnd, pptDst, psize, hdcSrc, pptSrc, crKey, pblend, dwFlags, nullptr);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags) {
  if (dwFlags & ~static_cast<DWORD>(LWA_COLORKEY | LWA_ALPHA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hwnd);
    if (!w) return FALSE;
    if (!(w->exStyle & WS_EX_LAYERED)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->layeredAttributes = true;
    w->layeredAlpha = bAlpha;
    w->layeredKey = crKey;
    w->layeredFlags = dwFlags;
  }
  if (DisplayBackend* display = state().display.load()) display->layeredAttributesChanged(hwnd);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* pcrKey, BYTE* pbAlpha, DWORD* pdwFlags) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hwnd);
  if (!w) return FALSE;
  // Only a layered window whose attributes were set has any to report.
  if (!(w->exStyle & WS_EX_LAYERED) || !w->layeredAttributes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pcrKey) *pcrKey = w->layeredKey;
  if (pbAlpha) *pbAlpha = w->layeredAlpha;
  if (pdwFlags) *pdwFlags = w->layeredFlags;
  return TRUE;
}

BOOL UpdateLayeredWindowIndirect(HWND hWnd, const UPDATELAYEREDWINDOWINFO* pULWInfo) {
  if (!pULWInfo || pULWInfo->cbSize != sizeof(UPDATELAYEREDWINDOWINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const UPDATELAYEREDWINDOWINFO& i = *pULWInfo;
  return updateLayered(hWnd, i.pptDst, i.psize, i.hdcSrc, i.pptSrc, i.crKey, i.pblend, i.dwFlags, i.prcDirty);
}
