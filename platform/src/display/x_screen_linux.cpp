// The screen as the window area sees it: the primary monitor (RandR where the server has it),
// the work area the window manager leaves, and whether a window manager and a compositing
// manager run.
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <platform/gdi_surface.h>
#include <platform/user_hooks.h>

#include <cstdio>

#include "x_display_linux.h"

namespace platform {
namespace display {

namespace {

// The primary monitor's rectangle; the whole screen when RandR cannot tell.
RECT primaryMonitor(Display* dpy, int screen, Window root) {
  RECT whole{0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)};
  int event = 0, error = 0;
  if (!XRRQueryExtension(dpy, &event, &error)) return whole;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, root, True, &count);
  if (!monitors) return whole;
  RECT found = whole;
  for (int i = 0; i < count; ++i) {
    if (i == 0 || monitors[i].primary) {
      found = RECT{monitors[i].x, monitors[i].y, monitors[i].x + monitors[i].width, monitors[i].y + monitors[i].height};
      if (monitors[i].primary) break;
    }
  }
  XRRFreeMonitors(monitors);
  return found.right > found.left && found.bottom > found.top ? found : whole;
}

// Four longs of a root property (x, y, width, height), or false.
bool readBox(Display* dpy, Window root, Atom property, RECT* out) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, property, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data) {
    return false;
  }
  bool ok = format == 32 && count >= 4;
  if (ok) {
    auto* v = reinterpret_cast<long*>(data);
    *out = RECT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1]), static_cast<LONG>(v[0] + v[2]),
                static_cast<LONG>(v[1] + v[3])};
  }
  XFree(data);
  return ok;
}

bool supports(Display* dpy, Window root, Atom supported, Atom wanted) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, root, supported, 0, 4096, False, XA_ATOM, &type, &format, &count, &after, &data) !=
          Success ||
      !data) {
    return false;
  }
  bool found = false;
  auto* atoms = reinterpret_cast<Atom*>(data);
  for (unsigned long i = 0; i < count && format == 32; ++i) found = found || atoms[i] == wanted;
  XFree(data);
  return found;
}

}  // namespace

void XDisplay::readScreen() {
  RECT monitor = primaryMonitor(dpy_, screen_, root_);
  RECT work = monitor;
  RECT box{};
  if (readBox(dpy_, root_, atoms.netWorkarea, &box)) {
    RECT w{std::max(box.left, monitor.left), std::max(box.top, monitor.top), std::min(box.right, monitor.right),
           std::min(box.bottom, monitor.bottom)};
    if (w.right > w.left && w.bottom > w.top) work = w;
  }
  user::setVirtualMonitor(monitor, work);
  SetDisplaySize(DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_));
  windowManager_ = supports(dpy_, root_, atoms.netSupported, atoms.netWmMoveResize);
}

bool XDisplay::compositorRunning() {
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", screen_);
  return XGetSelectionOwner(dpy_, XInternAtom(dpy_, name, False)) != None;
}

}  // namespace display
}  // namespace platform
