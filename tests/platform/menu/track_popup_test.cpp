// TrackPopupMenu headless: the owner measures and draws owner-drawn items, hears the menu's
// notifications, and the loop ends by key, click, access key, the owner's WM_MENUCHAR answer,
// a click elsewhere or Escape; sub-menus open on hover after a delay.
#include <windows.h>

#include <platform/user_hooks.h>
#include <platform/window_surface.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

namespace {

// OwnerProc runs a queued step only for this timer ID; other timers go on to DefWindowProcW.
constexpr UINT_PTR kStepTimer = 0x5157;
constexpr COLORREF kSelectedFill = RGB(200, 0, 0);
constexpr COLORREF kPlainFill = RGB(0, 0, 200);

// One message as the owner received it. For WM_MEASUREITEM and WM_DRAWITEM, lParam holds the
// item's data instead of the structure pointer, which would be of no use once the message returns;
// for WM_DRAWITEM, wParam holds the item ID.
struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  UINT itemState;
};
std::vector<Seen> gSeen;
// Steps run first in, first out, one for each firing of kStepTimer.
std::deque<std::function<void()>> gSteps;
// Returned for WM_MENUCHAR: the low word is an item position and the high word an MNC_ action.
LRESULT gMenuCharAnswer = 0;

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam != kStepTimer) break;
      // A window timer repeats until killed. It is killed before the step runs, because the step
      // may call Then, which arms the same ID again.
      KillTimer(hwnd, kStepTimer);
      if (!gSteps.empty()) {
        // The step is taken off the queue before it runs, since it may push further steps itself.
        auto step = std::move(gSteps.front());
        gSteps.pop_front();
        step();
      }
      return 0;
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      mis->itemWidth = 100;
      // Only the separator is added without item data, so it gets 4 pixels and the owner-drawn
      // items get 20. The mouse and pixel tests compute their coordinates from these heights.
      mis->itemHeight = mis->itemData ? 20 : 4;
      gSeen.push_back(Seen{message, wParam, static_cast<LPARAM>(mis->itemData), 0});
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // The fill colour shows the selection, so a test can read from the pixels which item was
      // selected.
      HBRUSH brush = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? kSelectedFill : kPlainFill);
      FillRect(dis->hDC, &dis->rcItem, brush);
      DeleteObject(brush);
      gSeen.push_back(Seen{message, dis->itemID, static_cast<LPARAM>(dis->itemData), dis->itemState});
      return TRUE;
    }
    case WM_MENUCHAR:
      gSeen.push_back(Seen{message, wParam, lParam, 0});
      return gMenuCharAnswer;
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_MENUSELECT:
    case WM_COMMAND:
    case WM_LBUTTONDOWN:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
      gSeen.push_back(Seen{message, wParam, lParam, 0});
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class TrackPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Under the virtual clock, time moves when Then advances it, so the hover delay can be tested
    // to the millisecond without real waiting.
    platform::user::useVirtualClock(1000);
    platform::user::resetInputState();
    // The static initialiser registers the class once for all tests in the process; registering
    // the same name again would fail.
    static ATOM atom = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = L"TrackPopupOwner";
      return RegisterClassExW(&wc);
    }();
    ASSERT_NE(atom, 0);
    owner_ = CreateWindowExW(0, L"TrackPopupOwner", L"owner", WS_OVERLAPPED | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(owner_, nullptr);
    SetForegroundWindow(owner_);
    SetFocus(owner_);
    Pump();
    // [1 owner-drawn] [separator, owner-drawn] [2 owner-drawn] [More: 21 "&Deep", 22 grayed "Off"] [3 "&Plain"]
    sub_ = CreatePopupMenu();
    AppendMenuW(sub_, MF_STRING, 21, L"&Deep");
    AppendMenuW(sub_, MF_STRING | MF_GRAYED, 22, L"Off");
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_OWNERDRAW, 1, reinterpret_cast<LPCWSTR>(0x11));
    AppendMenuW(menu_, MF_OWNERDRAW | MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_OWNERDRAW | MF_CHECKED, 2, reinterpret_cast<LPCWSTR>(0x22));
    AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub_), L"More");
    AppendMenuW(menu_, MF_STRING, 3, L"&Plain");
    // Cleared last, after window creation and focus have sent their messages, so that counts taken
    // with Of cover the test alone.
    gSeen.clear();
    gSteps.clear();
    gMenuCharAnswer = 0;
  }
  void TearDown() override {
    // This destroys sub_ as well, because it is attached to menu_ as a popup item.
    DestroyMenu(menu_);
    DestroyWindow(owner_);
    Pump();
    platform::user::resetInputState();
    platform::user::useRealClock();
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // Runs the step inside the menu's loop once the clock has moved on and earlier input is handled.
  void Then(std::function<void()> step, UINT ms = 10) {
    // The clock advances by exactly the timer's period, so the timer is due when the menu's loop
    // next looks for messages. Each call re-arms the single timer, so a later step is scheduled
    // from inside the one before it, not alongside it.
    gSteps.push_back(std::move(step));
    SetTimer(owner_, kStepTimer, ms, nullptr);
    platform::user::advanceVirtualClock(ms);
  }
  static void Key(UINT vk) {
    platform::user::injectKey(vk, true);
    platform::user::injectKey(vk, false);
  }
  static void Click(POINT pt) {
    platform::user::injectMouseMove(pt.x, pt.y);
    platform::user::injectMouseButton(VK_LBUTTON, true, pt.x, pt.y);
    platform::user::injectMouseButton(VK_LBUTTON, false, pt.x, pt.y);
  }
  static std::vector<Seen> Of(UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : gSeen) {
      if (s.message == message) out.push_back(s);
    }
    return out;
  }
  // Does not return until the menu closes, so input must be injected beforehand or come from a
  // step. With TPM_RETURNCMD the result is a command ID, 0 if nothing was chosen, hence int.
  int Track(UINT flags) { return static_cast<int>(TrackPopupMenuEx(menu_, flags, kX, kY, owner_, nullptr)); }

  // The owner covers x 50 to 350 and y 50 to 250, so a menu opened at (400, 300) does not overlap
  // it.
  static constexpr int kX = 400;
  static constexpr int kY = 300;
  HWND owner_ = nullptr;
  HMENU menu_ = nullptr;
  HMENU sub_ = nullptr;
};

