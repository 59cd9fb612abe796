// The notification area without a display: icons are kept by window and id, the shell's
// results follow what exists, and input on an icon reaches its window as the callback message.
#include <shellapi.h>

#include <platform/notify_icons.h>

#include <cwchar>
#include <string>

#include "../user/test_window.h"

namespace {

constexpr UINT kCallback = 0x84D;

// Each test gets its own window; data() builds a request for it and find() reads back what the
// shell layer has stored, so checks compare the stored icon rather than the request.
class NotifyIconTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    window_ = track(makeWindow(WS_OVERLAPPEDWINDOW, 0, 0, 200, 100));
    ASSERT_NE(nullptr, window_);
  }
  void TearDown() override {
    // Without a display nothing removes the icons of a destroyed window.
    for (HWND h : windows_) platform::shell::removeNotifyIconsOf(h);
    UserTest::TearDown();
  }

  // Every field is filled in whatever the flags say, so the flags alone decide which of them the
  // call may use. Tests rely on this to pass a field that must be ignored.
  NOTIFYICONDATAW data(UINT id, UINT flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof nid;
    nid.hWnd = window_;
    nid.uID = id;
    nid.uFlags = flags;
    nid.uCallbackMessage = kCallback;
    // The handle is a made-up number: the tests only compare it and never draw with it.
    nid.hIcon = reinterpret_cast<HICON>(static_cast<INT_PTR>(0x1234));
    wcscpy(nid.szTip, L"Brimsel");
    return nid;
  }

  // The result points into icons_, which each call replaces with a new snapshot. A pointer from an
  // earlier call must not be used after the next one; call again after a change to see it. Null
  // means this window has no icon with that id.
  const platform::shell::NotifyIcon* find(UINT id) {
    icons_ = platform::shell::notifyIcons();
    for (const auto& icon : icons_) {
      if (icon.hwnd == window_ && icon.id == id) return &icon;
    }
    return nullptr;
  }

  HWND window_ = nullptr;
  std::vector<platform::shell::NotifyIcon> icons_;
};

TEST_F(NotifyIconTest, AddKeepsTheDescriptionAndModifyChangesOnlyTheFlaggedFields) {
  NOTIFYICONDATAW nid = data(100);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  const auto* icon = find(100);
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(kCallback, icon->callbackMessage);
  EXPECT_EQ(nid.hIcon, icon->icon);
  EXPECT_EQ(L"Brimsel", icon->tip);

  // Only the tip is flagged, so the different callback message and the null icon set below must
  // leave the stored values alone.
  NOTIFYICONDATAW tip = data(100, NIF_TIP);
  tip.uCallbackMessage = 0x999;
  tip.hIcon = nullptr;
  wcscpy(tip.szTip, L"Brimsel - connected");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &tip));
  icon = find(100);
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(kCallback, icon->callbackMessage);
  EXPECT_EQ(nid.hIcon, icon->icon);
  EXPECT_EQ(L"Brimsel - connected", icon->tip);

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &nid));
  EXPECT_EQ(nullptr, find(100));
}

TEST_F(NotifyIconTest, ATipWithoutItsTerminatorIsCutAtItsBuffer) {
  NOTIFYICONDATAW nid = data(7);
  // This overwrites the terminator data() wrote, leaving 128 characters and no null; all 128 must
  // come back and nothing from the fields behind them.
  std::fill(std::begin(nid.szTip), std::end(nid.szTip), L'x');
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  ASSERT_NE(nullptr, find(7));
  EXPECT_EQ(std::wstring(128, L'x'), find(7)->tip);
}

// One refused call: its set-up, the operation, and the error it must leave. addFirst puts the same
// icon in place beforehand, so the unknown operation cannot be failing merely because the icon is
// missing.
struct Refusal {
  const char* name;
  DWORD message;
  bool addFirst;
  DWORD cbSize;  // 0: the whole structure
  bool deadWindow;
  DWORD error;
};

TEST_F(NotifyIconTest, RefusalsLeaveTheAreaAsItWasAndSayWhy) {
  const Refusal cases[] = {
      {"add twice", NIM_ADD, true, 0, false, ERROR_ALREADY_EXISTS},
      {"add for a destroyed window", NIM_ADD, false, 0, true, ERROR_INVALID_WINDOW_HANDLE},
      {"modify a missing icon", NIM_MODIFY, false, 0, false, ERROR_NOT_FOUND},
      {"delete a missing icon", NIM_DELETE, false, 0, false, ERROR_NOT_FOUND},
      {"set the version of a missing icon", NIM_SETVERSION, false, 0, false, ERROR_NOT_FOUND},
      {"unknown operation", 9, true, 0, false, ERROR_INVALID_PARAMETER},
      {"structure without its size", NIM_ADD, false, 4, false, ERROR_INVALID_PARAMETER},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    NOTIFYICONDATAW nid = data(42);
    if (c.deadWindow) {
      nid.hWnd = makeWindow(WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
      DestroyWindow(nid.hWnd);
    }
    if (c.addFirst) ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    // Counted after the optional add, so for "add twice" the first icon is included and the
    // refused second one must not raise the number.
    const size_t before = platform::shell::notifyIcons().size();
    if (c.cbSize) nid.cbSize = c.cbSize;
    // Cleared after the set-up calls so that an error left by one of them cannot pass for this
    // one.
    SetLastError(0);
    EXPECT_FALSE(Shell_NotifyIconW(c.message, &nid));
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(before, platform::shell::notifyIcons().size());
    // The rows share id 42 and this window: left in place, the icon from "add twice" would let
    // "modify a missing icon" succeed.
    platform::shell::removeNotifyIconsOf(window_);
  }
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(NotifyIconTest, InputOnAnIconReachesItsWindowAsTheCallbackMessage) {
  NOTIFYICONDATAW nid = data(100);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
  // The structure still carries kCallback, but without NIF_MESSAGE it does not count, so input on
  // icon 101 is refused below.
  NOTIFYICONDATAW silent = data(101, NIF_TIP);  // no callback message
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &silent));
  MessageLog::instance().clear();
  EXPECT_TRUE(platform::shell::notifyIconInput(window_, 100, WM_LBUTTONDOWN));
  EXPECT_TRUE(platform::shell::notifyIconInput(window_, 100, WM_RBUTTONUP));
  EXPECT_FALSE(platform::shell::notifyIconInput(window_, 101, WM_LBUTTONDOWN));
  EXPECT_FALSE(platform::shell::notifyIconInput(window_, 555, WM_LBUTTONDOWN));
  pumpPending();
  std::vector<std::pair<WPARAM, LPARAM>> got;
  // Other messages may reach the window during the pump, so only callbacks are kept, in arrival
  // order: wParam is the icon's id, lParam the mouse message. The two refused inputs must add
  // nothing.
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.hwnd == window_ && e.message == kCallback) got.emplace_back(e.wParam, e.lParam);
  }
  EXPECT_EQ((std::vector<std::pair<WPARAM, LPARAM>>{{100, WM_LBUTTONDOWN}, {100, WM_RBUTTONUP}}), got);
}

}  // namespace
