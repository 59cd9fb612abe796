// An X server of the test's own (Xvfb on a free display number), with the window manager,
// compositor and input driver the display tests ask for, and screenshots through XGetImage.
// Everything started is ended with the object. The server, its window manager, compositor and
// tray belong to a user who is not root (nobody), as a desktop's do, unless root's is asked for.
#ifndef HARLUNE_TESTS_PLATFORM_DISPLAY_X_SERVER_H
#define HARLUNE_TESTS_PLATFORM_DISPLAY_X_SERVER_H

#include <sys/types.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace xtest {

// 0x00RRGGBB pixels (the server's own order), rows top to bottom.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Who runs the server: the desktop's user (nobody when the test runs as root; the test's own
// user otherwise), or root, for a test that compares the two.
enum class ServerOwner { desktopUser, root };

class XServer {
 public:
  XServer() = default;
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Starts Xvfb with the extra arguments (such as "-extension", "MIT-SHM"); false with the
  // reason when it cannot (no Xvfb on this machine, no start, root's server asked for by a
  // test that is not root).
  bool start(std::string* why, ServerOwner owner = ServerOwner::desktopUser,
             const std::vector<std::string>& extra = {});
  const std::string& name() const { return name_; }
  // Our own connection, for looking at what the program made.
  Display* dpy() const { return dpy_; }

  // Start a window manager (openbox) or a compositing manager (xcompmgr) and wait until it
  // has taken over; false with the reason when it cannot.
  bool startWindowManager(std::string* why);
  bool startCompositor(std::string* why);
  // Starts a notification area (trayer, along the top edge at the right) and waits until it
  // owns the system-tray selection; false with the reason when it cannot.
  bool startTray(std::string* why);

  // Openbox can leave an event it has read unhandled until another one comes in (seen on an
  // idle server): a property change on the root window, which it listens for, is one.
  void nudgeWindowManager();
  // Waits until the window manager has handled what it was asked before this call: a window of
  // ours mapped now is managed after all of it. False after the time-out.
  bool windowManagerCaughtUp(int timeoutMs = 30000);

  // Whether a client other than ours holds the pointer: the program's while a press lasts, the
  // window manager's once it has taken a move or size over. The probe asks for a grab stamped
  // in the future, which the server refuses as too late unless someone else holds the
  // pointer: a probe that took the grab, even briefly, could make the window manager's own
  // grab fail.
  bool pointerTaken();

  // Runs xdotool with the arguments against this server; true when it ended well. The text of
  // a "type" (its last argument) has its characters bound in the keyboard map first.
  bool xdotool(const std::vector<std::string>& args);

  pid_t serverPid() const { return server_; }
  // The window manager's process (startWindowManager), -1 when none was started: a test stops
  // it to have its reports never come.
  pid_t windowManagerPid() const { return windowManager_; }

  // Ends the server at once, as a crash or a logout would.
  void killServer();

  bool grabWindow(Window w, Shot* out);
  bool grabRoot(int x, int y, int width, int height, Shot* out);

  // A property of a window as bytes (format 8) or longs (format 32); empty when absent.
  std::string textProperty(Window w, const char* property);
  std::vector<long> longProperty(Window w, const char* property);
  bool isViewable(Window w);

 private:
  void mapCharacters(const std::string& text);
  // Starts the program; as the server's owner when `asOwner` (the desktop's own programs).
  pid_t spawn(const std::vector<std::string>& argv, bool asOwner = false);
  bool waitFor(bool (XServer::*ready)(), int timeoutMs);
  bool managerRunning();
  bool compositorRunning();
  bool trayRunning();
  bool probeManaged();
  // The server's clock: a property change on a window of our own comes back stamped.
  Time serverTime();

  std::string name_;
  Display* dpy_ = nullptr;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  // The arguments that run a program as the server's owner (empty: as ourselves).
  std::vector<std::string> asOwner_;
  Window probe_ = 0;
  Window clock_ = 0;
  std::vector<pid_t> helpers_;
};

// Writes the shot as a PNG file; false when it cannot.
bool savePng(const Shot& shot, const std::string& path);

// Whether a program is on PATH.
bool onPath(const char* program);

}  // namespace xtest

#endif
