// The window area's display: what it tells about top-level windows and their pixels is
// gathered here, on the thread that made the change, and handed to the X connection's thread.
// Linking the area installs it (see CMakeLists.txt); it connects when the first top-level
// window is placed and DISPLAY names a server, or when a test opens a server by name.
#include <windows.h>

#include <platform/clipboard_backend.h>
#include <platform/display.h>
#include <platform/notify_icons.h>
#include <platform/user_backend.h>
#include <platform/utf_codec.h>
#include <platform/window_surface.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <platform/never_destroyed.h>
#include "x_display_linux.h"

namespace platform {
namespace display {

namespace {

// How long reading the clipboard waits for the client that holds it.
constexpr DWORD kClipboardWaitMs = 1000;

bool isTopLevelWindow(HWND hwnd) { return IsWindow(hwnd) && !(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD); }

// The icon as _NET_WM_ICON wants it: width, height, then straight ARGB rows; empty when the
// icon's pixels cannot be read.
std::vector<unsigned long> netIconOf(HICON icon) {
  std::vector<unsigned long> out;
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return out;
  BITMAP bm{};
  HDC dc = CreateCompatibleDC(nullptr);
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0 && dc) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = bm.bmWidth;
    bi.bmiHeader.biHeight = -bm.bmHeight;  // rows top to bottom
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(static_cast<size_t>(bm.bmWidth) * bm.bmHeight);
    if (GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(bm.bmHeight), pixels.data(), &bi, DIB_RGB_COLORS) > 0) {
      bool anyAlpha = false;
      for (uint32_t p : pixels) anyAlpha = anyAlpha || (p >> 24) != 0;
      out.reserve(pixels.size() + 2);
      out.push_back(static_cast<unsigned long>(bm.bmWidth));
      out.push_back(static_cast<unsigned long>(bm.bmHeight));
      // An icon without alpha is opaque.
      for (uint32_t p : pixels) out.push_back(anyAlpha ? p : (p | 0xFF000000u));
    } else {
      OutputDebugStringA("display: cannot read the pixels of a window icon");
    }
  }
  if (dc) DeleteDC(dc);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return out;
}

std::string utf8Of(const std::wstring& text) {
  std::string out(platform_nls::WideToUtf8(text.data(), text.size(), nullptr, 0).units, '\0');
  platform_nls::WideToUtf8(text.data(), text.size(), &out[0], out.size());
  return out;
}

