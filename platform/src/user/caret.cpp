// The system caret as a record only: nothing draws it (windows that show a caret draw their
// own); it exists so that the calls succeed and fail as they do with a display.
#include "user_state.h"

namespace {

// Keeps one caret record for the whole program and lets only the thread that created the caret
// change it. CreateCaret checks the window under the state lock, releases that lock and then fills
// gCaret under gCaretLock, so the two locks are not held together. Later calls compare the stored
// thread with the caller through ownedByCaller and fail with ERROR_ACCESS_DENIED on a mismatch,
// except GetCaretPos, which succeeds and reports 0,0.
struct CaretRecord {
  HWND owner = nullptr;
  DWORD thread = 0;
  SIZE size{};
  POINT pos{};
  int hideCount = 1;  // a new caret starts hidden
};

std::mutex gCaretLock;
CaretRecord gCaret;

constexpr UINT kBlinkTimeMs = 530;

bool ownedByCaller(const CaretRecord& c) { return c.owner && c.thread == GetCurrentThreadId(); }

}  // namespace

using namespace platform::user;

BOOL CreateCaret(HWND hWnd, HBITMAP, int nWidth, int nHeight) {
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOrError(hWnd);
    if (!w) return FALSE;
    if (w->thread != currentThread()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> g(gCaretLock);
  // Replaces whatever caret was recorded, even one of another thread, whose later calls then fail
  // the ownedByCaller test.
  gCaret = CaretRecord{hWnd, GetCurrentThreadId(), SIZE{nWidth, nHeight}, POINT{0, 0}, 1};
  return TRUE;
}

BOOL DestroyCaret(void) {
  std::lock_guard<std::mutex> g(gCaretLock);
  if (!ownedByCaller(gCaret)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  gCaret = CaretRecord{};
  return TRUE;
}

BOOL ShowCaret(HWND hWnd) {
  std::lock_guard<std::mutex> g(gCaretLock);
  if (!ownedByCaller(gCaret) || (hWnd && hWnd != gCaret.owner)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The count stops at zero, so extra ShowCaret calls are not saved up. A new caret at 1 needs one
  // show; after two HideCaret calls it stands at 3 and needs three.
  if (gCaret.hideCount > 0) --gCaret.hideCount;
  return TRUE;
}

BOOL HideCaret(HWND hWnd) {
  std::lock_guard<std::mutex> g(gCaretLock);
  if (!ownedByCaller(gCaret) || (hWnd && hWnd != gCaret.owner)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  ++gCaret.hideCount;
  return TRUE;
}

BOOL SetCaretPos(int X, int Y) {
  std::lock_guard<std::mutex> g(gCaretLock);
  if (!ownedByCaller(gCaret)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  gCaret.pos = POINT{X, Y};
  return TRUE;
}

BOOL GetCaretPos(LPPOINT lpPoint) {
  if (!lpPoint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(gCaretLock);
  *lpPoint = ownedByCaller(gCaret) ? gCaret.pos : POINT{0, 0};
  return TRUE;
}

UINT GetCaretBlinkTime(void) { return kBlinkTimeMs; }
