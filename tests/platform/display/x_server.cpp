/*
 * Runs an X server and its helper programs as child processes and looks at the display through an
 * Xlib connection of its own. start() has to succeed first: it sets name_, which spawn() passes on
 * as DISPLAY, and dpy_, which the queries use unchecked. A helper is looked up on PATH, spawned,
 * noted in helpers_ and then polled for through waitFor() until a sign on the display shows that
 * it has taken over. After killServer() dpy_ is null, so the queries can no longer be called.
 */
#include "x_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../child_exit.h"

extern char** environ;

namespace xtest {

namespace {

// Waits for a child with a time-out; kills it when it overstays. True when it exited with 0.
bool waitChild(pid_t pid, int timeoutMs) {
  int status = 0;
  if (waitChildExit(pid, timeoutMs, status)) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // SIGKILL cannot be caught or ignored, so the wait after it needs no time-out; it collects the
  // child so that no zombie stays behind.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

void endChild(pid_t pid) {
  // kill() reads 0 as our own process group and -1 as every process we may signal, so the pid of a
  // failed spawn must not get that far.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A helper a test stopped takes the signal once it runs again.
  kill(pid, SIGCONT);
  if (!waitChild(pid, 5000)) return;
}

// Xlib's default handler ends the process on a protocol error. With this one, a question about a
// window that is gone comes back as a failed call.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    // After the last entry end is all.size(), so start becomes size() + 1 and the loop stops. For
    // "/a:/b" start runs 0, 3, 6.
    start = end + 1;
  }
  return false;
}

XServer::~XServer() {
  // Helpers end in the reverse order of their start, while their server still runs. Our connection
  // closes before the server goes, and after killServer() both of the later steps find nothing to
  // do.
  for (auto it = helpers_.rbegin(); it != helpers_.rend(); ++it) endChild(*it);
  if (dpy_) XCloseDisplay(dpy_);
  endChild(server_);
}

pid_t XServer::spawn(const std::vector<std::string>& argv, bool asOwner) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // The DISPLAY of the test's own environment is dropped, so a child cannot open its windows on
    // the user's desktop. While name_ is still empty, as for Xvfb itself, the child gets none.
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  if (!name_.empty()) env.push_back("DISPLAY=" + name_);
  std::vector<std::string> command = asOwner ? asOwner_ : std::vector<std::string>{};
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args, envp;
  // The pointers are taken only now that command and env are complete: a vector that grows moves
  // its strings and would leave them dangling.
  for (const auto& a : command) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The close-on-exec flag covers this descriptor but not the copies that dup2 makes at 1 and 2,
  // so the child keeps just those. If the open fails, the child writes to our own output.
  int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) {
    posix_spawn_file_actions_adddup2(&actions, quiet, 1);
    posix_spawn_file_actions_adddup2(&actions, quiet, 2);
  }
  pid_t pid = -1;
  // The function returns its error instead of setting errno, and pid is not to be relied on after
  // a failure, so it is set back to -1 for the callers' checks.
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (quiet >= 0) close(quiet);
  return pid;
}

