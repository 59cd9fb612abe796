// The iconic state of top-level windows both ways: a window the window manager iconifies (the
// taskbar, a key, a pager) becomes minimised in the window area, and one the program minimises
// is iconified rather than moved off the screen.
#include <X11/Xatom.h>

#include <platform/user_hooks.h>

#include <algorithm>
#include <cstdio>

#include "x_display_linux.h"

namespace platform {
namespace display {

// WM_STATE's state is IconicState, or _NET_WM_STATE holds _NET_WM_STATE_HIDDEN.
bool XDisplay::readIconic(const XWin& w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool iconic = false;
  if (XGetWindowProperty(dpy_, w.xid, atoms.wmState, 0, 2, False, atoms.wmState, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    iconic = format == 32 && count >= 1 && reinterpret_cast<const long*>(data)[0] == IconicState;
    XFree(data);
  }
  if (iconic) return true;
  data = nullptr;
  if (XGetWindowProperty(dpy_, w.xid, atoms.netWmState, 0, 32, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    const Atom* states = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; format == 32 && i < count; ++i) iconic = iconic || states[i] == atoms.netWmStateHidden;
    XFree(data);
  }
  return iconic;
}

// How long a report is awaited: a window manager answers within milliseconds, one on a loaded
// machine within a second or two. A wait dropped early costs a brief flip of the state, one that
// sticks costs the window (the program believing it minimised while it shows, or shown while
// it is an icon).
constexpr ULONGLONG kStateWaitMs = 3000;

namespace {

ULONGLONG stateNow() { return platform::user::clockNowMs(); }

void logDropped(const char* what, const StateWait& wait, const XWin& w) {
  char line[200];
  std::snprintf(line, sizeof line, "display: %s %s of window 0x%lx did not come within %llu ms; dropped", what,
                wait.is(true) ? "iconify" : "restore", static_cast<unsigned long>(w.xid),
                static_cast<unsigned long long>(kStateWaitMs));
  OutputDebugStringA(line);
}

}  // namespace

// A window the program withdrew tells nothing by its state; one it shows follows the window
// manager's reports (its properties, and its unmapping), except those that answer an older
// request of ours.
void XDisplay::windowStateChanged(XWin& w) {
  if (!w.mapped || w.overrideRedirect) return;
  const bool iconic = readIconic(w);
  if (w.asked.pending()) {
    // The window manager carries requests out in order: until it reports ours, a report of the
    // other state is the answer to an older one.
    if (!w.asked.is(iconic)) return;
    // An iconify is carried out once the window is unmapped too (the window manager may tell
    // before it unmaps): a map asked earlier would change nothing and be lost.
    if (iconic && w.viewable) return;
    w.asked.clear();
    // The program changed its mind while this request was on its way.
    if (iconic != w.iconic) askWindowManager(w);
    return;
  }
  followWindowManager(w, iconic);
}

// The window manager changed the state: the window area is told, and until it has taken the
// change on, its placements in the old state are not requests.
void XDisplay::followWindowManager(XWin& w, bool iconic) {
  if (iconic == w.iconic) return;
  w.iconic = iconic;
  w.told.expect(iconic, stateNow() + kStateWaitMs);
  platform::user::injectIconic(w.hwnd, iconic);
}

// The program minimised a shown window, or restored one.
void XDisplay::followMinimized(XWin& w) {
  const bool minimized = (w.facts.style & WS_MINIMIZE) != 0 && w.mapped && !w.overrideRedirect;
  if (w.told.pending()) {
    if (!w.told.is(minimized) && stateNow() < w.told.until) return;
    if (!w.told.is(minimized)) logDropped("the window area's take-up of the", w.told, w);
    w.told.clear();
  }
  if (minimized == w.iconic) return;
  w.iconic = minimized;
  askWindowManager(w);
}

// Asks the window manager for the state the window area holds: iconified, or given back by
// mapping the window again. Nothing is asked while another request is on its way (a map of a
// window whose iconify is still queued would change nothing, and the iconify would win), nor
// when the window manager holds that state already (no report would come).
void XDisplay::askWindowManager(XWin& w) {
  if (!w.mapped || w.overrideRedirect || w.asked.pending()) return;
  if (readIconic(w) == w.iconic) return;
  w.asked.expect(w.iconic, stateNow() + kStateWaitMs);
  if (w.iconic) {
    XIconifyWindow(dpy_, w.xid, screen_);
  } else {
    XMapRaised(dpy_, w.xid);
  }
}

// Maps a window the program shows; a minimised one starts as an icon (mapping it and then
// iconifying it would race with the window manager's handling of the map). A window manager
// reports the state it manages the window in; without one nothing is reported.
void XDisplay::mapShowingState(XWin& w) {
  const bool iconic = (w.facts.style & WS_MINIMIZE) != 0 && !w.overrideRedirect;
  if (XWMHints* hints = XGetWMHints(dpy_, w.xid)) {
    hints->flags |= StateHint;
    hints->initial_state = iconic ? IconicState : NormalState;
    XSetWMHints(dpy_, w.xid, hints);
    XFree(hints);
  }
  XMapRaised(dpy_, w.xid);
  w.iconic = iconic;
  w.told.clear();
  w.asked.clear();
  if (windowManager_ && !w.overrideRedirect) w.asked.expect(iconic, stateNow() + kStateWaitMs);
}

// What the window manager has not answered in time is dropped, and the window area then holds
// what it reports; a change the window area never took on is forgotten.
int XDisplay::expireStateWaits() {
  const ULONGLONG now = stateNow();
  ULONGLONG next = ~0ULL;
  for (auto& entry : windows_) {
    XWin& w = entry.second;
    if (w.told.pending() && now >= w.told.until) {
      logDropped("the window area's take-up of the", w.told, w);
      w.told.clear();
    }
    if (w.asked.pending() && now >= w.asked.until) {
      logDropped("the window manager's report of the", w.asked, w);
      w.asked.clear();
      if (w.mapped && !w.overrideRedirect) followWindowManager(w, readIconic(w));
    }
    if (w.told.pending()) next = std::min(next, w.told.until);
    if (w.asked.pending()) next = std::min(next, w.asked.until);
  }
  if (next == ~0ULL) return -1;
  return static_cast<int>(std::min<ULONGLONG>(next - now, kStateWaitMs));
}

}  // namespace display
}  // namespace platform
