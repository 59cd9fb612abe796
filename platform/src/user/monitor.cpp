// The virtual screen: one monitor with a work area, and the system metrics derived from it.
#include <cwchar>

#include "metrics.h"
#include "user_state.h"

namespace platform {
namespace user {

namespace {

// The one monitor's handle: a fixed value that is no pointer.
const HMONITOR kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));

// Strict comparisons fit half-open rectangles: ones that merely share an edge do not intersect,
// and {0, 0, 0, 0} does not meet a monitor that starts at 0, 0.
bool intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

// The desktop window's rectangles change under the same lock as the monitor, so a reader holding
// it never sees the two disagree.
void setVirtualMonitor(const RECT& monitor, const RECT& work) {
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  st.monitor = monitor;
  st.work = work;
  st.desktop->windowRect = monitor;
  st.desktop->clientRect = monitor;
}

HMONITOR monitorFor(const RECT& r, DWORD flags) {
  RECT m;
  {
    std::lock_guard<std::mutex> g(state().lock);
    m = state().monitor;
  }
  // With a single monitor, primary and nearest are the same one. Null is left for a rectangle off
  // the screen with MONITOR_DEFAULTTONULL.
  if (intersects(r, m) || flags == MONITOR_DEFAULTTOPRIMARY || flags == MONITOR_DEFAULTTONEAREST) return kMonitor;
  return nullptr;
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

int GetSystemMetrics(int nIndex) {
  State& st = state();
  RECT m, w;
  {
    // Both rectangles are copied under one lock, so a concurrent setVirtualMonitor cannot mix old
    // and new values.
    std::lock_guard<std::mutex> g(st.lock);
    m = st.monitor;
    w = st.work;
  }
  int mw = m.right - m.left, mh = m.bottom - m.top;
  switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return mw;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return mh;
    case SM_XVIRTUALSCREEN: return m.left;
    case SM_YVIRTUALSCREEN: return m.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return kCaption;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CXBORDER:
    case SM_CYBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizeFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return kMenuBar;
    case SM_CXFULLSCREEN: return w.right - w.left;
    // The client height of a maximised window without a menu: a work area 1040 high less the
    // caption of 23 gives 1017.
    case SM_CYFULLSCREEN: return w.bottom - w.top - kCaption;
    case SM_MOUSEPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_CXMIN:
    case SM_CXMINTRACK: return kMinTrackX;
    case SM_CYMIN:
    case SM_CYMINTRACK: return kMinTrackY;
    case SM_CXMINIMIZED: return kMinimizedX;
    case SM_CYMINIMIZED: return kMinimizedY;
    // The screen plus a frame and border on both sides: a width of 1920 gives 1920 + 2 * (4 + 1) =
    // 1930.
    case SM_CXMAXTRACK: return mw + 2 * (kSizeFrame + kBorder);
    case SM_CYMAXTRACK: return mh + 2 * (kSizeFrame + kBorder);
    // A maximised window's frame hangs over the work area on both sides: 1920 gives 1928.
    case SM_CXMAXIMIZED: return w.right - w.left + 2 * kSizeFrame;
    case SM_CYMAXIMIZED: return w.bottom - w.top + 2 * kSizeFrame;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return kDoubleClickArea;
    case SM_CXDRAG:
    case SM_CYDRAG: return kDragArea;
    case SM_CMONITORS: return 1;
    case SM_CXPADDEDBORDER: return 0;
    // An unknown index gives 0 without an error code, so a caller cannot tell it from a metric
    // that is 0.
    default: return 0;
  }
}

// The work area is the one setting answered; other actions fail with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoW(UINT uiAction, UINT, PVOID pvParam, UINT) {
  if (uiAction == SPI_GETWORKAREA && pvParam) {
    std::lock_guard<std::mutex> g(state().lock);
    *static_cast<RECT*>(pvParam) = state().work;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags) {
  RECT r;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w) return dwFlags == MONITOR_DEFAULTTONULL ? nullptr : monitorFor(RECT{}, MONITOR_DEFAULTTOPRIMARY);
    r = screenWindowRect(w);
    // A minimised window counts where it will be restored.
    if (w->style & WS_MINIMIZE) r = w->normalRect;
  }
  return monitorFor(r, dwFlags);
}

// The point becomes a rectangle of one pixel, since an empty one would intersect nothing. On a
// monitor from 0 to 1920, x = 1919 is inside and 1920 outside.
HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags) { return monitorFor(RECT{pt.x, pt.y, pt.x + 1, pt.y + 1}, dwFlags); }

HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags) {
  // A null rectangle gives null whatever the flags ask for.
  if (!lprc) return nullptr;
  return monitorFor(*lprc, dwFlags);
}

// The caller must set cbSize first; it tells which of the two structures was passed and so how
// much may be written.
BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi) {
  if (hMonitor != kMonitor || !lpmi ||
      (lpmi->cbSize != sizeof(MONITORINFO) && lpmi->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> g(state().lock);
    lpmi->rcMonitor = state().monitor;
    lpmi->rcWork = state().work;
  }
  lpmi->dwFlags = MONITORINFOF_PRIMARY;
  if (lpmi->cbSize == sizeof(MONITORINFOEXW)) {
    // The name is shorter than CCHDEVICENAME, so wcsncpy fills the rest of the field with zeros
    // and the text is terminated.
    std::wcsncpy(reinterpret_cast<MONITORINFOEXW*>(lpmi)->szDevice, L"\\\\.\\DISPLAY1", CCHDEVICENAME);
  }
  return TRUE;
}
