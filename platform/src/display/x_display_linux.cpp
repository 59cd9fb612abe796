#include "x_display_linux.h"
#include "x_shared_memory_linux.h"

#include <X11/extensions/shape.h>

#include <X11/XKBlib.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>

namespace platform {
namespace display {

namespace {

// Xlib's handlers are global: they log for every connection of the process.
int onXError(Display* dpy, XErrorEvent* e) {
  char text[256] = {};
  XGetErrorText(dpy, e->error_code, text, sizeof text - 1);
  char line[512];
  std::snprintf(line, sizeof line, "display: X error %d (%s), request %d.%d, resource 0x%lx", e->error_code, text,
                e->request_code, e->minor_code, e->resourceid);
  OutputDebugStringA(line);
  return 0;
}

int onIoError(Display*) {
  OutputDebugStringA("display: the connection to the X server is lost");
  return 0;
}

// Returning keeps Xlib from ending the process; the display thread notices the loss.
void onIoErrorExit(Display*, void* self) { static_cast<XDisplay*>(self)->post(nullptr); }

}  // namespace

std::unique_ptr<XDisplay> XDisplay::connect(const char* name, const DisplayOptions& options) {
  auto d = std::make_unique<XDisplay>(ConnectKey());
  if (!d->start(name, options)) return nullptr;
  return d;
}

bool XDisplay::start(const char* name, const DisplayOptions& options) {
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onIoError);
  dpy_ = XOpenDisplay(name);
  if (!dpy_) {
    char line[300];
    std::snprintf(line, sizeof line, "display: cannot open X display \"%s\"", name ? name : "");
    OutputDebugStringA(line);
    return false;
  }
  XSetIOErrorExitHandler(dpy_, onIoErrorExit, this);
  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  wakeFd_.reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeFd_) {
    OutputDebugStringA("display: no wake-up descriptor");
    XCloseDisplay(dpy_);
    dpy_ = nullptr;
    return false;
  }
  const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_PING", "_NET_WM_NAME", "_NET_WM_ICON",
                         "UTF8_STRING", "_NET_WM_MOVERESIZE", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW",
                         "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                         "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_UTILITY",
                         "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WORKAREA",
                         "_MOTIF_WM_HINTS", "_NET_WM_PID", "_NET_SUPPORTING_WM_CHECK",
                         "_NET_SYSTEM_TRAY_OPCODE", "MANAGER", "_XEMBED_INFO", "WM_STATE",
                         "_NET_WM_STATE_HIDDEN"};
  static_assert(sizeof(Atoms) / sizeof(Atom) == sizeof names / sizeof names[0], "one name per atom");
  XInternAtoms(dpy_, const_cast<char**>(names), sizeof names / sizeof names[0], False,
               reinterpret_cast<Atom*>(&atoms));
  // Held keys repeat as presses only, as they do for the window area's keyboard.
  XkbSetDetectableAutoRepeat(dpy_, True, nullptr);
  shmAvailable_ = true;
  if (const char* plain = plainPresentReason(sharedMemoryOffer(dpy_, options.sharedMemory))) {
    shmAvailable_ = false;
    if (*plain) presentPlainFromNowOn(plain);
  }
  int shapeEvent = 0, shapeError = 0;
  shapeAvailable_ = XShapeQueryExtension(dpy_, &shapeEvent, &shapeError);
  if (shmAvailable_) shmCompletion_ = XShmGetEventBase(dpy_) + ShmCompletion;
  XVisualInfo info;
  if (XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &info)) {
    argbVisual_ = info.visual;
    argbColormap_ = XCreateColormap(dpy_, root_, argbVisual_, AllocNone);
  }
  composited_ = argbVisual_ && compositorRunning();
  XSelectInput(dpy_, root_, PropertyChangeMask | StructureNotifyMask);
  char traySelection[40];
  std::snprintf(traySelection, sizeof traySelection, "_NET_SYSTEM_TRAY_S%d", screen_);
  traySelection_ = XInternAtom(dpy_, traySelection, False);
  trayManagerChanged();
  setUpClipboard();
  readScreen();
  openInputMethod();
  XFlush(dpy_);
  thread_ = std::thread([this] { run(); });
  return true;
}

