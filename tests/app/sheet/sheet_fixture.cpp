/*
 * Starts the framework once per test suite, then gives each test its own temporary program folder,
 * credential store and message box answer. A test drives a window with click, which injects
 * pointer input and runs the message loop through pump, then takes an opaque copy of the window's
 * render cache with capture. That copy goes to check or keep for writing and judging, and several
 * copies can go to keepSheet together. Missing glyph records are shared by the whole process, so
 * SetUp and keep both reset them.
 */
#include "sheet_fixture.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>

#include <platform/credential_store.h>
#include <platform/image_codec.h>
#include <platform/text_hooks.h>
#include <platform/user_hooks.h>

#include "IRender.h"
#include "SApplication.h"
#include "SMessageLoop.h"
#include "app/app_context.h"
#include "app/language_manager.h"
#include "app/text_convert.h"
#include "app/ui_framework.h"
#include "reference_image.h"

namespace sheet_test {

namespace {

// One instance serves all tests of a suite, and pump reaches the message loop through it, so pump
// must run between SetUpTestSuite and TearDownTestSuite.
UiFramework* framework = nullptr;

// The desktop behind the translucent windows' rounded corners.
constexpr uint32_t kDesktop[3] = {0x20, 0x24, 0x2b};  // blue, green, red

}  // namespace

std::string narrow(const std::wstring& text) { return wideToUtf8(text.c_str()); }

void ScreenSheetTest::SetUpTestSuite() {
  // Times on the pictures read the same wherever the test runs.
  setenv("TZ", "UTC", 1);
  tzset();
  if (framework != nullptr) return;
  framework = new UiFramework();
  ASSERT_TRUE(framework->start(GetModuleHandleW(nullptr), /*programFolderIsOwn=*/true));
}

void ScreenSheetTest::TearDownTestSuite() {
  delete framework;
  // The null lets the next suite that derives from this fixture pass the check in SetUpTestSuite
  // and start a framework of its own.
  framework = nullptr;
}

void ScreenSheetTest::SetUp() {
  char pattern[] = "/tmp/harlune-sheet-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  folder_ = pattern;
  // Widening byte by byte is enough here because the mkdtemp pattern is plain ASCII.
  setExeDirectoryOverride(std::wstring(folder_.begin(), folder_.end()));
  platform::credentials::setStoreDirectory(folder_ + "/credentials");
  // Answers each message box with OK at once, so a test does not wait for a person.
  platform::user::setMessageBoxHook([](const platform::user::MessageBoxCall&) { return IDOK; });
  AppContext::getInstance().clearUserInfo();
  platform::gdi::ResetMissingGlyphLines();
}

void ScreenSheetTest::TearDown() {
  // Messages still queued are handled first, while the message box hook and the folder they may
  // need are in place.
  pump();
  platform::user::setMessageBoxHook(nullptr);
  platform::credentials::setStoreDirectory(std::string());
  setExeDirectoryOverride(std::wstring());
  std::filesystem::remove_all(folder_);
}

void ScreenSheetTest::pump(DWORD ms) {
  // With ms at 0 the queue is emptied once and the call returns; with 400 the loop goes on
  // emptying it until 400 ms have passed.
  const ULONGLONG until = GetTickCount64() + ms;
  LOOM::SMessageLoop* loop = framework->app()->GetMessageLoop();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // A quit message is dropped so that it cannot end the pumping early.
      if (msg.message == WM_QUIT) continue;
      if (loop != nullptr && loop->FilterMessage(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= until) return;
    // Sleeps until a message arrives, but at most 10 ms at a time, and never past the deadline.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(until - now, 10)),
                              QS_ALLINPUT);
  }
}

void ScreenSheetTest::click(LOOM::SHostWnd& window, const wchar_t* name) {
  LOOM::SWindow* element = window.FindChildByName(name, -1);
  ASSERT_NE(element, nullptr) << narrow(name);
  const RECT r = element->GetWindowRect();
  POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  ClientToScreen(window.GetHwnd(), &pt);
  platform::user::injectMouseMove(pt.x, pt.y);
  platform::user::injectMouseButton(VK_LBUTTON, true, pt.x, pt.y);
  platform::user::injectMouseButton(VK_LBUTTON, false, pt.x, pt.y);
  // The press and release are handled before the pointer leaves, so the click still finds the
  // pointer on the element.
  pump();
  platform::user::injectMouseLeave(window.GetHwnd());
  pump(400);
}

