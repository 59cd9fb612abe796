// Update regions and WM_PAINT. A window's update region is kept as its bounding rectangle,
// which is what GetUpdateRect and PAINTSTRUCT report; it exists only while the window is
// visible. Device contexts come from the drawing face through the paint seam.
#include <algorithm>

#include "user_state.h"

namespace platform {
namespace user {

namespace {

// Collects what must be redrawn in each window and hands it to the painter. InvalidateRect grows
// the update rectangle and ValidateRect shrinks it; after either, updatePaintList brings the
// owning thread's paintWindows into line, from which the message loop makes WM_PAINT. BeginPaint
// takes the rectangle, empties it and obtains a device context, and EndPaint gives that back. The
// update fields are guarded by state().lock, which is released before messages are sent or the
// paint backend is called.
bool isEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT clientBox(const Window* w) {
  return RECT{0, 0, w->clientRect.right - w->clientRect.left, w->clientRect.bottom - w->clientRect.top};
}

// Clips to the client area and widens the bounding rectangle: {0, 0, 10, 10} joined by {50, 50,
// 60, 60} becomes {0, 0, 60, 60}. The caller holds state().lock.
void addToUpdate(Window* w, const RECT& r, bool erase) {
  RECT c = clientBox(w);
  RECT x{std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right), std::min(r.bottom, c.bottom)};
  if (isEmpty(x)) return;
  // An empty rectangle must be replaced, not widened, or its zeros would pull the result to the
  // corner.
  if (isEmpty(w->update)) {
    w->update = x;
  } else {
    w->update.left = std::min(w->update.left, x.left);
    w->update.top = std::min(w->update.top, x.top);
    w->update.right = std::max(w->update.right, x.right);
    w->update.bottom = std::max(w->update.bottom, x.bottom);
  }
  // The erase request is only ever raised here, so a later call without bErase does not cancel an
  // earlier one.
  if (erase) w->updateErase = true;
  updatePaintList(w);
}

}  // namespace

// Runs after a change to the update rectangle and keeps each window in the list at most once. It
// takes the queue lock while the caller holds state().lock; code that needs both must keep that
// order.
void updatePaintList(Window* w) {
  if (!w->thread) return;
  bool needs = !isEmpty(w->update) && isVisibleLocked(w);
  ThreadQueue& q = *w->thread->queue;
  std::lock_guard<std::mutex> g(q.lock());
  auto it = std::find(q.paintWindows.begin(), q.paintWindows.end(), w->hwnd);
  if (needs && it == q.paintWindows.end()) {
    q.paintWindows.push_back(w->hwnd);
    q.wakeLocked();
  } else if (!needs && it != q.paintWindows.end()) {
    q.paintWindows.erase(it);
  }
}

void clearUpdateTree(Window* w) {
  w->update = RECT{};
  w->updateErase = false;
  updatePaintList(w);
  for (Window* c : w->children) clearUpdateTree(c);
}

void invalidateTree(Window* w, bool erase) {
  // A hidden window ends the descent, and its children are skipped with it.
  if (!isVisibleLocked(w)) return;
  addToUpdate(w, clientBox(w), erase);
  for (Window* c : w->children) invalidateTree(c, erase);
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
  State& st = state();
  std::lock_guard<std::mutex> g(st.lock);
  if (!hWnd) {
    // A null window means all top-level windows with their children, while a given handle marks
    // that one window alone.
    for (Window* top : st.desktop->children) invalidateTree(top, bErase != FALSE);
    return TRUE;
  }
  Window* w = windowOrError(hWnd);
  if (!w) return FALSE;
  // A hidden window records nothing, yet the call succeeds.
  if (!isVisibleLocked(w)) return TRUE;
  addToUpdate(w, lpRect ? *lpRect : clientBox(w), bErase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
  std::lock_guard<std::mutex> g(state().lock);
  Window* w = windowOrError(hWnd);
  if (!w) return FALSE;
  RECT& u = w->update;
  if (!lpRect) {
    u = RECT{};
  } else if (!isEmpty(u)) {
    const RECT& r = *lpRect;
    // The validated part must span the full width or height and reach an edge. From {0, 0, 100,
    // 100}, validating {0, 0, 100, 40} leaves top at 40, while {0, 0, 50, 50} changes nothing.
    bool coversX = r.left <= u.left && r.right >= u.right;
    bool coversY = r.top <= u.top && r.bottom >= u.bottom;
    // Only what leaves a rectangle behind can be taken away from a bounding rectangle.
    if (coversX && coversY) u = RECT{};
    else if (coversX && r.top <= u.top && r.bottom > u.top) u.top = r.bottom;
    else if (coversX && r.bottom >= u.bottom && r.top < u.bottom) u.bottom = r.top;
    else if (coversY && r.left <= u.left && r.right > u.left) u.left = r.right;
    else if (coversY && r.right >= u.right && r.left < u.right) u.right = r.left;
  }
  if (isEmpty(u)) {
    u = RECT{};
    w->updateErase = false;
  }
  updatePaintList(w);
  return TRUE;
}

BOOL GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
  RECT u{};
  bool erase = false;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    u = w->update;
    erase = bErase && w->updateErase && !isEmpty(u);
    // Cleared before the message goes out, so the background is asked for once, whatever the
    // window answers.
    if (erase) w->updateErase = false;
  }
  if (lpRect) *lpRect = isEmpty(u) ? RECT{} : u;
  if (erase) {
    HDC dc = GetDC(hWnd);
    sendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    if (dc) ReleaseDC(hWnd, dc);
  }
  return isEmpty(u) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
  bool needs;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    needs = !isEmpty(w->update) && isVisibleLocked(w);
  }
  // Sent straight to the procedure, ahead of anything waiting in the queue.
  if (needs) sendMessage(hWnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
  if (!lpPaint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT paint{};
  bool erase;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return nullptr;
    paint = isEmpty(w->update) ? RECT{} : w->update;
    erase = w->updateErase;
    // Emptied before any drawing, so an invalidation made during painting is kept and leads to
    // another WM_PAINT.
    w->update = RECT{};
    w->updateErase = false;
    updatePaintList(w);
  }
  PaintBackend* backend = state().paint.load();
  HDC dc = backend ? backend->beginPaint(hWnd, paint) : nullptr;
  // A non-zero answer means the background was erased; otherwise fErase leaves that to the
  // painter.
  bool erased = erase && sendMessage(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  *lpPaint = PAINTSTRUCT{};
  lpPaint->hdc = dc;
  lpPaint->fErase = erase && !erased;
  lpPaint->rcPaint = paint;
  return dc;
}

BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint) {
  PaintBackend* backend = state().paint.load();
  if (backend && lpPaint && lpPaint->hdc) backend->endPaint(hWnd, lpPaint->hdc);
  return TRUE;
}

HDC GetDC(HWND hWnd) {
  PaintBackend* backend = state().paint.load();
  if (!backend) return nullptr;
  if (hWnd && !IsWindow(hWnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return backend->getDC(hWnd);
}

int ReleaseDC(HWND hWnd, HDC hDC) {
  PaintBackend* backend = state().paint.load();
  // Returns 0 when there is no backend or no context to release.
  return backend && hDC ? backend->releaseDC(hWnd, hDC) : 0;
}