XDisplay::~XDisplay() {
  stop_.store(true);
  wake();
  if (thread_.joinable()) thread_.join();
  if (dpy_ && !lost_.load()) {
    for (auto& entry : windows_) dropImage(entry.second);
    for (auto& entry : contexts_) XDestroyIC(entry.second);
    if (im_) XCloseIM(im_);
    for (auto& entry : windows_) {
      if (entry.second.xid) XDestroyWindow(dpy_, entry.second.xid);
    }
    for (auto& entry : trayIcons_) XDestroyWindow(dpy_, entry.second.xid);
    if (clipWindow_) XDestroyWindow(dpy_, clipWindow_);
    XCloseDisplay(dpy_);
    return;
  }
  // A lost connection is left as it is: Xlib can no longer close it cleanly. The images'
  // memory is ours alone to give back.
  for (auto& entry : windows_) {
    if (entry.second.image) unmapMemoryFile(&entry.second.shm, entry.second.imageBytes);
  }
}

void XDisplay::wake() {
  uint64_t one = 1;
  if (wakeFd_ && write(wakeFd_.get(), &one, sizeof one) < 0) {
    OutputDebugStringA("display: cannot wake the display thread");
  }
}

void XDisplay::post(std::function<void(XDisplay&)> command) {
  if (!command) {
    // From the I/O error handler, on the display thread itself.
    lost_.store(true);
    return;
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    if (lost_.load()) return;
    commands_.push_back(std::move(command));
  }
  wake();
}

bool XDisplay::flush(DWORD timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  if (lost_.load()) return false;
  unsigned long ticket = ++flushAsked_;
  g.unlock();
  wake();
  g.lock();
  return flushed_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                           [&] { return flushDone_ >= ticket || lost_.load(); }) &&
         !lost_.load();
}

unsigned long XDisplay::xidOf(HWND hwnd) {
  std::lock_guard<std::mutex> g(xidLock_);
  auto it = xids_.find(hwnd);
  return it == xids_.end() ? 0 : it->second;
}

unsigned long XDisplay::trayXidOf(HWND hwnd, UINT id) {
  std::lock_guard<std::mutex> g(xidLock_);
  auto it = trayXids_.find(std::make_pair(hwnd, id));
  return it == trayXids_.end() ? 0 : it->second;
}

void XDisplay::run() {
  // Named, so that what painting costs the process can be told apart from the rest of it.
  pthread_setname_np(pthread_self(), "x-display");
  const int xfd = ConnectionNumber(dpy_);
  while (!stop_.load() && !lost_.load()) {
    runCommands();
    if (lost_.load()) break;
    handleEvents();
    if (lost_.load()) break;
    presentAll();
    unsigned long asked;
    {
      std::lock_guard<std::mutex> g(lock_);
      asked = flushAsked_;
    }
    if (asked != flushDone_) {
      // Commands posted before the flush was asked for (a paint's present among them) may have
      // come in after this turn ran the others: the flush waits for them too.
      runCommands();
      if (lost_.load()) break;
      // A waiter that moved the clock sees what the time it set lets go.
      expireStateWaits();
      presentAll();
      XSync(dpy_, False);
      // Events the round trip brought in (exposures, completions) are handled before the
      // flush counts as done, so a waiter sees their presents too.
      handleEvents();
      presentAll();
      XSync(dpy_, False);
      handleEvents();
      // Every shared image has been read by now; one whose put failed sends no completion.
      for (auto& entry : windows_) entry.second.inFlight = false;
      if (lost_.load()) break;
      {
        std::lock_guard<std::mutex> g(lock_);
        flushDone_ = asked;
      }
      flushed_.notify_all();
    }
    // Awaited reports have a bound: the loop wakes for it even when nothing else comes.
    const int waitMs = expireStateWaits();
    XFlush(dpy_);
    if (lost_.load()) break;
    if (XPending(dpy_)) continue;
    pollfd fds[2] = {{xfd, POLLIN, 0}, {wakeFd_.get(), POLLIN, 0}};
    if (poll(fds, 2, waitMs) < 0) continue;
    if (fds[1].revents & POLLIN) {
      uint64_t n;
      if (read(wakeFd_.get(), &n, sizeof n) < 0) n = 0;
    }
    // A closed connection shows as readable; reading it reports the loss.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) XEventsQueued(dpy_, QueuedAfterReading);
  }
  if (lost_.load()) displayLost();
}

