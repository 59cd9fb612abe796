// Notification icons in a real tray (trayer): the icon docks and shows its pixels, presses on it
// reach the window as the icon's callback message, and it leaves the tray when deleted.
#include <shellapi.h>

#include <platform/display.h>

#include "display_fixture.h"

namespace display_test {
namespace {

// Puts notification icons up with Shell_NotifyIconW and checks them from two sides: the X window
// and screen pixels the server reports, and the callback messages in MessageLog. The fixture makes
// the icons, fills the NOTIFYICONDATAW and finds the icon's X window again from the owner window
// and kIconId. One test starts the tray before the icon is added, the other after, so docking is
// tried in both orders. Screen changes and clicks arrive asynchronously, so the tests poll with
// pumpUntil before they compare.
constexpr UINT kCallback = 0x84D;
constexpr UINT kIconId = 100;

// A 24x24 icon of one colour with a transparent border of 4 pixels.
HICON squareIcon(uint32_t argb) {
  BITMAPINFO bi{};
  // The negative height makes the rows run top down, so y * 24 + x is the pixel at (x, y).
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 24, -24, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!color) return nullptr;
  auto* px = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 24; ++y) {
    // Columns and rows 4 to 19 get the colour, a 16x16 square; zero elsewhere has alpha 0.
    for (int x = 0; x < 24; ++x) px[y * 24 + x] = (x < 4 || y < 4 || x >= 20 || y >= 20) ? 0 : argb;
  }
  HBITMAP mask = CreateBitmap(24, 24, 1, 1, nullptr);
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  // CreateIconIndirect copies both bitmaps, so these stay ours to delete.
  DeleteObject(color);
  DeleteObject(mask);
  return icon;
}

class TrayTest : public DisplayTest {
 protected:
  void TearDown() override {
    // Icons are kept until here, after a skipped or failed test too, so a handle given to
    // Shell_NotifyIconW stays valid throughout the test.
    for (HICON icon : icons_) DestroyIcon(icon);
    DisplayTest::TearDown();
  }

  HICON icon(uint32_t argb) {
    HICON made = squareIcon(argb);
    EXPECT_NE(nullptr, made);
    icons_.push_back(made);
    return made;
  }

  NOTIFYICONDATAW dataFor(HWND h, HICON icon) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = h;
    nid.uID = kIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kCallback;
    nid.hIcon = icon;
    wcscpy(nid.szTip, L"Brimsel");
    return nid;
  }

  // Asked afresh at each call, since the answer becomes 0 once the icon is deleted or its window
  // destroyed.
  Window iconWindow(HWND h) { return static_cast<Window>(platform::display::XWindowOfNotifyIcon(h, kIconId)); }

  // The icon's centre on the screen.
  bool iconCentre(HWND h, int* x, int* y) {
    XWindowAttributes a;
    Window child;
    if (!XGetWindowAttributes(server_.dpy(), iconWindow(h), &a)) return false;
    // Translated to root coordinates because the icon's own position is relative to its parent: a
    // 24x24 icon at (1250, 4) on the screen gives (1262, 16).
    return XTranslateCoordinates(server_.dpy(), iconWindow(h), DefaultRootWindow(server_.dpy()), a.width / 2,
                                 a.height / 2, x, y, &child);
  }

  uint32_t screenPixel(int x, int y) {
    xtest::Shot shot;
    // A failed grab gives a value with the top byte set, which equals none of the 24-bit colours
    // waited for, so polling goes on.
    return server_.grabRoot(x, y, 1, 1, &shot) ? shot.at(0, 0) : 0xFFFFFFFFu;
  }

  // The mouse messages the icon's callback brought, in order.
  std::vector<LPARAM> callbacks(HWND h) {
    std::vector<LPARAM> out;
    for (const Logged& e : MessageLog::instance().entries()) {
      if (e.hwnd != h || e.message != kCallback) continue;
      EXPECT_EQ(kIconId, e.wParam);
      // Moves are left out: how many arrive depends on the pointer's way to the icon, and would
      // upset the exact lists compared.
      if (e.lParam != WM_MOUSEMOVE) out.push_back(e.lParam);
    }
    return out;
  }

  std::vector<HICON> icons_;
};

