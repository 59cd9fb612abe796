// Notification icons in the desktop's tray (the freedesktop system-tray protocol): each icon is
// a small window of ours that the tray manager embeds (XEmbed) and maps; we draw the icon over
// the tray's own background and hand presses back as the icon's callback message.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <platform/notify_icons.h>
#include <platform/user_hooks.h>

#include <algorithm>
#include <cstdint>

#include "x_display_linux.h"

namespace platform {
namespace display {

namespace {

constexpr long kSystemTrayRequestDock = 0;
constexpr unsigned long kXembedMapped = 1;
constexpr int kDefaultIconSize = 24;

// One channel of a pixel of the visual, as 0..255, and back.
unsigned channelOf(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<unsigned>(((pixel & mask) >> shift) * 255 / max);
}

unsigned long channelTo(unsigned value, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return ((value * max + 127) / 255) << shift;
}

// The icon's pixel for the target cell (tx, ty) of a width x height target: the premultiplied
// average of the source pixels the cell covers, as {a, r, g, b}.
void sample(const std::vector<unsigned long>& icon, int tx, int ty, int width, int height, unsigned out[4]) {
  const int sw = static_cast<int>(icon[0]), sh = static_cast<int>(icon[1]);
  const int x0 = tx * sw / width, x1 = std::max(x0 + 1, (tx + 1) * sw / width);
  const int y0 = ty * sh / height, y1 = std::max(y0 + 1, (ty + 1) * sh / height);
  unsigned long long sum[4] = {0, 0, 0, 0};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned long p = icon[2 + static_cast<size_t>(y) * sw + x];
      const unsigned a = (p >> 24) & 0xFF;
      sum[0] += a;
      sum[1] += ((p >> 16) & 0xFF) * a / 255;
      sum[2] += ((p >> 8) & 0xFF) * a / 255;
      sum[3] += (p & 0xFF) * a / 255;
    }
  }
  const unsigned long long count = static_cast<unsigned long long>(x1 - x0) * (y1 - y0);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned>(sum[i] / count);
}

}  // namespace

TrayIcon* XDisplay::trayIconOfX(Window xid) {
  for (auto& entry : trayIcons_) {
    if (entry.second.xid == xid) return &entry.second;
  }
  return nullptr;
}

void XDisplay::showTrayIcon(HWND hwnd, UINT id, const std::vector<unsigned long>& pixels, const std::string& tip) {
  TrayIcon& icon = trayIcons_[std::make_pair(hwnd, id)];
  icon.hwnd = hwnd;
  icon.id = id;
  icon.pixels = pixels;
  icon.tip = tip;
  if (!icon.xid) {
    XSetWindowAttributes a{};
    // Transparent parts show the tray behind the icon.
    a.background_pixmap = ParentRelative;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    icon.width = icon.height = kDefaultIconSize;
    icon.xid = XCreateWindow(dpy_, root_, 0, 0, kDefaultIconSize, kDefaultIconSize, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixmap | CWEventMask, &a);
    if (!icon.xid) {
      OutputDebugStringA("display: cannot create the window of a notification icon");
      trayIcons_.erase(std::make_pair(hwnd, id));
      return;
    }
    unsigned long info[2] = {0, kXembedMapped};
    XChangeProperty(dpy_, icon.xid, atoms.xembedInfo, atoms.xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(info), 2);
    XClassHint cls{const_cast<char*>("harlune"), const_cast<char*>("Harlune")};
    XSetClassHint(dpy_, icon.xid, &cls);
    // The tray sizes its icons by what they ask for; without this some give them one pixel.
    XSizeHints size{};
    size.flags = PSize | PMinSize | PBaseSize;
    size.width = size.min_width = size.base_width = kDefaultIconSize;
    size.height = size.min_height = size.base_height = kDefaultIconSize;
    XSetWMNormalHints(dpy_, icon.xid, &size);
    {
      std::lock_guard<std::mutex> g(xidLock_);
      trayXids_[std::make_pair(hwnd, id)] = icon.xid;
    }
    dockTrayIcon(icon);
  }
  // Trays that show a name for their icons read the usual window name.
  XChangeProperty(dpy_, icon.xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(tip.data()), static_cast<int>(tip.size()));
  drawTrayIcon(icon);
}

void XDisplay::removeTrayIcon(HWND hwnd, UINT id) {
  auto it = trayIcons_.find(std::make_pair(hwnd, id));
  if (it == trayIcons_.end()) return;
  {
    std::lock_guard<std::mutex> g(xidLock_);
    trayXids_.erase(it->first);
  }
  // Destroying the embedded window is how an icon leaves the tray.
  XDestroyWindow(dpy_, it->second.xid);
  if (lastTrayPress_ == it->second.xid) lastTrayPress_ = 0;
  trayIcons_.erase(it);
}

// The tray manager owns the selection; it changes when a tray starts or ends.
void XDisplay::trayManagerChanged() {
  XGrabServer(dpy_);
  trayManager_ = XGetSelectionOwner(dpy_, traySelection_);
  // Its end is told by its window's destruction.
  if (trayManager_) XSelectInput(dpy_, trayManager_, StructureNotifyMask);
  XUngrabServer(dpy_);
  for (auto& entry : trayIcons_) dockTrayIcon(entry.second);
}

