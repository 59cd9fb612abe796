// One connection to an X server and the thread that owns it. Every Xlib call is made on that
// thread: the window area's notices arrive as commands, X events are turned into the window
// area's input and requests, and changed pixels are presented once per turn of the loop.
#ifndef HARLUNE_PLATFORM_DISPLAY_X_DISPLAY_LINUX_H
#define HARLUNE_PLATFORM_DISPLAY_X_DISPLAY_LINUX_H

#include <windows.h>

#include <platform/display.h>
#include <platform/unique_fd.h>
#include <platform/window_surface.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace display {

// What the window area tells about a top-level window, gathered on the thread that changed it.
struct WindowFacts {
  HWND hwnd = nullptr;
  RECT window{};  // screen rectangle of the whole window
  RECT client{};  // screen rectangle of the client area: what the X window shows
  DWORD style = 0;
  DWORD exStyle = 0;
  bool visible = false;
  HWND owner = nullptr;
};

// A notification icon's X side: a small window that the desktop's tray embeds.
struct TrayIcon {
  HWND hwnd = nullptr;
  UINT id = 0;
  Window xid = 0;
  std::vector<unsigned long> pixels;  // width, height, then straight ARGB rows; empty: no icon
  std::string tip;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

// An iconic state one side was told of and has yet to take on, awaited until a time on the
// window area's clock (the one tests control) and no longer: a report that never comes must not
// leave a filter behind.
struct StateWait {
  enum class State { nothing, iconic, normal } state = State::nothing;
  ULONGLONG until = 0;

  bool pending() const { return state != State::nothing; }
  bool is(bool iconic) const { return state == (iconic ? State::iconic : State::normal); }
  void expect(bool iconic, ULONGLONG deadline) {
    state = iconic ? State::iconic : State::normal;
    until = deadline;
  }
  void clear() { state = State::nothing; }
};

// A top-level window's X side, kept by the display thread.
struct XWin {
  HWND hwnd = nullptr;
  Window xid = 0;
  WindowFacts facts;
  bool argb = false;        // on the 32-bit visual, blended by the compositor
  bool overrideRedirect = false;
  bool framed = false;      // the window manager was asked for a frame
  bool reparented = false;  // inside a window manager's frame
  bool mapped = false;      // mapping was asked for
  bool viewable = false;    // the server reported it mapped
  bool focusOnMap = false;  // the program activated it before it was mapped
  // Minimised as the window area holds it: the program's last request, or the window manager's
  // last change. Both sides end up holding what the window manager reports
  // (x_window_state_linux.cpp).
  bool iconic = false;
  // The request of ours the window manager has yet to report: a report of the other state until
  // then is its answer to an older request, not a change of its own. One is in flight at a time.
  StateWait asked;
  // The window manager's change the window area has yet to take on: until it does, a placement
  // in the old state is the window area catching up, not a request.
  StateWait told;
  bool hasLayered = false;  // UpdateLayeredWindow gave it contents
  RECT known{};             // the client rectangle the server last reported or was asked for
  unsigned long configureSerial = 0;  // our last geometry request: older reports are stale
  // Client rectangles the server reported and the window area has yet to take on: when the
  // window area's placement reports one of them back, it is the server's own change returning,
  // not a request (during a window manager's resize, several are in flight at once).
  std::deque<RECT> reported;
  // Client rectangles we asked for that the server has not reported yet. A window manager
  // carries such requests out later and in order, so their reports can arrive after a newer
  // request: they are ours coming back, not places the window manager chose.
  std::deque<RECT> requested;
  RECT dirty{};             // client coordinates still to present
  // The shared-memory image presents go through, sized to the window, in a memory file of
  // imageBytes.
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  size_t imageBytes = 0;
  bool inFlight = false;  // the server still reads the shared image
  bool presentedOnce = false;
  // Without a compositor, a window with per-pixel alpha is cut to its visible pixels: the
  // runs of each row whose alpha is above 0, as last set on the server.
  std::vector<XRectangle> shape;
  SIZE shapeOf{};  // the size of the pixels the shape was taken from
  bool shaped = false;
};

class XDisplay {
 public:
  // The visible runs of rows [top, bottom) of a surface with per-pixel alpha, row by row
  // (y-x banded).
  static std::vector<XRectangle> visibleRuns(const uint32_t* pixels, int width, int top, int bottom);