Picture ScreenSheetTest::capture(LOOM::SHostWnd& window, const std::string& label) {
  window.UpdateNow();
  Picture picture;
  picture.label = label;
  RECT rc{};
  GetClientRect(window.GetHwnd(), &rc);
  picture.width = rc.right;
  picture.height = rc.bottom;
  picture.pixels.resize(static_cast<size_t>(rc.right) * rc.bottom);
  LOOM::IRenderTarget* cache = window.GetHostCache();
  if (cache == nullptr) {
    // A non-fatal failure, since ASSERT macros cannot be used in a function that returns a value.
    // The pixels already have their full size, so the caller can still index them.
    ADD_FAILURE() << label << ": the window has no picture";
    return picture;
  }
  for (int y = 0; y < rc.bottom; ++y) {
    for (int x = 0; x < rc.right; ++x) {
      // Premultiplied colour over the desktop.
      const uint32_t p = static_cast<uint32_t>(cache->GetPixel(x, y));
      const uint32_t a = p >> 24;
      uint32_t out = 0xFF000000u;
      for (int c = 0; c < 3; ++c) {
        const uint32_t channel = (p >> (8 * c)) & 0xFF;
        // Example for blue: channel 64 with alpha 128 gives 64 + 127 * 32 / 255 = 79. The cap at
        // 255 keeps a sum from spilling into the next channel.
        out |= std::min<uint32_t>(255, channel + (255 - a) * kDesktop[c] / 255) << (8 * c);
      }
      picture.pixels[static_cast<size_t>(y) * rc.right + x] = out;
    }
  }
  return picture;
}

void ScreenSheetTest::check(const Picture& picture) {
  // Written before the comparison, so the picture is on disk to look at even when it differs.
  keep(picture);
  loom_test::CompareWithReference(picture.pixels.data(), picture.width, picture.height,
                                  std::string(HARLUNE_SHEET_REFERENCE_DIR "/") + picture.label + ".png", 24, 4);
}

void ScreenSheetTest::keep(const Picture& picture) {
  std::filesystem::create_directories(HARLUNE_SHEET_DIR);
  const std::string kept = std::string(HARLUNE_SHEET_DIR "/") + picture.label + ".png";
  EXPECT_TRUE(platform::codec::WritePng(kept, reinterpret_cast<const uint8_t*>(picture.pixels.data()), picture.width,
                                        picture.height, nullptr))
      << kept;
  for (const platform::gdi::MissingGlyphLine& line : platform::gdi::MissingGlyphLines())
    ADD_FAILURE() << picture.label << ": \"" << line.text << "\" drawn with " << line.missing << " missing glyph(s)";
  platform::gdi::ResetMissingGlyphLines();
}

// The first picture sets the cell size, so the others should be no larger, and columns must be
// above zero. Thirteen pictures of 400 x 300 in 5 columns give cells of 208 x 158, (13 + 4) / 5 =
// 3 rows and a sheet of 1048 x 482.
void ScreenSheetTest::keepSheet(const std::string& name, const std::vector<Picture>& pictures, int columns) {
  if (pictures.empty()) return;
  const int cellW = pictures[0].width / 2 + 8;
  const int cellH = pictures[0].height / 2 + 8;
  const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
  const int width = cellW * columns + 8;
  const int height = cellH * rows + 8;
  std::vector<uint32_t> sheet(static_cast<size_t>(width) * height, 0xFF101418u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    const Picture& p = pictures[i];
    const int left = 8 + static_cast<int>(i % columns) * cellW;
    const int top = 8 + static_cast<int>(i / columns) * cellH;
    // Halving rounds down, so an odd last row or column is left out and the reads at 2 * y + 1 and
    // 2 * x + 1 stay inside the picture.
    for (int y = 0; y < p.height / 2; ++y) {
      for (int x = 0; x < p.width / 2; ++x) {
        // The mean of four pixels: small text stays readable.
        uint32_t sum[3] = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const uint32_t v = p.pixels[static_cast<size_t>(2 * y + dy) * p.width + 2 * x + dx];
            for (int c = 0; c < 3; ++c) sum[c] += (v >> (8 * c)) & 0xFF;
          }
        uint32_t out = 0xFF000000u;
        for (int c = 0; c < 3; ++c) out |= (sum[c] / 4) << (8 * c);
        sheet[static_cast<size_t>(top + y) * width + left + x] = out;
      }
    }
  }
  std::filesystem::create_directories(HARLUNE_SHEET_DIR);
  const std::string path = std::string(HARLUNE_SHEET_DIR "/") + name + ".png";
  EXPECT_TRUE(platform::codec::WritePng(path, reinterpret_cast<const uint8_t*>(sheet.data()), width, height, nullptr))
      << path;
  std::printf("sheet: %s\n", path.c_str());
}

}  // namespace sheet_test