TEST_F(TrackPopupTest, KeysChooseAndTheOwnerMeasuresDrawsAndHearsTheMenu) {
  struct Case {
    // The sixth case goes up to 3, up to "More", right into the sub-menu with 21 selected, then
    // Return. In the seventh, Return on the grayed 22 does nothing, so one Escape closes the
    // sub-menu and another the menu. In the eighth, Left returns to "More" and Up reaches 2.
    std::vector<UINT> keys;
    int result;
  } cases[] = {
      {{VK_DOWN, VK_RETURN}, 1},
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 2},  // the separator is skipped
      {{VK_UP, VK_RETURN}, 3},             // backwards from nothing: the last
      {{'P'}, 3},                          // access key of a plain item
      {{VK_ESCAPE}, 0},
      {{VK_UP, VK_UP, VK_RIGHT, VK_RETURN}, 21},
      {{VK_UP, VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN, VK_ESCAPE, VK_ESCAPE}, 0},  // grayed: nothing
      {{VK_UP, VK_UP, VK_RIGHT, VK_LEFT, VK_UP, VK_RETURN}, 2},
  };
  for (const Case& c : cases) {
    // All keys are queued before the menu opens, and its loop then works through them in order.
    for (UINT key : c.keys) Key(key);
    EXPECT_EQ(Track(TPM_RETURNCMD), c.result) << "case ending " << c.result;
    Pump();
  }
  EXPECT_TRUE(Of(WM_COMMAND).empty()) << "TPM_RETURNCMD posts no command";
  ASSERT_FALSE(Of(WM_MEASUREITEM).empty());
  EXPECT_FALSE(Of(WM_MENUSELECT).empty());
  auto inits = Of(WM_INITMENUPOPUP);
  ASSERT_FALSE(inits.empty());
  // The top-level menu is announced before any sub-menu.
  EXPECT_EQ(inits[0].wParam, reinterpret_cast<WPARAM>(menu_));
  EXPECT_EQ(Of(WM_INITMENU).size(), std::size(cases));
  EXPECT_EQ(Of(WM_EXITMENULOOP).size(), std::size(cases));
}

TEST_F(TrackPopupTest, WithoutReturnCmdTheChoiceIsPostedAsACommand) {
  Key(VK_DOWN);
  Key(VK_RETURN);
  // Without TPM_RETURNCMD the result reports success and not the choice, so a menu closed by
  // Escape below also returns nonzero.
  EXPECT_TRUE(Track(0));
  EXPECT_TRUE(Of(WM_COMMAND).empty()) << "posted, not sent";
  Pump();
  auto commands = Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 1u);
  gSeen.clear();
  Key(VK_ESCAPE);
  EXPECT_TRUE(Track(0));
  Pump();
  EXPECT_TRUE(Of(WM_COMMAND).empty()) << "a dismissed menu commands nothing";
}