void XDisplay::dockTrayIcon(TrayIcon& icon) {
  if (!trayManager_) return;  // docked when a tray appears
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = trayManager_;
  m.message_type = atoms.netSystemTrayOpcode;
  m.format = 32;
  m.data.l[0] = CurrentTime;
  m.data.l[1] = kSystemTrayRequestDock;
  m.data.l[2] = static_cast<long>(icon.xid);
  XSendEvent(dpy_, trayManager_, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
}

bool XDisplay::trayEvent(XEvent& ev) {
  if (ev.xany.window == root_) {
    // A new tray announces itself to every client.
    if (ev.type == ClientMessage && ev.xclient.message_type == atoms.manager &&
        static_cast<Atom>(ev.xclient.data.l[1]) == traySelection_) {
      trayManagerChanged();
      return true;
    }
    return false;
  }
  if (trayManager_ && ev.xany.window == trayManager_) {
    if (ev.type == DestroyNotify) trayManager_ = 0;
    return true;
  }
  TrayIcon* icon = trayIconOfX(ev.xany.window);
  if (!icon) return false;
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0) drawTrayIcon(*icon);
      break;
    case ConfigureNotify:
      if (ev.xconfigure.width != icon->width || ev.xconfigure.height != icon->height) {
        icon->width = ev.xconfigure.width;
        icon->height = ev.xconfigure.height;
        drawTrayIcon(*icon);
      }
      break;
    case MapNotify:
      icon->viewable = true;
      drawTrayIcon(*icon);
      break;
    case UnmapNotify: icon->viewable = false; break;
    case ReparentNotify:
      // A tray that ends hands its icons back to the root window, where they must not show.
      if (ev.xreparent.parent == root_) XUnmapWindow(dpy_, icon->xid);
      break;
    case ButtonPress:
    case ButtonRelease: trayInput(*icon, ev.xbutton); break;
    case MotionNotify:
      user::injectMouseMove(ev.xmotion.x_root, ev.xmotion.y_root);
      shell::notifyIconInput(icon->hwnd, icon->id, WM_MOUSEMOVE);
      break;
    default: break;
  }
  return true;
}

void XDisplay::trayInput(TrayIcon& icon, const XButtonEvent& ev) {
  UINT base;
  switch (ev.button) {
    case Button1: base = WM_LBUTTONDOWN; break;
    case Button2: base = WM_MBUTTONDOWN; break;
    case Button3: base = WM_RBUTTONDOWN; break;
    default: return;  // the wheel means nothing to an icon
  }
  UINT message = base;  // WM_xBUTTONDOWN; +1 up, +2 double click
  if (ev.type == ButtonRelease) {
    message = base + 1;
  } else {
    const bool twice = lastTrayPress_ == icon.xid && lastTrayButton_ == ev.button &&
                       ev.time - lastTrayTime_ <= static_cast<Time>(GetDoubleClickTime());
    if (twice) message = base + 2;
    lastTrayPress_ = twice ? 0 : icon.xid;
    lastTrayButton_ = ev.button;
    lastTrayTime_ = ev.time;
  }
  // The window's handler looks at the cursor (to place a menu there).
  user::injectMouseMove(ev.x_root, ev.y_root);
  shell::notifyIconInput(icon.hwnd, icon.id, message);
}

void XDisplay::drawTrayIcon(TrayIcon& icon) {
  if (!icon.viewable || icon.width <= 0 || icon.height <= 0) return;
  XClearWindow(dpy_, icon.xid);
  if (icon.pixels.size() < 2 || icon.pixels[0] == 0 || icon.pixels[1] == 0) return;
  // The tray's background as it shows through the window, to blend the icon over.
  XImage* image = XGetImage(dpy_, icon.xid, 0, 0, static_cast<unsigned>(icon.width),
                            static_cast<unsigned>(icon.height), AllPlanes, ZPixmap);
  if (!image) {
    OutputDebugStringA("display: cannot read the tray behind a notification icon");
    return;
  }
  // Square, as large as the slot allows, in its middle.
  const int side = std::min(icon.width, icon.height);
  const int left = (icon.width - side) / 2, top = (icon.height - side) / 2;
  for (int y = top; y < top + side; ++y) {
    for (int x = left; x < left + side; ++x) {
      unsigned s[4];
      sample(icon.pixels, x - left, y - top, side, side, s);
      const unsigned long back = XGetPixel(image, x, y);
      const unsigned keep = 255 - s[0];
      const unsigned r = s[1] + channelOf(back, image->red_mask) * keep / 255;
      const unsigned g = s[2] + channelOf(back, image->green_mask) * keep / 255;
      const unsigned b = s[3] + channelOf(back, image->blue_mask) * keep / 255;
      XPutPixel(image, x, y,
                channelTo(std::min(r, 255u), image->red_mask) | channelTo(std::min(g, 255u), image->green_mask) |
                    channelTo(std::min(b, 255u), image->blue_mask));
    }
  }
  XPutImage(dpy_, icon.xid, DefaultGC(dpy_, screen_), image, 0, 0, 0, 0, static_cast<unsigned>(icon.width),
            static_cast<unsigned>(icon.height));
  XDestroyImage(image);
}

}  // namespace display
}  // namespace platform
