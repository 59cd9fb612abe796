// Top-level windows as X windows: creation, placement both ways, mapping, title, icon, the
// hints a window manager reads, and moving and sizing handed to the window manager.
#include <X11/Xatom.h>
#include <unistd.h>

#include <platform/user_hooks.h>
#include <platform/utf_codec.h>

#include <cstdio>
#include <cstring>

#include "x_display_linux.h"

namespace platform {
namespace display {

namespace {

// Property changes tell of the window manager iconifying the window (WM_STATE, _NET_WM_STATE).
constexpr long kEventMask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                            LeaveWindowMask | PropertyChangeMask;

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int widthOf(const RECT& r) { return r.right > r.left ? r.right - r.left : 1; }
int heightOf(const RECT& r) { return r.bottom > r.top ? r.bottom - r.top : 1; }

// The rectangle as the server holds it: an X window is at least one pixel each way, so an empty
// window's report must not read as someone else resizing it.
RECT onServer(const RECT& r) { return RECT{r.left, r.top, r.left + widthOf(r), r.top + heightOf(r)}; }

// Windows that never take the focus and that the window manager should leave alone: tool
// tips, drag images and the like.
bool isUnmanaged(const WindowFacts& f) { return (f.exStyle & WS_EX_NOACTIVATE) && (f.style & WS_POPUP); }

// The _NET_WM_MOVERESIZE direction of a hit-test code.
long moveResizeDirection(UINT hit) {
  switch (hit) {
    case HTTOPLEFT: return 0;
    case HTTOP: return 1;
    case HTTOPRIGHT: return 2;
    case HTRIGHT: return 3;
    case HTBOTTOMRIGHT: return 4;
    case HTBOTTOM: return 5;
    case HTBOTTOMLEFT: return 6;
    case HTLEFT: return 7;
    case HTCAPTION: return 8;
    default: return -1;
  }
}

// Whether the rectangle is in the list; it and the ones before it are done.
bool takeFrom(std::deque<RECT>& list, const RECT& r) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (sameRect(*it, r)) {
      list.erase(list.begin(), it + 1);
      return true;
    }
  }
  return false;
}

// Whether a report is one of our requests coming back while a newer one is still on its way:
// it and the requests before it are done. A report from the server itself carries the size at
// its time but only the position the window has now (read when the report is handled), so only
// its size can be matched.
bool takeOlderRequest(std::deque<RECT>& list, const RECT& r, bool positionKnown) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    const bool sameSize = it->right - it->left == r.right - r.left && it->bottom - it->top == r.bottom - r.top;
    if (sameSize && (!positionKnown || (it->left == r.left && it->top == r.top))) {
      const bool older = it + 1 != list.end();
      list.erase(list.begin(), it + 1);
      return older;
    }
  }
  return false;
}

// More requests than this in flight mean the server stopped reporting them.
constexpr size_t kRequestsKept = 32;

}  // namespace

XWin* XDisplay::winOf(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : &it->second;
}

XWin* XDisplay::winOfX(Window xid) {
  auto it = byXid_.find(xid);
  return it == byXid_.end() ? nullptr : winOf(it->second);
}

void XDisplay::placeWindow(const WindowFacts& facts) {
  XWin& w = windows_[facts.hwnd];
  const bool created = w.xid != 0;
  const RECT oldClient = w.facts.client;
  w.hwnd = facts.hwnd;
  w.facts = facts;
  if (!created) {
    createXWindow(w);
    if (!w.xid) {
      windows_.erase(facts.hwnd);
      return;
    }
  } else if (takeFrom(w.reported, facts.client)) {
    // Ours already: the server is there, or has moved on.
  } else if ((facts.style & WS_MINIMIZE) != 0) {
    // A minimised window's place is the system's parking spot, not one to show: the X window
    // keeps its place and is iconified instead (below).
  } else if (!sameRect(oldClient, facts.client) && !sameRect(w.known, onServer(facts.client))) {
    w.reported.clear();
    w.configureSerial = NextRequest(dpy_);
    XMoveResizeWindow(dpy_, w.xid, facts.client.left, facts.client.top, widthOf(facts.client),
                      heightOf(facts.client));
    w.known = onServer(facts.client);
    if (w.requested.size() >= kRequestsKept) w.requested.pop_front();
    w.requested.push_back(w.known);
    if (w.image && (w.image->width != widthOf(facts.client) || w.image->height != heightOf(facts.client))) {
      dropImage(w);
    }
  }
  // Styles and the non-client area change after creation (a skinned host takes its frame away).
  if (wantsFrame(w.facts) != w.framed) applyDecoration(w);
  updateMapping(w);
  followMinimized(w);
}

