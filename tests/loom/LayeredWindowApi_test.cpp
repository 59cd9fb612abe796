// The layered-window entry points as the platform's "user32" offers them, and the
// replacement used when the indirect form is missing.
#include <windows.h>

#include <platform/module_faults.h>
#include <platform/window_surface.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LayeredWindowApi.h"

namespace {

using LOOM::CallUpdateLayeredWindowIndirect;
using LOOM::InitLayeredWindowApi;

// A memory DC over a 32-bit top-down DIB filled with one pixel value.
class Source {
 public:
  Source(int width, int height) : count_(width * height) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bits_ = static_cast<uint32_t*>(bits);
    dc_ = CreateCompatibleDC(nullptr);
    // The DC's first bitmap is kept so that the destructor can put it back: a bitmap must not be
    // deleted while it is selected into a DC.
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Source() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
    DeleteObject(bitmap_);
  }
  HDC dc() const { return dc_; }
  void fill(uint32_t pixel) {
    // Writes straight into the bitmap's memory, so the DC offers the new pixels without being set
    // up again.
    for (int i = 0; i < count_; ++i) bits_[i] = pixel;
  }

 private:
  int count_;
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t* bits_ = nullptr;
};

LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

class LayeredWindowApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static, so the class is registered once for all tests; registering the same name again would
    // fail and give 0.
    static ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = plainProc;
      wc.lpszClassName = L"LoomLayeredTest";
      return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    // WS_EX_LAYERED is what lets the window take layered updates. It starts at 0,0, so the later
    // move to 30,40 can be seen.
    hwnd_ = CreateWindowExW(WS_EX_LAYERED, L"LoomLayeredTest", L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    // The hidden entries come back before InitLayeredWindowApi() looks them up again; otherwise
    // the next test would start with this one's choice.
    platform::hideModule("user32", false);
    platform::hideModuleExport("user32", "UpdateLayeredWindow", false);
    platform::hideModuleExport("user32", "UpdateLayeredWindowIndirect", false);
    InitLayeredWindowApi();
    DestroyWindow(hwnd_);
  }

  // Whole contents of first, then second with a dirty rectangle, through the chosen entry point.
  platform::WindowPixels updateTwice(uint32_t first, uint32_t second) {
    Source source(16, 16);
    SIZE size{16, 16};
    POINT to{30, 40};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const RECT dirty{0, 0, 4, 4};
    UPDATELAYEREDWINDOWINFO info{};
    info.cbSize = sizeof(info);
    info.pptDst = &to;
    info.psize = &size;
    info.hdcSrc = source.dc();
    info.pblend = &blend;
    info.dwFlags = ULW_ALPHA;
    // `prcDirty` is still null in the first update, so the whole surface gets `first`.
    source.fill(first);
    EXPECT_TRUE(CallUpdateLayeredWindowIndirect(hwnd_, &info));
    source.fill(second);
    info.prcDirty = &dirty;
    EXPECT_TRUE(CallUpdateLayeredWindowIndirect(hwnd_, &info));
    platform::WindowPixels p;
    EXPECT_TRUE(platform::CopyLayeredSurface(hwnd_, &p, nullptr));
    RECT r{};
    GetWindowRect(hwnd_, &r);
    // The position comes from `pptDst`, which shows that the record's other fields arrived too.
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    return p;
  }

  HWND hwnd_ = nullptr;
};

TEST_F(LayeredWindowApiTest, TheIndirectFormUpdatesTheDirtyPartOnly) {
  ASSERT_TRUE(InitLayeredWindowApi());
  const platform::WindowPixels p = updateTwice(0xFF112233u, 0x80404040u);
  ASSERT_EQ(p.width, 16);
  // The point 1,1 lies in the 4 by 4 dirty rectangle and 10,10 outside it, where the first colour
  // stays. The second colour is premultiplied, as AC_SRC_ALPHA requires: no channel (0x40) exceeds
  // the alpha (0x80).
  EXPECT_EQ(p.at(1, 1), 0x80404040u);
  EXPECT_EQ(p.at(10, 10), 0xFF112233u);
}

// Without the indirect form the record's fields go to the plain one, dirty rectangle left out.
TEST_F(LayeredWindowApiTest, TheReplacementPassesTheFieldsOnButNotTheDirtyRectangle) {
  // Must come before InitLayeredWindowApi(), which makes the choice between the system's function
  // and the replacement.
  platform::hideModuleExport("user32", "UpdateLayeredWindowIndirect", true);
  ASSERT_TRUE(InitLayeredWindowApi());
  const platform::WindowPixels p = updateTwice(0xFF112233u, 0x80404040u);
  ASSERT_EQ(p.width, 16);
  EXPECT_EQ(p.at(1, 1), 0x80404040u);
  // Without the dirty rectangle the second update covers the whole window, so this point changes
  // too.
  EXPECT_EQ(p.at(10, 10), 0x80404040u);
  // The replacement answers a null record with FALSE.
  EXPECT_FALSE(CallUpdateLayeredWindowIndirect(hwnd_, nullptr));
}

TEST_F(LayeredWindowApiTest, WithoutTheModuleOrThePlainFormNothingIsCalled) {
  UPDATELAYEREDWINDOWINFO info{};
  info.cbSize = sizeof(info);
  for (const char* hidden : {"module", "UpdateLayeredWindow"}) {
    if (std::string(hidden) == "module") {
      platform::hideModule("user32", true);
    } else {
      platform::hideModule("user32", false);
      // The indirect form is still on offer in this round, yet initialising fails: the plain form
      // is required in any case.
      platform::hideModuleExport("user32", "UpdateLayeredWindow", true);
    }
    EXPECT_FALSE(InitLayeredWindowApi()) << hidden;
    // Cleared first, so the error checked below can only come from this call.
    SetLastError(0);
    EXPECT_FALSE(CallUpdateLayeredWindowIndirect(hwnd_, &info)) << hidden;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << hidden;
  }
}

}  // namespace