namespace {

// The folder of the servers' sockets, as a system makes it at start (root's, sticky, open to
// all): a server that is not root cannot make it, and without it a program in another network
// namespace (the whole-program tests' client) has no way to the server.
bool ensureSocketFolder(std::string* why) {
  constexpr const char* kFolder = "/tmp/.X11-unix";
  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path is refused even when it leads to
  // a proper folder.
  if (lstat(kFolder, &st) == 0) {
    // The sticky bit and all nine permission bits must be set: 0777 fails for want of the first,
    // 01755 for want of write access.
    if (S_ISDIR(st.st_mode) && (st.st_mode & 01777) == 01777) return true;
    *why = std::string(kFolder) + " is not a folder open to every user";
    return false;
  }
  // EEXIST is no failure, since another process may have made the folder after the lstat above.
  if (mkdir(kFolder, 01777) != 0 && errno != EEXIST) {
    *why = std::string("cannot make ") + kFolder + ": " + std::strerror(errno);
    return false;
  }
  // mkdir's mode passes through the umask.
  if (chmod(kFolder, 01777) != 0) {
    *why = std::string("cannot open ") + kFolder + " to every user: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The arguments that run a program as the desktop's user when we are root; none otherwise.
bool desktopUserCommand(std::vector<std::string>* command, std::string* why) {
  command->clear();
  // An empty command means that spawn() puts nothing in front of the program, which then runs as
  // the test's own user.
  if (geteuid() != 0) return true;
  if (!onPath("setpriv")) {
    *why = "setpriv is not installed (util-linux)";
    return false;
  }
  const passwd* user = getpwnam("nobody");
  if (!user) {
    *why = "there is no user nobody to run the X server";
    return false;
  }
  *command = {"setpriv", "--reuid=" + std::to_string(user->pw_uid), "--regid=" + std::to_string(user->pw_gid),
              "--clear-groups", "--"};
  // A server run as nobody cannot make the folder itself, so it is made here while we are still
  // root.
  return ensureSocketFolder(why);
}

}  // namespace

bool XServer::start(std::string* why, ServerOwner owner, const std::vector<std::string>& extra) {
  if (!onPath("Xvfb")) {
    *why = "Xvfb is not installed (scripts/setup installs it)";
    return false;
  }
  if (owner == ServerOwner::root) {
    if (geteuid() != 0) {
      *why = "a server of root's needs the test to run as root";
      return false;
    }
    // With no prefix, the helpers started later run as root too.
    asOwner_.clear();
  } else if (!desktopUserCommand(&asOwner_, why)) {
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "no pipe for Xvfb's display number";
    return false;
  }
  // Xvfb picks a free display number itself and writes it to the descriptor once it is ready.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  // The -noreset option keeps the server from resetting when its last client leaves, which would
  // otherwise lose what earlier clients had set up.
  std::vector<std::string> command{"Xvfb",   "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24",
                                    "-nolisten", "tcp",      "-noreset"};
  command.insert(command.end(), extra.begin(), extra.end());
  server_ = spawn(command, true);
  // Our copy of the write end has to go: read() reports end of file only once no writer is left,
  // and that is how an Xvfb that dies early is noticed before the 60 seconds are over.
  close(fds[1]);
  std::string number;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (server_ > 0 && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    // Short polls let the loop look at the deadline again even when nothing is ever written.
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = read(fds[0], &c, 1);
    // The line end marks the number as complete: "12" and a newline make the name ":12". End of
    // file or a read error also stops the loop.
    if (n <= 0 || c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb did not start";
    return false;
  }
  name_ = ":" + number;
  dpy_ = XOpenDisplay(name_.c_str());
  if (!dpy_) {
    *why = "cannot connect to Xvfb at " + name_;
    return false;
  }
  // The handler belongs to the whole process, not to this connection, so it also covers other
  // displays opened in the same test program.
  XSetErrorHandler(ignoreErrors);
  return true;
}

// The check runs before the first sleep, so a condition that already holds costs no wait. A
// time-out of 0 returns false without checking at all.
bool XServer::waitFor(bool (XServer::*ready)(), int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if ((this->*ready)()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool XServer::managerRunning() {
  return !longProperty(DefaultRootWindow(dpy_), "_NET_SUPPORTING_WM_CHECK").empty();
}

// This check has a side effect: each look that finds the probe not yet viewable also nudges the
// window manager, so under waitFor() the nudges repeat about every 50 ms.
bool XServer::probeManaged() {
  if (isViewable(probe_)) return true;
  nudgeWindowManager();
  return false;
}

void XServer::nudgeWindowManager() {
  // For format 32 Xlib reads an array of long, whatever the size of a long, so a 32-bit type would
  // not do here.
  long tick = 1;
  XChangeProperty(dpy_, DefaultRootWindow(dpy_), XInternAtom(dpy_, "_HARLUNE_TEST_NUDGE", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&tick), 1);
  XSync(dpy_, False);
}

// Writing the property raises a PropertyNotify event even when the value stays the same, and that
// event carries the server's time.
Time XServer::serverTime() {
  // The window is made once and kept. It is never mapped, and its event mask has to be in place
  // before the property changes, or the wait below would not end.
  if (!clock_) {
    XSetWindowAttributes a{};
    a.event_mask = PropertyChangeMask;
    clock_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask,
                           &a);
  }
  long tick = 1;
  XChangeProperty(dpy_, clock_, XA_CARDINAL, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&tick),
                  1);
  XEvent ev;
  // This blocks until the event arrives and takes only property events of clock_, leaving other
  // events in the queue.
  XWindowEvent(dpy_, clock_, PropertyChangeMask, &ev);
  return ev.xproperty.time;
}

bool XServer::pointerTaken() {
  // The time lies 600000 ms, ten minutes, ahead of the server's clock. Should the grab be granted
  // after all, it is given back at once.
  const int r = XGrabPointer(dpy_, DefaultRootWindow(dpy_), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                             serverTime() + 600000);
  if (r == GrabSuccess) XUngrabPointer(dpy_, CurrentTime);
  return r == AlreadyGrabbed;
}

bool XServer::compositorRunning() {
  return XGetSelectionOwner(dpy_, XInternAtom(dpy_, "_NET_WM_CM_S0", False)) != None;
}

bool XServer::startWindowManager(std::string* why) {
  if (!onPath("openbox")) {
    *why = "openbox is not installed (scripts/setup installs it)";
    return false;
  }
  pid_t pid = spawn({"openbox", "--sm-disable", "--startup", "true"}, true);
  // The pid is noted before the wait, so a window manager that starts but never takes over is
  // still ended by the destructor.
  if (pid > 0) helpers_.push_back(pid);
  windowManager_ = pid;
  if (pid <= 0 || !waitFor(&XServer::managerRunning, 60000)) {
    *why = "openbox did not take over the display";
    return false;
  }
  // It announces itself before it handles requests: a window of ours mapped through it shows
  // that it does.
  const bool managed = windowManagerCaughtUp(60000);
  if (!managed) *why = "openbox did not manage windows";
  return managed;
}

bool XServer::windowManagerCaughtUp(int timeoutMs) {
  // With no attributes set, override-redirect stays off, so mapping the probe is handed to the
  // window manager as a request and the probe shows only once that has been handled.
  XSetWindowAttributes a{};
  probe_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent,
                         0, &a);
  XMapWindow(dpy_, probe_);
  XSync(dpy_, False);
  const bool managed = waitFor(&XServer::probeManaged, timeoutMs);
  XDestroyWindow(dpy_, probe_);
  XSync(dpy_, False);
  // The probe is a member because the checks that waitFor() calls take no arguments; it means
  // something only during this call.
  probe_ = 0;
  return managed;
}

bool XServer::startCompositor(std::string* why) {
  if (!onPath("xcompmgr")) {
    *why = "xcompmgr is not installed (scripts/setup installs it)";
    return false;
  }
  pid_t pid = spawn({"xcompmgr"}, true);
  if (pid > 0) helpers_.push_back(pid);
  if (pid <= 0 || !waitFor(&XServer::compositorRunning, 60000)) {
    *why = "xcompmgr did not take over the display";
    return false;
  }
  return true;
}

bool XServer::trayRunning() {
  // The owner of this selection is the tray of screen 0; None means that there is none yet.
  return XGetSelectionOwner(dpy_, XInternAtom(dpy_, "_NET_SYSTEM_TRAY_S0", False)) != None;
}

bool XServer::startTray(std::string* why) {
  if (!onPath("trayer")) {
    *why = "trayer is not installed (scripts/setup installs it)";
    return false;
  }
  pid_t pid = spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                     "--height", "32", "--tint", "0x406080", "--transparent", "false"},
                    true);
  if (pid > 0) helpers_.push_back(pid);
  if (pid <= 0 || !waitFor(&XServer::trayRunning, 60000)) {
    *why = "trayer did not take the system tray";
    return false;
  }
  return true;
}