void XDisplay::createXWindow(XWin& w) {
  const WindowFacts& f = w.facts;
  const bool layered = (f.exStyle & WS_EX_LAYERED) != 0;
  w.argb = layered && composited_;
  w.overrideRedirect = isUnmanaged(f);
  XSetWindowAttributes a{};
  unsigned long mask = CWEventMask | CWBackPixmap | CWBitGravity | CWOverrideRedirect;
  a.event_mask = kEventMask;
  // No background: the server leaves what was there until our pixels come.
  a.background_pixmap = None;
  a.bit_gravity = NorthWestGravity;
  a.override_redirect = w.overrideRedirect ? True : False;
  Visual* visual = CopyFromParent;
  int depth = CopyFromParent;
  if (w.argb) {
    visual = argbVisual_;
    depth = 32;
    a.colormap = argbColormap_;
    a.border_pixel = 0;
    mask |= CWColormap | CWBorderPixel;
  }
  w.known = onServer(f.client);
  // The place it is made at is ours too: a window manager may report it after later requests.
  w.requested.push_back(w.known);
  w.xid = XCreateWindow(dpy_, root_, f.client.left, f.client.top, widthOf(f.client), heightOf(f.client), 0, depth,
                        InputOutput, visual, mask, &a);
  if (!w.xid) {
    OutputDebugStringA("display: cannot create an X window");
    return;
  }
  byXid_[w.xid] = w.hwnd;
  {
    std::lock_guard<std::mutex> g(xidLock_);
    xids_[w.hwnd] = w.xid;
  }
  Atom protocols[] = {atoms.wmDeleteWindow, atoms.netWmPing};
  XSetWMProtocols(dpy_, w.xid, protocols, 2);
  XClassHint cls{const_cast<char*>("harlune"), const_cast<char*>("Harlune")};
  XSetClassHint(dpy_, w.xid, &cls);
  long pid = static_cast<long>(getpid());
  XChangeProperty(dpy_, w.xid, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  applyHints(w);
  setTitle(w.hwnd);
  auto icon = pendingIcons_.find(w.hwnd);
  if (icon != pendingIcons_.end()) {
    std::vector<unsigned long> pixels;
    pixels.swap(icon->second);
    pendingIcons_.erase(icon);
    setIcon(w.hwnd, pixels);
  }
}

void XDisplay::applyHints(XWin& w) {
  const WindowFacts& f = w.facts;
  // The program chose the place; the window manager should keep it.
  XSizeHints size{};
  size.flags = USPosition | PPosition | USSize | PSize;
  size.x = f.client.left;
  size.y = f.client.top;
  size.width = widthOf(f.client);
  size.height = heightOf(f.client);
  XSetWMNormalHints(dpy_, w.xid, &size);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = (f.exStyle & WS_EX_NOACTIVATE) ? False : True;
  hints.initial_state = NormalState;
  XSetWMHints(dpy_, w.xid, &hints);
  applyDecoration(w);
  Atom type = atoms.netWmWindowTypeNormal;
  if (w.overrideRedirect) type = atoms.netWmWindowTypeTooltip;
  else if (f.exStyle & WS_EX_TOOLWINDOW) type = atoms.netWmWindowTypeUtility;
  else if (f.owner) type = atoms.netWmWindowTypeDialog;
  XChangeProperty(dpy_, w.xid, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  Atom states[2];
  int count = 0;
  if (f.exStyle & WS_EX_TOPMOST) states[count++] = atoms.netWmStateAbove;
  if ((f.exStyle & WS_EX_TOOLWINDOW) && !(f.exStyle & WS_EX_APPWINDOW)) states[count++] = atoms.netWmStateSkipTaskbar;
  XChangeProperty(dpy_, w.xid, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states), count);
  if (f.owner) {
    auto it = windows_.find(f.owner);
    if (it != windows_.end() && it->second.xid) XSetTransientForHint(dpy_, w.xid, it->second.xid);
  }
}

// Frames come from the window manager only for windows whose caption the system would draw;
// a skinned window (its non-client area taken away, as overlapped windows still carry
// WS_CAPTION) draws its own, and a second title bar would double its buttons.
bool XDisplay::wantsFrame(const WindowFacts& f) {
  return (f.style & WS_CAPTION) == WS_CAPTION && f.client.top > f.window.top;
}

void XDisplay::applyDecoration(XWin& w) {
  w.framed = wantsFrame(w.facts);
  struct {
    unsigned long flags, functions, decorations;
    long inputMode;
    unsigned long status;
  } motif{2, 0, w.framed ? 1ul : 0ul, 0, 0};
  XChangeProperty(dpy_, w.xid, atoms.motifWmHints, atoms.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&motif), 5);
}