TEST_F(TrayTest, TheIconDocksShowsItsPixelsAndItsClicksReachTheWindow) {
  std::string why;
  if (!server_.startTray(&why)) GTEST_SKIP() << why;
  openDisplay();
  Handler none;
  HWND h = track(makeWindow(WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, &none));
  NOTIFYICONDATAW nid = dataFor(h, icon(0xFFE02020u));
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  // The icon can have a window before it is docked, so being viewable is the sign that the tray
  // took it.
  ASSERT_TRUE(pumpUntil([&] { return iconWindow(h) && server_.isViewable(iconWindow(h)); }))
      << "the tray never showed the icon";
  EXPECT_EQ("Brimsel", server_.textProperty(iconWindow(h), "_NET_WM_NAME"));
  int x = 0, y = 0;
  ASSERT_TRUE(iconCentre(h, &x, &y));
  EXPECT_GT(x, 1280 - 120) << "docked in the tray at the top right";
  EXPECT_LT(y, 32);
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(x, y) == 0xE02020u; })) << std::hex << screenPixel(x, y);
  // Ten pixels up and left of the centre of a 24x24 icon is its pixel (2, 2), inside the 4 pixel
  // border.
  EXPECT_NE(0xE02020u, screenPixel(x - 10, y - 10)) << "the transparent border shows the tray";
  keepScreenShot(RECT{1280 - 160, 0, 1280, 48}, "docked");

  // Cleared so that the count of two below is reached by this click's press and release alone.
  MessageLog::instance().clear();
  ASSERT_TRUE(server_.xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
  ASSERT_TRUE(pumpUntil([&] { return callbacks(h).size() >= 2; }));
  EXPECT_EQ((std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}), callbacks(h));
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(x, cursor.x) << "a menu opened on the click appears at the icon";
  EXPECT_EQ(y, cursor.y);

  MessageLog::instance().clear();
  // No move is needed: the pointer still rests on the icon from the click before.
  ASSERT_TRUE(server_.xdotool({"click", "3"}));
  ASSERT_TRUE(pumpUntil([&] { return callbacks(h).size() >= 2; }));
  EXPECT_EQ((std::vector<LPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}), callbacks(h));

  // With NIF_ICON alone only the image changes; the window and uID still say which icon is meant.
  nid.uFlags = NIF_ICON;
  nid.hIcon = icon(0xFF20C040u);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &nid));
  ASSERT_TRUE(pumpUntil([&] { return screenPixel(x, y) == 0x20C040u; })) << "the changed icon shows";
  keepScreenShot(RECT{1280 - 160, 0, 1280, 48}, "changed");

  // Kept before the deletion, as iconWindow no longer gives it afterwards and the server is asked
  // about it below.
  const Window gone = iconWindow(h);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  settle();
  EXPECT_EQ(0u, iconWindow(h));
  XWindowAttributes a;
  EXPECT_FALSE(XGetWindowAttributes(server_.dpy(), gone, &a)) << "the icon's window is gone from the tray";
}

TEST_F(TrayTest, AnIconAddedBeforeTheTrayDocksWhenItStartsAndGoesWithItsWindow) {
  openDisplay();
  Handler none;
  // Not handed to track, because the test destroys this window itself.
  HWND h = makeWindow(WS_OVERLAPPEDWINDOW, 100, 100, 300, 200, nullptr, &none);
  NOTIFYICONDATAW nid = dataFor(h, icon(0xFF2040E0u));
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  settle();
  ASSERT_NE(0u, iconWindow(h));
  EXPECT_FALSE(server_.isViewable(iconWindow(h))) << "no tray: nothing shows";
  std::string why;
  if (!server_.startTray(&why)) GTEST_SKIP() << why;
  ASSERT_TRUE(pumpUntil([&] { return server_.isViewable(iconWindow(h)); })) << "the icon never docked";

  const Window gone = iconWindow(h);
  DestroyWindow(h);
  settle();
  EXPECT_EQ(0u, iconWindow(h));
  XWindowAttributes a;
  EXPECT_FALSE(XGetWindowAttributes(server_.dpy(), gone, &a));
  // nid still names the destroyed window, and no icon is left under that pair to delete.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &nid)) << "the icon went with its window";
}

}  // namespace
}  // namespace display_test