namespace {

// The code points of UTF-8 text; a malformed byte stands for itself.
std::vector<uint32_t> codePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The shift leaves the payload bits of the lead byte. For E4 B8 AD the length is 3 and the
    // mask 0x0F, so cp goes from 0x4 to 0x138 to 0x4E2D.
    uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    // The second condition keeps a sequence cut off at the end of the text from being read past
    // it.
    for (size_t k = 1; k < length && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

}  // namespace

// xdotool types a character the keyboard map lacks by binding it to a spare keycode for the
// moment of its press and unbinding it at once: a client that looks the key up a little later
// (a loaded machine) finds the binding gone and loses the character. So every character the
// text needs is bound for good before xdotool starts, and xdotool finds it in the map.
void XServer::mapCharacters(const std::string& text) {
  int minCode = 0, maxCode = 0, perCode = 0;
  XDisplayKeycodes(dpy_, &minCode, &maxCode);
  // The map holds perCode symbols for each keycode, so the row of a code starts at (code -
  // minCode) * perCode.
  KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
  if (!map) return;
  auto spare = [&](int code) {
    for (int k = 0; k < perCode; ++k) {
      if (map[(code - minCode) * perCode + k] != NoSymbol) return false;
    }
    return true;
  };
  // The search for spare keys runs down from the highest keycode and never turns back, so all
  // characters together take one pass over the map.
  int code = maxCode;
  for (uint32_t cp : codePoints(text)) {
    if (cp < 0x80) continue;
    // Latin-1 characters are their own keysyms; others carry the Unicode flag, so 0x4E2D becomes
    // 0x01004E2D.
    const KeySym sym = cp < 0x100 ? cp : (0x01000000 | cp);
    if (XKeysymToKeycode(dpy_, sym) != 0) continue;
    while (code >= minCode && !spare(code)) --code;
    // No spare key is left, so the remaining characters stay unbound.
    if (code < minCode) break;
    // The symbol goes in both the plain and the shifted place, so the state of Shift does not
    // change the character.
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(dpy_, code, 2, both, 1);
    map[(code - minCode) * perCode] = sym;
    --code;
  }
  XFree(map);
  // The server must have handled the new bindings before xdotool, on a connection of its own,
  // reads the map.
  XSync(dpy_, False);
}

bool XServer::xdotool(const std::vector<std::string>& args) {
  if (args.size() >= 2 && args.front() == "type") mapCharacters(args.back());
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // This runs as the test's own user, not as the server's owner.
  pid_t pid = spawn(argv);
  return pid > 0 && waitChild(pid, 60000);
}

void XServer::killServer() {
  // Our own connection would take the whole test down with it.
  if (dpy_) XCloseDisplay(dpy_);
  // The null pointer and the -1 below tell the destructor that these two are done with. The
  // helpers stay in its list.
  dpy_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    server_ = -1;
  }
}

