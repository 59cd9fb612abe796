// The iconic state of top-level windows both ways: a window the window manager iconifies (the
// taskbar, a key, a pager) becomes minimised in the window area, and one the program minimises
// is iconified rather than moved off the screen.
#include <X11/Xatom.h>

#include <platform/user_hooks.h>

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

// A window the program withdrew tells nothing by its state; one it shows is minimised or
// restored in the window area when the window manager changed it.
void XDisplay::windowStateChanged(XWin& w) {
  if (!w.mapped || w.overrideRedirect) return;
  const bool iconic = readIconic(w);
  if (w.asked != XWin::Asked::nothing) {
    // The window manager catches up with what was asked in order: until it reports that, the
    // window area already holds the state asked for.
    if (iconic != (w.asked == XWin::Asked::iconic)) return;
    w.asked = XWin::Asked::nothing;
  }
  if (iconic == w.iconic) return;
  w.iconic = iconic;
  platform::user::injectIconic(w.hwnd, iconic);
}

// The program minimised a shown window, or restored one: the window manager is asked to
// iconify it, or to give it back by mapping it again. A withdrawn window is neither.
void XDisplay::followMinimized(XWin& w) {
  const bool minimized = (w.facts.style & WS_MINIMIZE) != 0 && w.mapped && !w.overrideRedirect;
  if (minimized == w.iconic) return;
  w.iconic = minimized;
  w.asked = minimized ? XWin::Asked::iconic : XWin::Asked::normal;
  if (minimized) {
    XIconifyWindow(dpy_, w.xid, screen_);
  } else if (w.mapped) {
    XMapRaised(dpy_, w.xid);
  }
}

// Maps a window the program shows; a minimised one starts as an icon (mapping it and then
// iconifying it would race with the window manager's handling of the map).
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
  w.asked = iconic ? XWin::Asked::iconic : XWin::Asked::normal;
}

}  // namespace display
}  // namespace platform
