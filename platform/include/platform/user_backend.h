// Internal to the platform layer: the seams through which a display backend and the drawing
// face join the user area. Without them the window system runs headless: windows have no
// pixels and BeginPaint/GetDC hand out no device context. Linking the paint area
// (platform_paint) installs its paint backend.
#ifndef HARLUNE_PLATFORM_USER_BACKEND_H
#define HARLUNE_PLATFORM_USER_BACKEND_H

#include <windows.h>

namespace platform {
namespace user {

// Told about changes a display must mirror. Called without the window system's lock held, on
// the thread that made the change; input comes back through the functions of user_hooks.h.
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual void windowCreated(HWND hwnd) = 0;
  virtual void windowDestroyed(HWND hwnd) = 0;
  // Top-level windows only: new screen rectangle and visibility.
  virtual void windowPlaced(HWND hwnd, const RECT& screenRect, bool visible) = 0;
  virtual void windowTextChanged(HWND hwnd) = 0;
  virtual void cursorChanged(HCURSOR cursor) = 0;
  // WM_SETICON changed the window's icons.
  virtual void windowIconChanged(HWND hwnd) { (void)hwnd; }
  // SetLayeredWindowAttributes changed the window's constant alpha or colour key.
  virtual void layeredAttributesChanged(HWND hwnd) { (void)hwnd; }
  // The top-level window asks to be moved (HTCAPTION) or sized (HTLEFT to HTBOTTOMRIGHT) by the
  // pointer, as a press on its caption or border does.
  virtual void moveSizeRequested(HWND hwnd, UINT hit) {
    (void)hwnd;
    (void)hit;
  }
  // The program activated a top-level window (null: it deactivated its active one).
  virtual void windowActivated(HWND hwnd) { (void)hwnd; }
  // Whether windows are shown to a person (connecting first where the backend connects on
  // demand). A message box that nobody can see must not answer for the user.
  virtual bool showsWindows() { return false; }
  // Whether a window manager draws the frame and title bar of a window with a caption; where
  // none does, a window that needs a title bar draws its own.
  virtual bool framesWindows() { return false; }
};
// Installs the backend (null: headless). The caller keeps it alive while installed.
void setDisplayBackend(DisplayBackend* backend);
// The backend installed, null when headless.
DisplayBackend* displayBackend();

// How a layered window's pixels meet the screen (UpdateLayeredWindow's last three arguments).
struct LayeredBlend {
  BLENDFUNCTION blend;
  COLORREF key;
  DWORD flags;  // ULW_ALPHA, ULW_COLORKEY, ULW_OPAQUE
};

// Supplies device contexts for painting windows and keeps the windows' pixels.
class PaintBackend {
 public:
  virtual ~PaintBackend() = default;
  // rcPaint is in client coordinates.
  virtual HDC beginPaint(HWND hwnd, const RECT& rcPaint) = 0;
  virtual void endPaint(HWND hwnd, HDC hdc) = 0;
  virtual HDC getDC(HWND hwnd) = 0;
  virtual int releaseDC(HWND hwnd, HDC hdc) = 0;
  // Fills the client rectangle with the class background; true when it erased.
  virtual bool eraseBackground(HWND hwnd, HDC hdc, HBRUSH brush) = 0;
  // A layered window's contents: the window-sized block of src whose corner is srcOrigin, of
  // which only the dirty part (window coordinates) changed when one is given. The window
  // already has its new size. False when src cannot be read.
  virtual bool updateLayered(HWND hwnd, HDC src, POINT srcOrigin, SIZE size, const RECT* dirty,
                             const LayeredBlend& blend) = 0;
  // The window is gone (its handle no longer resolves): its pixels can go.
  virtual void windowDestroyed(HWND hwnd) = 0;
};
void setPaintBackend(PaintBackend* backend);

}  // namespace user
}  // namespace platform

#endif
