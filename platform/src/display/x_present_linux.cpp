// Presenting: the changed part of a window's pixels goes to its X window, through an image in
// a memory file shared with the server where it takes one (x_shared_memory_linux.cpp), else
// uploaded in the request stream.
// Layered windows are blended here as far as the server cannot: the constant alpha and the
// colour key always. Per-pixel alpha needs a compositor; where none runs, the window is cut to
// the pixels it draws (the X shape extension), so what lies outside its rounded corners shows
// the desktop instead of black, and partly transparent pixels are shown over black.
#include <X11/extensions/shape.h>
#include <sys/stat.h>
#include <time.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

#include <cstdio>
#include <cstdlib>

#include <platform/program_file.h>
#include <platform/window_surface.h>

#include <algorithm>
#include <vector>

#include "x_display_linux.h"
#include "x_shared_memory_linux.h"

namespace platform {
namespace display {

namespace {

// How a window's pixels become what the server shows.
struct Blend {
  bool layered = false;
  bool perPixel = false;  // keep the pixels' own alpha
  BYTE constant = 255;
  bool keyed = false;
  uint32_t key = 0;  // 0x00RRGGBB
};

uint32_t keyOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

uint32_t scale(uint32_t p, uint32_t a) {
  auto ch = [&](int shift) { return ((((p >> shift) & 0xFF) * a + 127) / 255) << shift; };
  return ch(0) | ch(8) | ch(16) | ch(24);
}

// Premultiplied pixels in, premultiplied pixels out; a server without alpha shows their
// colour as if over black.
void convertRow(const uint32_t* from, uint32_t* to, int count, const Blend& b) {
  if (!b.layered) {
    std::copy_n(from, count, to);
    return;
  }
  for (int i = 0; i < count; ++i) {
    uint32_t p = from[i];
    if (b.keyed && (p & 0xFFFFFF) == b.key) {
      to[i] = 0;
      continue;
    }
    if (!b.perPixel) p |= 0xFF000000u;
    to[i] = b.constant == 255 ? p : scale(p, b.constant);
  }
}

Blend blendOfLayered(const user::LayeredBlend& lb) {
  Blend b;
  b.layered = true;
  if (lb.flags & ULW_ALPHA) {
    b.constant = lb.blend.SourceConstantAlpha;
    b.perPixel = (lb.blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  }
  b.keyed = (lb.flags & ULW_COLORKEY) != 0;
  b.key = keyOf(lb.key);
  return b;
}

Blend blendOfAttributes(HWND hwnd) {
  Blend b;
  COLORREF key = 0;
  BYTE alpha = 255;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(hwnd, &key, &alpha, &flags)) return b;
  b.layered = true;
  if (flags & LWA_ALPHA) b.constant = alpha;
  b.keyed = (flags & LWA_COLORKEY) != 0;
  b.key = keyOf(key);
  return b;
}

RECT clip(const RECT& r, int width, int height) {
  return RECT{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
              std::min<LONG>(r.bottom, height)};
}

bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

void XDisplay::markDirty(HWND hwnd, const RECT& part, bool layered) {
  XWin* w = winOf(hwnd);
  if (!w || isEmpty(part)) return;
  if (layered && !w->hasLayered) {
    w->hasLayered = true;
    updateMapping(*w);
  }
  if (isEmpty(w->dirty)) {
    w->dirty = part;
  } else {
    w->dirty = RECT{std::min(w->dirty.left, part.left), std::min(w->dirty.top, part.top),
                    std::max(w->dirty.right, part.right), std::max(w->dirty.bottom, part.bottom)};
  }
}

void XDisplay::presentAll() {
  for (auto& entry : windows_) {
    XWin& w = entry.second;
    if (isEmpty(w.dirty) || !w.viewable || w.inFlight) continue;
    if (!present(w)) w.dirty = RECT{};
  }
}

// Copies the part (window coordinates, already clipped) from the window's source into rows.
void XDisplay::fillImage(XWin& w, const RECT& part, uint32_t* rows, int stride, bool* ok) {
  auto copy = [&](const SurfaceView& view, const Blend& blend) {
    const RECT r = clip(part, view.width, view.height);
    for (LONG y = r.top; y < r.bottom; ++y) {
      convertRow(view.pixels + static_cast<size_t>(y) * view.width + r.left,
                 rows + static_cast<size_t>(y - part.top) * stride + (r.left - part.left), r.right - r.left, blend);
    }
    *ok = true;
  };
  *ok = false;
  if (w.hasLayered) {
    ReadLayeredSurface(w.hwnd, [&](const SurfaceView& v, const user::LayeredBlend& lb) {
      const Blend blend = blendOfLayered(lb);
      copy(v, blend);
      if (!w.argb) shapeToAlpha(w, blend.perPixel ? &v : nullptr, part);
    });
    return;
  }
  const Blend blend = (w.facts.exStyle & WS_EX_LAYERED) ? blendOfAttributes(w.hwnd) : Blend{};
  ReadWindowSurface(w.hwnd, [&](const SurfaceView& v) { copy(v, blend); });
}

std::vector<XRectangle> XDisplay::visibleRuns(const uint32_t* pixels, int width, int top, int bottom) {
  std::vector<XRectangle> runs;
  for (int y = top; y < bottom; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * width;
    int x = 0;
    while (x < width) {
      while (x < width && (row[x] >> 24) == 0) ++x;
      const int start = x;
      while (x < width && (row[x] >> 24) != 0) ++x;
      if (x > start) {
        runs.push_back(XRectangle{static_cast<short>(std::min(start, 32767)), static_cast<short>(std::min(y, 32767)),
                                  static_cast<unsigned short>(std::min(x - start, 65535)), 1});
      }
    }
  }
  return runs;
}

// Sets the window's shape to the visible pixels of `view`, or back to the whole window when
// `view` is null; only what changed goes to the server. Only the rows of `changed` are looked
// at again when the shape was taken from pixels of the same size: the others keep their runs.
void XDisplay::shapeToAlpha(XWin& w, const SurfaceView* view, const RECT& changed) {
  if (!shapeAvailable_) return;
  if (!view) {
    if (!w.shaped) return;
    XShapeCombineMask(dpy_, w.xid, ShapeBounding, 0, 0, None, ShapeSet);
    w.shaped = false;
    w.shape.clear();
    return;
  }
  const bool partly = w.shaped && w.shapeOf.cx == view->width && w.shapeOf.cy == view->height;
  const int top = partly ? std::clamp<int>(changed.top, 0, view->height) : 0;
  const int bottom = partly ? std::clamp<int>(changed.bottom, top, view->height) : view->height;
  auto rowStart = [&](int y) {
    return std::lower_bound(w.shape.begin(), w.shape.end(), y,
                            [](const XRectangle& r, int row) { return r.y < row; });
  };
  const auto from = partly ? rowStart(top) : w.shape.begin();
  const auto to = partly ? rowStart(bottom) : w.shape.end();
  std::vector<XRectangle> rows = visibleRuns(view->pixels, view->width, top, bottom);
  auto same = [](const XRectangle& a, const XRectangle& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  if (w.shaped && rows.size() == static_cast<size_t>(to - from) && std::equal(rows.begin(), rows.end(), from, same)) {
    return;
  }
  std::vector<XRectangle> runs(w.shape.begin(), from);
  runs.insert(runs.end(), rows.begin(), rows.end());
  runs.insert(runs.end(), to, w.shape.end());
  XShapeCombineRectangles(dpy_, w.xid, ShapeBounding, 0, 0, runs.data(), static_cast<int>(runs.size()), ShapeSet,
                          YXBanded);
  w.shape = std::move(runs);
  w.shapeOf = SIZE{view->width, view->height};
  w.shaped = true;
}

namespace {

// For start-up measurements: with HARLUNE_TRACE_PRESENTS naming a file, the wall-clock time
// (nanoseconds since 1970) and client size of each window's first picture are written to it.
// The file must be a new one, made here, never a link; as root it must also lie in the program's
// own folder (one only root can change): the variable may come from the user who started the
// program, and a new file of root's in a folder such as /etc/sudoers.d would break the system.
// Opened once, at the first picture; -1 when not asked for or refused.
int openPresentTrace(const std::string& path, std::string* why) {
  constexpr int kNewFile = O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  if (geteuid() != 0) {
    const int fd = open(path.c_str(), kNewFile, 0600);
    if (fd < 0) *why = strerror(errno);
    return fd;
  }
  // Named by the folder's own path as the kernel gives it: nothing at a path of the user's choosing
  // is looked at.
  const size_t slash = path.find_last_of('/');
  const platform::ProgramFolder& program = platform::programFolder();
  struct stat own {};
  if (slash == std::string::npos || program.fd < 0 || path.compare(0, slash, program.path) != 0 ||
      program.path.size() != slash || fstat(program.fd, &own) != 0 || !platform::ownerFault(own, "its folder").empty()) {
    *why = "as root it is written only in the program's own folder";
    return -1;
  }
  const int fd = openat(program.fd, path.c_str() + slash + 1, kNewFile, 0600);
  if (fd < 0) *why = strerror(errno);
  return fd;
}

int presentTrace() {
  static const int fd = [] {
    const char* path = std::getenv("HARLUNE_TRACE_PRESENTS");
    if (path == nullptr || *path == '\0') return -1;
    std::string why;
    const int opened = openPresentTrace(path, &why);
    if (opened < 0) {
      OutputDebugStringA(("display: the presents' trace " + std::string(path) + " is not written: " + why +
                          " (it must be a new file)")
                             .c_str());
    }
    return opened;
  }();
  return fd;
}

void traceFirstPresent(int width, int height) {
  const int fd = presentTrace();
  if (fd < 0) return;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%lld %d %d\n",
                                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, width, height);
  // One write per line, appended whole.
  if (write(fd, line, static_cast<size_t>(length)) != length) OutputDebugStringA("display: a present was not traced");
}

}  // namespace

bool XDisplay::present(XWin& w) {
  const int width = w.known.right - w.known.left, height = w.known.bottom - w.known.top;
  const RECT part = clip(w.dirty, width, height);
  if (isEmpty(part)) return false;
  const int pw = part.right - part.left, ph = part.bottom - part.top;
  bool ok = false;
  if (shmAvailable_ && ensureImage(w, width, height)) {
    auto* base = reinterpret_cast<uint32_t*>(w.image->data);
    const int stride = w.image->bytes_per_line / 4;
    fillImage(w, part, base + static_cast<size_t>(part.top) * stride + part.left, stride, &ok);
    if (!ok) return false;
    XShmPutImage(dpy_, w.xid, gcFor(w), w.image, part.left, part.top, part.left, part.top, pw, ph,
                 True);
    w.inFlight = true;
  } else {
    std::vector<uint32_t> rows(static_cast<size_t>(pw) * ph, 0);
    fillImage(w, part, rows.data(), pw, &ok);
    if (!ok) return false;
    Visual* visual = w.argb ? argbVisual_ : DefaultVisual(dpy_, screen_);
    const int depth = w.argb ? 32 : DefaultDepth(dpy_, screen_);
    XImage* image = XCreateImage(dpy_, visual, depth, ZPixmap, 0, reinterpret_cast<char*>(rows.data()), pw, ph, 32,
                                 pw * 4);
    if (!image) {
      OutputDebugStringA("display: cannot describe an image to present");
      return false;
    }
    XPutImage(dpy_, w.xid, gcFor(w), image, 0, 0, part.left, part.top, pw, ph);
    image->data = nullptr;  // the rows are ours
    XDestroyImage(image);
  }
  w.dirty = RECT{};
  if (!w.presentedOnce) {
    w.presentedOnce = true;
    XFlush(dpy_);
    traceFirstPresent(width, height);
  }
  return true;
}

// A graphics context must have the depth of the window it draws on.
GC XDisplay::gcFor(XWin& w) {
  if (!w.argb) return DefaultGC(dpy_, screen_);
  if (!argbGc_) argbGc_ = XCreateGC(dpy_, w.xid, 0, nullptr);
  return argbGc_;
}

bool XDisplay::ensureImage(XWin& w, int width, int height) {
  if (w.image && w.image->width == width && w.image->height == height) return true;
  dropImage(w);
  Visual* visual = w.argb ? argbVisual_ : DefaultVisual(dpy_, screen_);
  const int depth = w.argb ? 32 : DefaultDepth(dpy_, screen_);
  XImage* image = XShmCreateImage(dpy_, visual, depth, ZPixmap, nullptr, &w.shm, width, height);
  if (!image) {
    OutputDebugStringA("display: cannot describe a shared image; presenting this frame without it");
    return false;
  }
  if (image->bits_per_pixel != 32) {
    XDestroyImage(image);
    presentPlainFromNowOn("the server's pixels are not 32-bit");
    return false;
  }
  const size_t bytes = static_cast<size_t>(image->bytes_per_line) * height;
  std::string why;
  if (!attachMemoryFile(dpy_, bytes, &w.shm, &why)) {
    XDestroyImage(image);
    presentPlainFromNowOn(why.c_str());
    return false;
  }
  image->data = w.shm.shmaddr;
  w.image = image;
  w.imageBytes = bytes;
  return true;
}

// Once sharing fails (or the server offers none) it is not tried again on this connection: one
// line says so, and every present from then on (this one too) goes as plain image requests.
void XDisplay::presentPlainFromNowOn(const char* why) {
  shmAvailable_ = false;
  OutputDebugStringA(("display: " + std::string(why) + "; presenting with plain image requests").c_str());
}

void XDisplay::dropImage(XWin& w) {
  if (!w.image) return;
  // The server may still be reading the old image.
  if (w.inFlight) XSync(dpy_, False);
  w.inFlight = false;
  detachMemoryFile(dpy_, &w.shm, w.imageBytes);
  w.image->data = nullptr;
  XDestroyImage(w.image);
  w.image = nullptr;
  w.imageBytes = 0;
}

}  // namespace display
}  // namespace platform