TEST_F(TrackPopupTest, TheOwnersMenuCharAnswerExecutesOrClosesOrIsIgnored) {
  // Position 2 is the second owner-drawn item, after the separator at position 1, and its command
  // is also 2. The letter c is no access key in this menu, so the owner is asked.
  gMenuCharAnswer = MAKELRESULT(2, MNC_EXECUTE);
  platform::user::injectChar(L'c');
  EXPECT_EQ(Track(TPM_RETURNCMD), 2);
  auto chars = Of(WM_MENUCHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(LOWORD(chars[0].wParam), L'c');
  EXPECT_EQ(chars[0].lParam, reinterpret_cast<LPARAM>(menu_));

  gMenuCharAnswer = MAKELRESULT(0, MNC_CLOSE);
  platform::user::injectChar(L'z');
  EXPECT_EQ(Track(TPM_RETURNCMD), 0);

  gMenuCharAnswer = MAKELRESULT(99, MNC_EXECUTE);  // no such position
  platform::user::injectChar(L'q');
  // The unusable answer leaves the menu open, so this Escape is what ends the loop.
  Key(VK_ESCAPE);
  EXPECT_EQ(Track(TPM_RETURNCMD), 0);
}

TEST_F(TrackPopupTest, MouseChoosesOpensSubMenusOnHoverAndAClickElsewhereDismisses) {
  // Items start one frame pixel in: owner-drawn 20, separator 4, 20, then the plain ones.
  const POINT first{kX + 20, kY + 1 + 10};
  // "More" starts at 1 + 20 + 4 + 20 = 45 pixels below kY, and 10 more lands inside it: y is 355.
  const POINT more{kX + 20, kY + 1 + 20 + 4 + 20 + 10};
  Then([&] { Click(first); });
  EXPECT_EQ(Track(TPM_RETURNCMD), 1);

  HWND popup = nullptr;
  // Starts at -1 so that a step that never ran cannot pass for "not visible", which is 0.
  int subVisibleEarly = -1;
  Then([&] {
    popup = WindowFromPoint(first);
    // After this move the clock advances by 10, 380 and 20 ms. The check therefore happens at 390
    // ms, before the 400 ms delay is over, and the click at 410 ms, after it.
    platform::user::injectMouseMove(more.x, more.y);
    Then([&] {
      Then([&] {
        // The popup is 102 pixels wide from x 400, so x 520 lies to its right, where the sub-menu
        // would appear.
        subVisibleEarly = WindowFromPoint(POINT{more.x + 100, more.y}) != popup &&
                          WindowFromPoint(POINT{more.x + 100, more.y}) != nullptr;
        Then([&] {
          RECT rc{};
          GetWindowRect(popup, &rc);
          // The sub-menu opened beside its item: click its first item.
          Click(POINT{rc.right + 20, more.y});
        }, 20);
      }, 380);
    });
  });
  EXPECT_EQ(Track(TPM_RETURNCMD), 21);
  EXPECT_EQ(subVisibleEarly, 0) << "not before 400 ms of hover";
  EXPECT_FALSE(IsWindow(popup)) << "the popup windows go with the menu";

  // (150, 150) lies inside the owner and outside the menu. The owner gets exactly one button-down
  // in the whole test, so the earlier clicks on items never reached it.
  Then([&] { Click(POINT{150, 150}); });
  EXPECT_EQ(Track(TPM_RETURNCMD), 0);
  Pump();
  EXPECT_EQ(Of(WM_LBUTTONDOWN).size(), 1u) << "the click elsewhere still reaches its window";
}

TEST_F(TrackPopupTest, OwnerDrawnItemsAreDrawnIntoThePopupWindow) {
  platform::WindowPixels pixels;
  bool copied = false;
  Then([&] {
    Key(VK_DOWN);
    // The second step gives the loop a turn to handle the Down key, so the selection has moved
    // before the pixels are copied.
    Then([&] {
      HWND popup = WindowFromPoint(POINT{kX + 5, kY + 5});
      // Makes any pending painting happen now, so the copy below includes it.
      UpdateWindow(popup);
      copied = platform::CopyWindowSurface(popup, &pixels);
      Key(VK_ESCAPE);
    });
  });
  EXPECT_EQ(Track(TPM_RETURNCMD), 0);
  ASSERT_TRUE(copied);
  auto rgb = [&](int x, int y) { return pixels.at(x, y) & 0xFFFFFFu; };
  // COLORREF keeps red in the low byte, while these pixels keep it in bits 16 to 23, so RGB(200,
  // 0, 0) reads as 0xC80000.
  const uint32_t red = 0xC80000u;  // blue-green-red in memory: 0x00RRGGBB as a number
  const uint32_t blue = 0x0000C8u;
  EXPECT_EQ(rgb(20, 1 + 10), red) << "the selected item";
  // The second item covers y 25 to 44, after the frame, the first item and the separator, so y 35
  // falls inside it.
  EXPECT_EQ(rgb(20, 1 + 20 + 4 + 10), blue) << "an item that is not selected";
  // The measured 100 plus one frame pixel on each side.
  EXPECT_EQ(pixels.width, 100 + 2);
  auto draws = Of(WM_DRAWITEM);
  bool checkedSeen = false;
  for (const Seen& d : draws) checkedSeen |= d.wParam == 2 && (d.itemState & ODS_CHECKED);
  EXPECT_TRUE(checkedSeen) << "a checked item is drawn with ODS_CHECKED";
}

TEST_F(TrackPopupTest, BadArgumentsFail) {
  EXPECT_FALSE(TrackPopupMenuEx(reinterpret_cast<HMENU>(0x77), 0, 0, 0, owner_, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  // The menu is valid here, so the missing owner window is what gets refused.
  EXPECT_FALSE(TrackPopupMenu(menu_, 0, 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(EndMenu()) << "no menu runs";
}

}  // namespace