void XDisplay::runCommands() {
  std::vector<std::function<void(XDisplay&)>> batch;
  {
    std::lock_guard<std::mutex> g(lock_);
    batch.swap(commands_);
  }
  for (auto& command : batch) {
    if (lost_.load()) return;
    command(*this);
  }
}

void XDisplay::handleEvents() {
  while (!lost_.load() && XPending(dpy_)) {
    XEvent ev;
    XNextEvent(dpy_, &ev);
    // The input method may take the event for itself (composition).
    if (XFilterEvent(&ev, None)) continue;
    handleEvent(ev);
  }
}

void XDisplay::handleEvent(XEvent& ev) {
  if (ev.type == shmCompletion_) {
    if (XWin* w = winOfX(reinterpret_cast<XShmCompletionEvent&>(ev).drawable)) w->inFlight = false;
    return;
  }
  // Tools that type (and layout switches) change the key map: lookups must see the new one.
  if (ev.type == MappingNotify) {
    XRefreshKeyboardMapping(&ev.xmapping);
    return;
  }
  if (trayEvent(ev)) return;
  if (clipboardEvent(ev)) return;
  if (ev.xany.window == root_) {
    if (ev.type == ConfigureNotify || (ev.type == PropertyNotify && ev.xproperty.atom == atoms.netWorkarea)) {
      readScreen();
    }
    return;
  }
  XWin* w = winOfX(ev.xany.window);
  if (!w) return;
  switch (ev.type) {
    case Expose: {
      RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
      markDirty(w->hwnd, r, false);
      break;
    }
    case ConfigureNotify: configured(*w, ev.xconfigure); break;
    case MapNotify:
      w->viewable = true;
      markDirty(w->hwnd, RECT{0, 0, w->known.right - w->known.left, w->known.bottom - w->known.top}, false);
      if (w->focusOnMap) {
        w->focusOnMap = false;
        XSetInputFocus(dpy_, w->xid, RevertToParent, CurrentTime);
      }
      break;
    case UnmapNotify:
      w->viewable = false;
      if (w->asked.pending()) windowStateChanged(*w);
      break;
    case PropertyNotify:
      if (ev.xproperty.atom == atoms.wmState || ev.xproperty.atom == atoms.netWmState) windowStateChanged(*w);
      break;
    case ReparentNotify: w->reparented = ev.xreparent.parent != root_; break;
    case ClientMessage:
      if (ev.xclient.message_type == atoms.wmProtocols) {
        Atom what = static_cast<Atom>(ev.xclient.data.l[0]);
        if (what == atoms.wmDeleteWindow) {
          PostMessageW(w->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else if (what == atoms.netWmPing) {
          XClientMessageEvent reply = ev.xclient;
          reply.window = root_;
          XSendEvent(dpy_, root_, False, SubstructureNotifyMask | SubstructureRedirectMask,
                     reinterpret_cast<XEvent*>(&reply));
        }
      }
      break;
    case FocusIn:
    case FocusOut: focusEvent(*w, ev.xfocus); break;
    case KeyPress:
    case KeyRelease: keyEvent(*w, ev.xkey); break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify: pointerEvent(*w, ev); break;
    default: break;
  }
}

// The program's loops end: every thread that showed a window here gets WM_QUIT.
void XDisplay::displayLost() {
  OutputDebugStringA("display: the X server is gone; ending the message loops of its windows");
  std::set<DWORD> threads;
  for (auto& entry : windows_) {
    DWORD thread = GetWindowThreadProcessId(entry.first, nullptr);
    if (thread) threads.insert(thread);
  }
  for (DWORD thread : threads) PostThreadMessageW(thread, WM_QUIT, 0, 0);
  {
    std::lock_guard<std::mutex> g(xidLock_);
    xids_.clear();
    trayXids_.clear();
  }
  {
    std::lock_guard<std::mutex> g(lock_);
    commands_.clear();
  }
  flushed_.notify_all();
  clipAnsweredCv_.notify_all();
}

}  // namespace display
}  // namespace platform