// A layered window shows nothing until it has contents (UpdateLayeredWindow) or a constant
// alpha above 0 (SetLayeredWindowAttributes); mapping it earlier would show an empty square.
bool XDisplay::wantsMapped(const XWin& w) const {
  if (!w.facts.visible) return false;
  // Without a window manager nobody would keep a minimised window as an icon.
  if ((w.facts.style & WS_MINIMIZE) && !windowManager_) return false;
  if (!(w.facts.exStyle & WS_EX_LAYERED)) return true;
  if (w.hasLayered) return true;
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(w.hwnd, nullptr, &alpha, &flags)) return false;
  return !(flags & LWA_ALPHA) || alpha > 0;
}

void XDisplay::updateMapping(XWin& w) {
  const bool want = wantsMapped(w);
  if (want == w.mapped) return;
  w.mapped = want;
  if (want) {
    mapShowingState(w);
  } else {
    XUnmapWindow(dpy_, w.xid);
    // A managed window is withdrawn by telling the window manager as well.
    if (!w.overrideRedirect) {
      XUnmapEvent un{};
      un.type = UnmapNotify;
      un.event = root_;
      un.window = w.xid;
      XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, reinterpret_cast<XEvent*>(&un));
    }
    w.viewable = false;
    // A withdrawn window's state is nobody's to report; showing it again starts afresh.
    w.asked.clear();
    w.told.clear();
  }
}

void XDisplay::configured(XWin& w, const XConfigureEvent& ev) {
  // A report older than our last request describes a place we have already left; an iconified
  // window's place is the window manager's business until it is given back.
  if ((!ev.send_event && ev.serial < w.configureSerial) || w.iconic) return;
  int x = ev.x, y = ev.y;
  if (!ev.send_event && w.reparented) {
    // Inside a window manager's frame the event's place is within the frame, and asking the
    // server where the window is races with the manager still moving that frame (a window
    // could be taken back to where it was created). The manager's own reports (send_event)
    // give the place; this one gives the size.
    x = w.known.left;
    y = w.known.top;
  }
  RECT now{x, y, x + ev.width, y + ev.height};
  if (ev.width != widthOf(w.known) || ev.height != heightOf(w.known)) dropImage(w);
  const bool passed = takeOlderRequest(w.requested, now, ev.send_event);
  if (sameRect(now, w.known)) return;
  w.known = now;
  // A request of ours that a newer one has passed is no placement to take on, and nobody but us
  // places a window the window manager leaves alone.
  if (passed || w.overrideRedirect || sameRect(now, onServer(w.facts.client))) return;
  // The window rectangle keeps its frame around the new client area.
  const WindowFacts& f = w.facts;
  RECT window{now.left - (f.client.left - f.window.left), now.top - (f.client.top - f.window.top),
              now.right + (f.window.right - f.client.right), now.bottom + (f.window.bottom - f.client.bottom)};
  w.reported.push_back(now);
  platform::user::injectPlacement(w.hwnd, window);
}