class X11Backend final : public user::DisplayBackend,
                         public SurfaceListener,
                         public shell::TrayBackend,
                         public user::ClipboardBackend {
 public:
  bool open(const char* name, const DisplayOptions& options) {
    std::lock_guard<std::mutex> g(lock_);
    autoTried_ = true;
    if (display_ && !display_->lost()) return false;
    display_.reset();
    std::shared_ptr<XDisplay> made(XDisplay::connect(name, options).release());
    if (!made) return false;
    display_ = made;
    // Icons added before the display came go to its tray now.
    for (const shell::NotifyIcon& icon : shell::notifyIcons()) showIcon(made, icon);
    return true;
  }

  void close() {
    std::shared_ptr<XDisplay> gone;
    {
      std::lock_guard<std::mutex> g(lock_);
      gone.swap(display_);
    }
  }

  std::shared_ptr<XDisplay> current() {
    std::lock_guard<std::mutex> g(lock_);
    return display_ && !display_->lost() ? display_ : nullptr;
  }

  void windowCreated(HWND) override {}

  void windowDestroyed(HWND hwnd) override {
    // Its notification icons go with it: nothing would answer their clicks.
    shell::removeNotifyIconsOf(hwnd);
    if (auto d = current()) d->post([hwnd](XDisplay& x) { x.destroyWindow(hwnd); });
  }

  void iconShown(const shell::NotifyIcon& icon) override {
    openFromEnvironment();
    if (auto d = current()) showIcon(d, icon);
  }

  void iconRemoved(HWND hwnd, UINT id) override {
    if (auto d = current()) d->post([hwnd, id](XDisplay& x) { x.removeTrayIcon(hwnd, id); });
  }

  bool showsWindows() override {
    openFromEnvironment();
    return current() != nullptr;
  }

  bool framesWindows() override {
    auto d = current();
    return d && d->windowManager();
  }

  void windowPlaced(HWND hwnd, const RECT& screenRect, bool visible) override {
    openFromEnvironment();
    auto d = current();
    if (!d) return;
    WindowFacts f;
    f.hwnd = hwnd;
    f.window = screenRect;
    f.visible = visible;
    f.style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    f.exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    f.owner = GetWindow(hwnd, GW_OWNER);
    RECT client{};
    POINT corner{0, 0};
    if (!GetClientRect(hwnd, &client) || !ClientToScreen(hwnd, &corner)) return;
    f.client = RECT{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom};
    d->post([f](XDisplay& x) { x.placeWindow(f); });
  }

  void windowTextChanged(HWND hwnd) override {
    if (auto d = current()) d->post([hwnd](XDisplay& x) { x.setTitle(hwnd); });
  }

  void cursorChanged(HCURSOR cursor) override {
    if (auto d = current()) d->post([cursor](XDisplay& x) { x.setCursor(cursor); });
  }

  void windowIconChanged(HWND hwnd) override {
    auto d = current();
    if (!d || !isTopLevelWindow(hwnd)) return;
    auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0));
    if (!icon) icon = reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0));
    std::vector<unsigned long> pixels = netIconOf(icon);
    d->post([hwnd, pixels](XDisplay& x) { x.setIcon(hwnd, pixels); });
  }

  void layeredAttributesChanged(HWND hwnd) override {
    if (auto d = current()) d->post([hwnd](XDisplay& x) { x.layeredAttributesChanged(hwnd); });
  }

  void moveSizeRequested(HWND hwnd, UINT hit) override {
    if (auto d = current()) d->post([hwnd, hit](XDisplay& x) { x.moveSize(hwnd, hit); });
  }

  void windowActivated(HWND hwnd) override {
    if (!hwnd) return;
    if (auto d = current()) d->post([hwnd](XDisplay& x) { x.activate(hwnd); });
  }

  void surfaceChanged(HWND root, const RECT& part) override {
    if (auto d = current()) d->post([root, part](XDisplay& x) { x.markDirty(root, part, false); });
  }

  // The clipboard's text is shared through the display while one is open.
  void publish(const std::string& utf8) override {
    if (auto d = current()) d->clipboardPublish(utf8);
  }

  bool fetch(std::string* utf8) override {
    auto d = current();
    return d && d->clipboardFetch(utf8, kClipboardWaitMs);
  }

  void layeredChanged(HWND hwnd, const RECT& part) override {
    if (auto d = current()) d->post([hwnd, part](XDisplay& x) { x.markDirty(hwnd, part, true); });
  }

 private:
  // The program's display is the one DISPLAY names, reached when it first shows a window.
  void openFromEnvironment() {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (autoTried_) return;
      autoTried_ = true;
    }
    const char* name = std::getenv("DISPLAY");
    if (name && *name) open(name, DisplayOptions());
  }

  // The icon's pixels are read here, on the thread that owns its handle.
  static void showIcon(const std::shared_ptr<XDisplay>& d, const shell::NotifyIcon& icon) {
    std::vector<unsigned long> pixels = netIconOf(icon.icon);
    std::string tip = utf8Of(icon.tip);
    HWND hwnd = icon.hwnd;
    UINT id = icon.id;
    d->post([hwnd, id, pixels, tip](XDisplay& x) { x.showTrayIcon(hwnd, id, pixels, tip); });
  }

  std::mutex lock_;
  std::shared_ptr<XDisplay> display_;
  bool autoTried_ = false;
};

// Never destroyed: windows may still be placed while the program's statics go away.
X11Backend* installed() {
  static X11Backend* backend = [] {
    static platform::NeverDestroyed<X11Backend> storage;
    X11Backend* made = &storage.get();
    user::setDisplayBackend(made);
    SetSurfaceListener(made);
    shell::setTrayBackend(made);
    user::setClipboardBackend(made);
    return made;
  }();
  return backend;
}

}  // namespace

bool OpenDisplay(const char* name, const DisplayOptions& options) { return installed()->open(name, options); }

void CloseDisplay() { installed()->close(); }

bool DisplayIsOpen() { return installed()->current() != nullptr; }

bool FlushDisplay(DWORD timeoutMs) {
  auto d = installed()->current();
  return d && d->flush(timeoutMs);
}

unsigned long XWindowOf(HWND hwnd) {
  auto d = installed()->current();
  return d ? d->xidOf(hwnd) : 0;
}

unsigned long XWindowOfNotifyIcon(HWND hwnd, UINT id) {
  auto d = installed()->current();
  return d ? d->trayXidOf(hwnd, id) : 0;
}

bool DisplayComposited() {
  auto d = installed()->current();
  return d && d->composited();
}

}  // namespace display
}  // namespace platform

// The symbol the link is forced to keep; initialising it installs the backend.
extern "C" {
extern const bool harlune_display_backend;
const bool harlune_display_backend = platform::display::installed() != nullptr;
}
