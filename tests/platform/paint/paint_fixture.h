// Windows that paint through a handler of the test, with the paint area's backing stores
// underneath (linking the area installs it).
#pragma once

#include <windows.h>

#include <platform/user_hooks.h>
#include <platform/window_surface.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace paint_test {

// Answers WM_PAINT and WM_ERASEBKGND when set; everything else goes to DefWindowProcW.
using PaintHandler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;

// A class per background brush (null: none).
const wchar_t* classWithBackground(HBRUSH brush);

// The pixel of a COLORREF as GDI writes it: alpha 0.
inline uint32_t gdiPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The bounding box of the pixels that equal `pixel` (empty when none).
RECT boxOf(const platform::WindowPixels& p, uint32_t pixel);

class PaintTest : public ::testing::Test {
 protected:
  void TearDown() override;
  HWND window(DWORD style, const RECT& r, HBRUSH background = nullptr, HWND parent = nullptr, DWORD exStyle = 0);
  // The handler for the next windows made (kept by the fixture).
  void onMessage(PaintHandler handler) { handler_ = std::move(handler); }
  static platform::WindowPixels pixels(HWND h);

 private:
  PaintHandler handler_;
  std::vector<HWND> windows_;
};

}  // namespace paint_test
