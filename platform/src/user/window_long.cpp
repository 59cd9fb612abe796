// Window words (styles, procedure, ids, user data, extra bytes) and window text.
#include <algorithm>
#include <cstring>

#include "user_state.h"

using namespace platform::user;

namespace {

// The whole field must fit: with 8 extra bytes, a 4-byte field at index 4 passes and an 8-byte one
// does not. Unrecognised negative indexes fail here too, before the cast could turn them into huge
// offsets.
bool extraRange(const Window* w, int index, size_t size) {
  return index >= 0 && static_cast<size_t>(index) + size <= w->extra.size();
}

// Negative indexes select fixed fields, whatever the size; only the extra bytes depend on it. Zero
// is both a failure result and a possible value.
LONG_PTR readLong(HWND hWnd, int nIndex, size_t size) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return 0;
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      // A child reports its parent, any other window its owner.
      return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) && w->parent ? w->parent->hwnd : w->owner);
    case GWLP_ID: return w->id;
    // The cast sign-extends, so with a 64-bit LONG_PTR a style of 0x80000000 is returned as
    // 0xFFFFFFFF80000000.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default:
      break;
  }
  if (!extraRange(w, nIndex, size)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (size == sizeof(LONG)) {
    LONG v;
    // Copied bytewise because the index is a byte offset and need not be aligned.
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
  return v;
}

// Style changes are announced before and after, as Windows does; the window may adjust the new
// value while it is being announced.
LONG_PTR setStyle(HWND hWnd, int nIndex, DWORD value) {
  // One structure serves both messages, and its address is what lets a WM_STYLECHANGING handler
  // edit styleNew. The lock is dropped around each send.
  STYLESTRUCT ss{};
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return 0;
    ss.styleOld = nIndex == GWL_STYLE ? w->style : w->exStyle;
  }
  ss.styleNew = value;
  sendMessage(hWnd, WM_STYLECHANGING, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
  {
    std::lock_guard<std::mutex> g(state().lock);
    // Looked up again, as the handler may have destroyed the window.
    Window* w = windowOrError(hWnd);
    if (!w) return 0;
    if (nIndex == GWL_STYLE) {
      bool wasVisible = isVisibleLocked(w);
      w->style = ss.styleNew;
      // A window that has just become invisible must not keep pending paint areas, nor may the
      // windows below it.
      if (wasVisible && !isVisibleLocked(w)) clearUpdateTree(w);
    } else {
      w->exStyle = ss.styleNew;
    }
  }
  sendMessage(hWnd, WM_STYLECHANGED, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(&ss));
  return static_cast<LONG>(ss.styleOld);
}

LONG_PTR writeLong(HWND hWnd, int nIndex, LONG_PTR value, size_t size) {
  // Styles branch off before the lock is taken, since setStyle takes the same non-recursive mutex
  // and sends messages.
  if (nIndex == GWL_STYLE || nIndex == GWL_EXSTYLE) return setStyle(hWnd, nIndex, static_cast<DWORD>(value));
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return 0;
  LONG_PTR old = 0;
  switch (nIndex) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Replaces the procedure of this window only, as each window got its own copy from the
      // class. The old one is returned so that the new one can call it.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT: {
      if (w->style & WS_CHILD) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      old = reinterpret_cast<LONG_PTR>(w->owner);
      Window* o = windowOf(reinterpret_cast<HWND>(value));
      Window* root = o ? rootOf(o) : nullptr;
      // The owner is stored as the top-level root of the given window. An unknown or null handle,
      // the desktop, or a root that is the window itself clears the owner, so no window owns
      // itself.
      w->owner = root && root != w && root != state().desktop ? root->hwnd : nullptr;
      return old;
    }
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    default:
      break;
  }
  if (!extraRange(w, nIndex, size)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (size == sizeof(LONG)) {
    LONG o32;
    auto v32 = static_cast<LONG>(value);
    // The old value is read before the new one overwrites the same bytes.
    std::memcpy(&o32, w->extra.data() + nIndex, sizeof o32);
    std::memcpy(w->extra.data() + nIndex, &v32, sizeof v32);
    return o32;
  }
  std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
  std::memcpy(w->extra.data() + nIndex, &value, sizeof value);
  return old;
}

}  // namespace

LONG_PTR GetWindowLongPtrW(HWND hWnd, int nIndex) { return readLong(hWnd, nIndex, sizeof(LONG_PTR)); }

LONG_PTR SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  // The previous value may itself be zero, so the last error is cleared first; a caller that gets
  // 0 can then tell success from failure.
  SetLastError(ERROR_SUCCESS);
  return writeLong(hWnd, nIndex, dwNewLong, sizeof(LONG_PTR));
}

// Pointer-sized fields are cut to their low 32 bits here, so 0x100000010 reads as 0x10.
LONG GetWindowLongW(HWND hWnd, int nIndex) { return static_cast<LONG>(readLong(hWnd, nIndex, sizeof(LONG))); }

LONG SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  SetLastError(ERROR_SUCCESS);
  return static_cast<LONG>(writeLong(hWnd, nIndex, dwNewLong, sizeof(LONG)));
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through the window procedure, which may store, change or refuse it; the result
  // is its answer.
  return sendMessage(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
  if (!lpString || nMaxCount <= 0) return 0;
  // Terminated before the handle is checked, so a failed call still leaves an empty string.
  lpString[0] = 0;
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(sendMessage(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

// The stored text, read without a message: what the system itself shows in captions.
int InternalGetWindowText(HWND hWnd, LPWSTR pString, int cchMaxCount) {
  if (!pString || cchMaxCount <= 0) return 0;
  pString[0] = 0;
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return 0;
  // One place is kept for the terminator: a buffer of 5 takes 4 characters of a longer text and
  // returns 4, and a buffer of 1 gives an empty string.
  size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(cchMaxCount) - 1);
  std::copy_n(w->text.data(), n, pString);
  pString[n] = 0;
  return static_cast<int>(n);
}

// Asks the window procedure, so a window that answers WM_GETTEXTLENGTH itself may report a length
// other than that of the stored text.
int GetWindowTextLengthW(HWND hWnd) {
  if (!IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(sendMessage(hWnd, WM_GETTEXTLENGTH, 0, 0));
}
