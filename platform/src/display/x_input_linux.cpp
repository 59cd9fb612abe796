// X input as the window area's input: pointer events at the window's place on the virtual
// screen, keys as virtual keys carrying the input method's text, focus as activation.
#include <X11/keysym.h>

#include <platform/user_hooks.h>
#include <platform/utf_codec.h>

#include <string>
#include <vector>

#include "x_display_linux.h"
#include "x_keys_linux.h"

namespace platform {
namespace display {

namespace {

constexpr int kWheelDelta = 120;

// Where a point of the X window lies on the window area's screen.
POINT screenPoint(const XWin& w, int x, int y) { return POINT{w.facts.client.left + x, w.facts.client.top + y}; }

UINT buttonKey(unsigned int button) {
  switch (button) {
    case Button1: return VK_LBUTTON;
    case Button2: return VK_MBUTTON;
    case Button3: return VK_RBUTTON;
    default: return 0;
  }
}

std::wstring wideOf(const char* utf8, size_t length) {
  std::wstring text(platform_nls::Utf8ToWide(utf8, length, nullptr, 0).units, L'\0');
  platform_nls::Utf8ToWide(utf8, length, &text[0], text.size());
  return text;
}

// The text of a symbol, for a connection without an input method.
std::wstring textOfKeysym(KeySym sym) {
  if (sym >= 0x1000100 && sym <= 0x110FFFF) return std::wstring(1, static_cast<wchar_t>(sym - 0x1000000));
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return std::wstring(1, static_cast<wchar_t>(sym));
  return std::wstring();
}

}  // namespace

void XDisplay::pointerEvent(XWin& w, XEvent& ev) {
  switch (ev.type) {
    case MotionNotify: {
      POINT p = screenPoint(w, ev.xmotion.x, ev.xmotion.y);
      user::injectMouseMove(p.x, p.y);
      break;
    }
    case EnterNotify: {
      pointerWindow_ = w.xid;
      if (currentCursor_) XDefineCursor(dpy_, w.xid, currentCursor_);
      POINT p = screenPoint(w, ev.xcrossing.x, ev.xcrossing.y);
      user::injectMouseMove(p.x, p.y);
      break;
    }
    case LeaveNotify:
      // Leaving into a child of ours is no leave; with a button held the window keeps the pointer.
      if (ev.xcrossing.detail == NotifyInferior || ev.xcrossing.mode != NotifyNormal) break;
      if (ev.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) break;
      if (pointerWindow_ == w.xid) pointerWindow_ = 0;
      user::injectMouseLeave(w.hwnd);
      break;
    case ButtonPress:
    case ButtonRelease: {
      const bool down = ev.type == ButtonPress;
      POINT p = screenPoint(w, ev.xbutton.x, ev.xbutton.y);
      if (ev.xbutton.button == Button4 || ev.xbutton.button == Button5) {
        if (down) user::injectMouseWheel(ev.xbutton.button == Button4 ? kWheelDelta : -kWheelDelta, p.x, p.y);
        break;
      }
      UINT key = buttonKey(ev.xbutton.button);
      if (!key) break;
      // The press lands where the pointer is now, as the window area sees it.
      user::injectMouseMove(p.x, p.y);
      user::injectMouseButton(key, down, p.x, p.y);
      break;
    }
    default: break;
  }
}

void XDisplay::keyEvent(XWin& w, XKeyEvent& ev) {
  const bool down = ev.type == KeyPress;
  UINT vk = VirtualKeyOf(XLookupKeysym(&ev, 0));
  if (!down) {
    if (vk) user::injectKey(vk, false);
    return;
  }
  std::wstring text;
  KeySym sym = NoSymbol;
  if (XIC ic = contextOf(w)) {
    std::vector<char> buffer(64);
    Status status = 0;
    int n = Xutf8LookupString(ic, &ev, buffer.data(), static_cast<int>(buffer.size()), &sym, &status);
    if (status == XBufferOverflow) {
      buffer.resize(static_cast<size_t>(n) + 1);
      n = Xutf8LookupString(ic, &ev, buffer.data(), static_cast<int>(buffer.size()), &sym, &status);
    }
    if ((status == XLookupChars || status == XLookupBoth) && n > 0) text = wideOf(buffer.data(), static_cast<size_t>(n));
  } else {
    char latin[32];
    XLookupString(&ev, latin, sizeof latin, &sym, nullptr);
    text = textOfKeysym(sym);
  }
  // The delete key types nothing on this system's keyboards.
  if (vk == VK_DELETE) text.clear();
  // A key that only types (another script, a symbol the input method made) is a packet key.
  if (!vk && !text.empty()) vk = VK_PACKET;
  if (!vk) return;
  user::injectKeyWithText(vk, true, text);
  if (vk == VK_PACKET) user::injectKey(vk, false);
}

void XDisplay::focusEvent(XWin& w, const XFocusChangeEvent& ev) {
  if (ev.mode == NotifyGrab || ev.mode == NotifyUngrab) return;
  if (ev.detail == NotifyPointer || ev.detail == NotifyInferior || ev.detail == NotifyPointerRoot ||
      ev.detail == NotifyDetailNone) {
    return;
  }
  const bool in = ev.type == FocusIn;
  if (XIC ic = contextOf(w)) {
    if (in) XSetICFocus(ic);
    else XUnsetICFocus(ic);
  }
  user::injectActivation(w.hwnd, in);
}

void XDisplay::openInputMethod() {
  // The user's input method when one is configured, else the built-in one.
  if (XSetLocaleModifiers("")) im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  if (!im_ && XSetLocaleModifiers("@im=none")) im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  if (!im_) OutputDebugStringA("display: no input method; typed text follows the key symbols");
}

XIC XDisplay::contextOf(XWin& w) {
  if (!im_) return nullptr;
  auto it = contexts_.find(w.hwnd);
  if (it != contexts_.end()) return it->second;
  XIC ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w.xid, XNFocusWindow,
                     w.xid, nullptr);
  if (!ic) {
    OutputDebugStringA("display: the input method gives no context for a window");
    return nullptr;
  }
  long filter = 0;
  if (!XGetICValues(ic, XNFilterEvents, &filter, nullptr) && filter) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy_, w.xid, &a)) XSelectInput(dpy_, w.xid, a.your_event_mask | filter);
  }
  contexts_[w.hwnd] = ic;
  return ic;
}

}  // namespace display
}  // namespace platform