  // Null when the server cannot be reached.
  static std::unique_ptr<XDisplay> connect(const char* name, const DisplayOptions& options);
  ~XDisplay();

  // Runs on the display thread, in the order posted. Dropped once the display is gone.
  void post(std::function<void(XDisplay&)> command);
  bool flush(DWORD timeoutMs);
  bool lost() const { return lost_.load(); }
  bool composited() const { return composited_; }
  // A window manager runs on the screen (it frames captioned windows).
  bool windowManager() const { return windowManager_.load(); }
  unsigned long xidOf(HWND hwnd);
  unsigned long trayXidOf(HWND hwnd, UINT id);

  // Commands (display thread).
  void placeWindow(const WindowFacts& facts);
  void destroyWindow(HWND hwnd);
  void setTitle(HWND hwnd);
  void setIcon(HWND hwnd, const std::vector<unsigned long>& netIcon);
  void markDirty(HWND hwnd, const RECT& part, bool layered);
  void layeredAttributesChanged(HWND hwnd);
  void activate(HWND hwnd);
  void moveSize(HWND hwnd, UINT hit);
  void setCursor(HCURSOR cursor);
  void showTrayIcon(HWND hwnd, UINT id, const std::vector<unsigned long>& pixels, const std::string& tip);
  void removeTrayIcon(HWND hwnd, UINT id);

  // The CLIPBOARD selection (x_clipboard_linux.cpp); these two from any thread.
  void clipboardPublish(const std::string& utf8);
  bool clipboardFetch(std::string* utf8, DWORD timeoutMs);

 private:
  struct ConnectKey {
    explicit ConnectKey() = default;
  };

 public:
  // Only connect can make the key, so only connect makes displays.
  explicit XDisplay(ConnectKey) {}

 private:
  bool start(const char* name, const DisplayOptions& options);
  void run();
  void runCommands();
  void handleEvents();
  void handleEvent(XEvent& ev);
  void displayLost();
  void wake();

  // Windows (x_window_linux.cpp).
  XWin* winOf(HWND hwnd);
  XWin* winOfX(Window xid);
  void createXWindow(XWin& w);
  void applyHints(XWin& w);
  static bool wantsFrame(const WindowFacts& f);
  void applyDecoration(XWin& w);
  void updateMapping(XWin& w);
  bool wantsMapped(const XWin& w) const;
  void configured(XWin& w, const XConfigureEvent& ev);
  void forget(XWin& w);

  // Iconic state (x_window_state_linux.cpp).
  bool readIconic(const XWin& w);
  void windowStateChanged(XWin& w);
  void followMinimized(XWin& w);
  void mapShowingState(XWin& w);
  void askWindowManager(XWin& w);
  void followWindowManager(XWin& w, bool iconic);
  // Drops the waits whose time is up; the milliseconds until the next one's, -1 for none.
  int expireStateWaits();

  // Presenting (x_present_linux.cpp).
  void presentAll();
  bool present(XWin& w);
  void fillImage(XWin& w, const RECT& part, uint32_t* rows, int stride, bool* ok);
  void shapeToAlpha(XWin& w, const SurfaceView* view, const RECT& changed);
  bool ensureImage(XWin& w, int width, int height);
  void presentPlainFromNowOn(const char* why);
  void dropImage(XWin& w);
  GC gcFor(XWin& w);

  // Input (x_input_linux.cpp).
  void pointerEvent(XWin& w, XEvent& ev);
  void keyEvent(XWin& w, XKeyEvent& ev);
  void focusEvent(XWin& w, const XFocusChangeEvent& ev);
  void openInputMethod();
  XIC contextOf(XWin& w);