namespace {

// Takes over the image and frees it. A null image, from an XGetImage that failed, becomes false.
bool toShot(XImage* image, Shot* out) {
  if (!image) return false;
  out->width = image->width;
  out->height = image->height;
  // The cast comes before the product, so the multiplication is done in size_t and not in int.
  out->pixels.resize(static_cast<size_t>(image->width) * image->height);
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      out->pixels[static_cast<size_t>(y) * image->width + x] = static_cast<uint32_t>(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  return true;
}

}  // namespace

bool XServer::grabWindow(Window w, Shot* out) {
  XWindowAttributes a;
  // The size is asked for first because XGetImage fails when the rectangle reaches outside the
  // window. It also fails for a window that is not viewable.
  if (!XGetWindowAttributes(dpy_, w, &a)) return false;
  return toShot(XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap),
                out);
}

bool XServer::grabRoot(int x, int y, int width, int height, Shot* out) {
  return toShot(XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, ZPixmap),
                out);
}

std::string XServer::textProperty(Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length counts 32-bit units, so at most 4096 * 4 = 16384 bytes are read and a longer text
  // is cut.
  if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 4096, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 8) text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

std::vector<long> XServer::longProperty(Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(dpy_, w, XInternAtom(dpy_, property, False), 0, 1 << 20, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Items of format 32 arrive as an array of long, so count is a number of longs, not of bytes.
    if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    XFree(data);
  }
  return values;
}

bool XServer::isViewable(Window w) {
  XWindowAttributes a;
  // IsViewable also needs every ancestor to be mapped, so a mapped window inside a hidden frame
  // does not count.
  return XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
}

bool savePng(const Shot& shot, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && !setjmp(png_jmpbuf(png));
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(shot.width) * 3);
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        uint32_t p = shot.at(x, y);
        // The casts keep the low byte of each shift: 0x406080 gives 0x40, then 0x60 out of 0x4060,
        // then 0x80.
        row[x * 3] = static_cast<unsigned char>(p >> 16);
        row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
        row[x * 3 + 2] = static_cast<unsigned char>(p);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

}  // namespace xtest
