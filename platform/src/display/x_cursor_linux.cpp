// Cursors: the system's stock cursors from the X cursor font; a hidden cursor for none.
#include <X11/cursorfont.h>

#include "x_display_linux.h"

namespace platform {
namespace display {

namespace {

// Stock cursor handles are the stock id above a fixed base (see the window area).
constexpr uintptr_t kStockCursorBase = 0x7FFF0000u;

unsigned fontShapeOf(HCURSOR cursor) {
  const auto value = reinterpret_cast<uintptr_t>(cursor);
  switch (value > kStockCursorBase ? value - kStockCursorBase : 0) {
    case 32513: return XC_xterm;                 // IDC_IBEAM
    case 32514: return XC_watch;                 // IDC_WAIT
    case 32515: return XC_crosshair;             // IDC_CROSS
    case 32516: return XC_sb_up_arrow;           // IDC_UPARROW
    case 32640:                                  // IDC_SIZE
    case 32646: return XC_fleur;                 // IDC_SIZEALL
    case 32642: return XC_bottom_right_corner;   // IDC_SIZENWSE
    case 32643: return XC_bottom_left_corner;    // IDC_SIZENESW
    case 32644: return XC_sb_h_double_arrow;     // IDC_SIZEWE
    case 32645: return XC_sb_v_double_arrow;     // IDC_SIZENS
    case 32648: return XC_X_cursor;              // IDC_NO
    case 32649: return XC_hand2;                 // IDC_HAND
    case 32650: return XC_watch;                 // IDC_APPSTARTING
    case 32651: return XC_question_arrow;        // IDC_HELP
    default: return XC_left_ptr;                 // IDC_ARROW and cursors of our own
  }
}

constexpr unsigned kHidden = ~0u;

}  // namespace

void XDisplay::setCursor(HCURSOR cursor) {
  const unsigned shape = cursor ? fontShapeOf(cursor) : kHidden;
  Cursor& made = cursorCache_[shape];
  if (!made) {
    if (shape == kHidden) {
      char none = 0;
      XColor black{};
      Pixmap blank = XCreateBitmapFromData(dpy_, root_, &none, 1, 1);
      made = XCreatePixmapCursor(dpy_, blank, blank, &black, &black, 0, 0);
      XFreePixmap(dpy_, blank);
    } else {
      made = XCreateFontCursor(dpy_, shape);
    }
  }
  // The cursor belongs to the window the pointer is in; a window entered later takes it then.
  currentCursor_ = made;
  if (pointerWindow_) XDefineCursor(dpy_, pointerWindow_, made);
}

}  // namespace display
}  // namespace platform