  // Notification icons (x_tray_linux.cpp).
  TrayIcon* trayIconOfX(Window xid);
  bool trayEvent(XEvent& ev);
  void trayManagerChanged();
  void dockTrayIcon(TrayIcon& icon);
  void drawTrayIcon(TrayIcon& icon);
  void trayInput(TrayIcon& icon, const XButtonEvent& ev);

  // Clipboard (x_clipboard_linux.cpp).
  void setUpClipboard();
  bool clipboardEvent(XEvent& ev);
  void requestSelection(unsigned long ticket);
  void selectionArrived(const XSelectionEvent& ev);
  void selectionRequested(const XSelectionRequestEvent& r);
  void answerFetch(unsigned long ticket, bool ok, const std::string& text);

  // Screen (x_screen_linux.cpp).
  void readScreen();
  bool compositorRunning();

  Display* dpy_ = nullptr;
  int screen_ = 0;
  Window root_ = 0;
  Visual* argbVisual_ = nullptr;
  Colormap argbColormap_ = 0;
  GC argbGc_ = nullptr;
  bool composited_ = false;
  bool shmAvailable_ = false;
  bool shapeAvailable_ = false;
  int shmCompletion_ = -1;
  std::atomic<bool> windowManager_{false};  // written by the connection's thread
  XIM im_ = nullptr;
  std::map<HWND, XIC> contexts_;
  std::map<HWND, XWin> windows_;
  std::map<HWND, std::vector<unsigned long>> pendingIcons_;
  std::map<Window, HWND> byXid_;
  Window pointerWindow_ = 0;
  Cursor currentCursor_ = 0;
  std::map<unsigned, Cursor> cursorCache_;
  std::map<std::pair<HWND, UINT>, TrayIcon> trayIcons_;
  Atom traySelection_ = 0;
  Window trayManager_ = 0;
  // The last press on a notification icon, to tell a double click.
  Window lastTrayPress_ = 0;
  unsigned int lastTrayButton_ = 0;
  Time lastTrayTime_ = 0;

  struct ClipAtoms {
    Atom clipboard, targets, text, textPlainUtf8, incr, property;
  } clipAtoms_{};
  Window clipWindow_ = 0;
  std::string clipText_;                 // what the program offers (display thread)
  std::atomic<bool> clipOwned_{false};   // the program holds the selection
  unsigned long clipPending_ = 0;        // the fetch waiting for its answer (display thread)
  Atom clipPendingTarget_ = 0;
  std::mutex clipLock_;
  std::condition_variable clipAnsweredCv_;
  unsigned long clipAsked_ = 0;          // guarded by clipLock_
  unsigned long clipAnswered_ = 0;
  bool clipFetchOk_ = false;
  std::string clipFetchText_;

  std::thread thread_;
  platform::UniqueFd wakeFd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::mutex lock_;
  std::condition_variable flushed_;
  std::vector<std::function<void(XDisplay&)>> commands_;
  unsigned long flushAsked_ = 0;  // guarded by lock_
  unsigned long flushDone_ = 0;
  std::mutex xidLock_;
  std::map<HWND, Window> xids_;  // for other threads
  std::map<std::pair<HWND, UINT>, Window> trayXids_;

 public:
  // Atoms.
  struct Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmPing, netWmName, netWmIcon, utf8String, netWmMoveResize,
        netSupported, netActiveWindow, netWmState, netWmStateAbove, netWmStateSkipTaskbar, netWmWindowType,
        netWmWindowTypeNormal, netWmWindowTypeUtility, netWmWindowTypeTooltip, netWmWindowTypeDialog,
        netWorkarea, motifWmHints, netWmPid, netSupportingWmCheck, netSystemTrayOpcode, manager, xembedInfo,
        wmState, netWmStateHidden;
  } atoms{};
};

}  // namespace display
}  // namespace platform

#endif
