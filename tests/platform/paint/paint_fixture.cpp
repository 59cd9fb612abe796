/*
 * Makes real windows for the paint tests and reads their backing stores back as pixels. A window
 * made by window() gets a class chosen by its background brush and a pointer to the fixture's
 * handler, which windowProc fetches for each message and asks before DefWindowProcW. Tests then
 * take the store with pixels() and locate a colour in it with boxOf(). TearDown() destroys what is
 * left and empties the message queue.
 */
#include "paint_fixture.h"

#include <map>
#include <string>

namespace paint_test {

namespace {

LRESULT CALLBACK windowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
    // The window keeps a pointer to the fixture's handler_, not a copy, so a handler set later
    // also serves windows that already exist. The fixture must outlive them.
    SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* handler = reinterpret_cast<PaintHandler*>(GetWindowLongPtrW(h, GWLP_USERDATA));
  LRESULT result = 0;
  if (handler && *handler && (*handler)(h, m, w, l, &result)) return result;
  return DefWindowProcW(h, m, w, l);
}

}  // namespace

const wchar_t* classWithBackground(HBRUSH brush) {
  // Classes stay registered for the whole run, so each brush value is registered once. Map nodes
  // do not move, so the returned name stays valid as more are added.
  static std::map<HBRUSH, std::wstring> names;
  auto found = names.find(brush);
  if (found != names.end()) return found->second.c_str();
  std::wstring name = L"HarlunePaintTest" + std::to_wstring(names.size());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hbrBackground = brush;
  wc.lpszClassName = name.c_str();
  EXPECT_NE(RegisterClassExW(&wc), 0);
  return names.emplace(brush, name).first->second.c_str();
}

RECT boxOf(const platform::WindowPixels& p, uint32_t pixel) {
  // The box starts inside out, so the first match sets all four sides. A lone match at (3, 4)
  // gives {3, 4, 4, 5}; with no match left stays at the width and the result is empty.
  RECT box{p.width, p.height, 0, 0};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (p.at(x, y) != pixel) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  return box.left < box.right ? box : RECT{};
}

void PaintTest::TearDown() {
  // Newest first, so a child made after its parent goes before it. Windows that a test or a
  // parent's end has already destroyed are skipped.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (IsWindow(*it)) DestroyWindow(*it);
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

HWND PaintTest::window(DWORD style, const RECT& r, HBRUSH background, HWND parent, DWORD exStyle) {
  HWND h = CreateWindowExW(exStyle, classWithBackground(background), L"paint", style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, &handler_);
  EXPECT_NE(h, nullptr);
  windows_.push_back(h);
  return h;
}

platform::WindowPixels PaintTest::pixels(HWND h) {
  platform::WindowPixels p;
  EXPECT_TRUE(platform::CopyWindowSurface(h, &p));
  return p;
}

}  // namespace paint_test
