// A window class for the tests: every message is recorded, and a test may answer messages
// itself through a handler handed over as the creation parameter.
#ifndef HARLUNE_TESTS_PLATFORM_USER_TEST_WINDOW_H
#define HARLUNE_TESTS_PLATFORM_USER_TEST_WINDOW_H

#include <windows.h>

#include <platform/user_hooks.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

// Returns true when it answered the message (with result).
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT& result)>;

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class MessageLog {
 public:
  static MessageLog& instance() {
    static MessageLog log;
    return log;
  }
  void add(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::lock_guard<std::mutex> g(lock_);
    entries_.push_back(Logged{h, m, w, l});
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
  }
  // The messages among `wanted` in the order they arrived (for hwnd, or any window when null).
  std::vector<UINT> sequence(std::initializer_list<UINT> wanted, HWND hwnd = nullptr) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<UINT> out;
    for (const Logged& e : entries_) {
      if (hwnd && e.hwnd != hwnd) continue;
      if (std::find(wanted.begin(), wanted.end(), e.message) != wanted.end()) out.push_back(e.message);
    }
    return out;
  }
  std::vector<Logged> entries() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_;
  }

 private:
  std::mutex lock_;
  std::vector<Logged> entries_;
};

// The handler lives in the first extra word of the window, so tests keep GWLP_USERDATA.
constexpr int kHandlerSlot = 0;

inline LRESULT CALLBACK testWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  MessageLog::instance().add(h, m, w, l);
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(h, kHandlerSlot, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<Handler*>(GetWindowLongPtrW(h, kHandlerSlot));
  LRESULT result = 0;
  if (handler && *handler && (*handler)(h, m, w, l, result)) return result;
  return DefWindowProcW(h, m, w, l);
}

inline const wchar_t* testClass() {
  static ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = testWindowProc;
    wc.cbWndExtra = 16;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = L"HarluneTestWindow";
    return RegisterClassExW(&wc);
  }();
  EXPECT_NE(0, atom);
  return L"HarluneTestWindow";
}

inline HWND makeWindow(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, Handler* handler = nullptr,
                       DWORD exStyle = 0, int id = 0) {
  return CreateWindowExW(exStyle, testClass(), L"test", style, x, y, cx, cy, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, handler);
}

// Handles every message waiting now, without blocking.
inline int pumpPending() {
  MSG msg;
  int n = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

// Leaves the window system as the next test expects it.
class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::user::useVirtualClock(1000);
    platform::user::resetInputState();
    MessageLog::instance().clear();
  }
  void TearDown() override {
    // The handlers were locals of the test body: the windows must not reach them any more.
    for (HWND h : windows_) {
      if (!IsWindow(h)) continue;
      SetWindowLongPtrW(h, kHandlerSlot, 0);
      EnumChildWindows(
          h, [](HWND c, LPARAM) { return SetWindowLongPtrW(c, kHandlerSlot, 0), TRUE; }, 0);
      DestroyWindow(h);
    }
    pumpPending();
    platform::user::useRealClock();
  }
  HWND track(HWND h) {
    windows_.push_back(h);
    return h;
  }
  std::vector<HWND> windows_;
};

#endif