void XDisplay::destroyWindow(HWND hwnd) {
  pendingIcons_.erase(hwnd);
  XWin* w = winOf(hwnd);
  if (!w) return;
  forget(*w);
  windows_.erase(hwnd);
}

void XDisplay::forget(XWin& w) {
  dropImage(w);
  auto ic = contexts_.find(w.hwnd);
  if (ic != contexts_.end()) {
    XDestroyIC(ic->second);
    contexts_.erase(ic);
  }
  if (pointerWindow_ == w.xid) pointerWindow_ = 0;
  byXid_.erase(w.xid);
  {
    std::lock_guard<std::mutex> g(xidLock_);
    xids_.erase(w.hwnd);
  }
  XDestroyWindow(dpy_, w.xid);
}

void XDisplay::setTitle(HWND hwnd) {
  XWin* w = winOf(hwnd);
  if (!w) return;
  wchar_t text[512];
  int n = InternalGetWindowText(hwnd, text, 512);
  std::string utf8(platform_nls::WideToUtf8(text, static_cast<size_t>(n), nullptr, 0).units, '\0');
  platform_nls::WideToUtf8(text, static_cast<size_t>(n), &utf8[0], utf8.size());
  XChangeProperty(dpy_, w->xid, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // The old property, for tools that read only it, in the encoding it allows.
  XTextProperty property{};
  char* list[] = {const_cast<char*>(utf8.c_str())};
  if (Xutf8TextListToTextProperty(dpy_, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(dpy_, w->xid, &property);
    XFree(property.value);
  }
}

void XDisplay::setIcon(HWND hwnd, const std::vector<unsigned long>& netIcon) {
  XWin* w = winOf(hwnd);
  // An icon set before the window is first placed waits for its X window.
  if (!w) {
    pendingIcons_[hwnd] = netIcon;
    return;
  }
  if (netIcon.empty()) {
    XDeleteProperty(dpy_, w->xid, atoms.netWmIcon);
    return;
  }
  XChangeProperty(dpy_, w->xid, atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(netIcon.data()), static_cast<int>(netIcon.size()));
}

void XDisplay::layeredAttributesChanged(HWND hwnd) {
  XWin* w = winOf(hwnd);
  if (!w) return;
  updateMapping(*w);
  markDirty(hwnd, RECT{0, 0, widthOf(w->known), heightOf(w->known)}, false);
}

void XDisplay::activate(HWND hwnd) {
  XWin* w = winOf(hwnd);
  // Activating a minimised window leaves it minimised, as the window area does; the window
  // manager would give it back (_NET_ACTIVE_WINDOW deiconifies).
  if (!w || w->overrideRedirect || w->iconic) return;
  if (!w->viewable) {
    w->focusOnMap = true;
    return;
  }
  if (windowManager_) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.window = w->xid;
    m.message_type = atoms.netActiveWindow;
    m.format = 32;
    m.data.l[0] = 1;  // from an application
    m.data.l[1] = CurrentTime;
    XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, reinterpret_cast<XEvent*>(&m));
  }
  XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
}

void XDisplay::moveSize(HWND hwnd, UINT hit) {
  XWin* w = winOf(hwnd);
  long direction = moveResizeDirection(hit);
  if (!w || direction < 0 || !w->viewable) return;
  if (!windowManager_) {
    OutputDebugStringA("display: no window manager to move or size the window");
    return;
  }
  Window rootBack, child;
  int rootX = 0, rootY = 0, x, y;
  unsigned int buttons = 0;
  XQueryPointer(dpy_, root_, &rootBack, &child, &rootX, &rootY, &x, &y, &buttons);
  // The window manager takes the pointer over from the press that started this.
  XUngrabPointer(dpy_, CurrentTime);
  XClientMessageEvent m{};
  m.type = ClientMessage;
  m.window = w->xid;
  m.message_type = atoms.netWmMoveResize;
  m.format = 32;
  m.data.l[0] = rootX;
  m.data.l[1] = rootY;
  m.data.l[2] = direction;
  m.data.l[3] = Button1;
  m.data.l[4] = 1;
  XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask, reinterpret_cast<XEvent*>(&m));
}

}  // namespace display
}  // namespace platform
