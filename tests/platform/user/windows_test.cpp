// Classes, creation and destruction order, handles, relations and window words.
#include <set>

#include "test_window.h"

namespace {

class WindowsTest : public UserTest {};

TEST_F(WindowsTest, ClassRegistrationRules) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"RegRulesClass";
  ATOM atom = RegisterClassExW(&wc);
  ASSERT_NE(0, atom);
  EXPECT_EQ(0, RegisterClassExW(&wc));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS), GetLastError());

  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // Success returns the class atom, not just TRUE.
  EXPECT_EQ(atom, GetClassInfoExW(nullptr, L"regrulesclass", &info));  // names ignore case
  EXPECT_EQ(reinterpret_cast<WNDPROC>(DefWindowProcW), info.lpfnWndProc);

  HWND h = CreateWindowExW(0, MAKEINTATOM(atom), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  // A class cannot be removed while one of its windows exists, so the same call succeeds only
  // after DestroyWindow below.
  EXPECT_FALSE(UnregisterClassW(L"RegRulesClass", nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS), GetLastError());
  // Room for 7 characters and the terminator, so the 13 characters of RegRulesClass are cut to
  // RegRule.
  WCHAR name[8];
  EXPECT_EQ(7, GetClassNameW(h, name, 8));  // cut to the buffer, terminated
  EXPECT_STREQ(L"RegRule", name);
  DestroyWindow(h);
  EXPECT_TRUE(UnregisterClassW(L"RegRulesClass", nullptr));
  EXPECT_FALSE(GetClassInfoExW(nullptr, L"RegRulesClass", &info));

  wc.cbSize = 48;  // a size from another platform is refused
  // The name is free again after the unregistration above, so an existing class cannot be the
  // reason for this refusal.
  EXPECT_EQ(0, RegisterClassExW(&wc));
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(WindowsTest, CreationAndDestructionFollowTheWindowsOrder) {
  HWND top = makeWindow(WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
  ASSERT_TRUE(top);
  HWND child = makeWindow(WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, top);
  ASSERT_TRUE(child);
  // sequence() drops the messages that are not listed, so others may arrive in between without
  // breaking the comparison.
  EXPECT_EQ((std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}),
            MessageLog::instance().sequence(
                {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}, top));
  // A child gets no WM_GETMINMAXINFO; its parent hears of it.
  EXPECT_EQ((std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            MessageLog::instance().sequence(
                {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}, child));
  // The one notification is for the child's creation.
  EXPECT_EQ(1u, MessageLog::instance().sequence({WM_PARENTNOTIFY}, top).size());

  MessageLog::instance().clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> order;
  // sequence() returns bare message numbers; the order between two windows needs the handles too,
  // so the full log is read.
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.message == WM_DESTROY || e.message == WM_NCDESTROY) order.emplace_back(e.hwnd, e.message);
  }
  // WM_DESTROY goes from parent to child, so the parent still has its children when it hears of
  // it. WM_NCDESTROY comes back the other way, and the parent's is the last message.
  std::vector<std::pair<HWND, UINT>> expected{
      {top, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(expected, order);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST_F(WindowsTest, HandlesAreNeverHandedOutAgain) {
  std::set<HWND> seen;
  for (int i = 0; i < 3000; ++i) {
    HWND h = makeWindow(WS_POPUP, 0, 0, 1, 1);
    ASSERT_TRUE(h);
    // The set keeps the handles of destroyed windows as well, so insert fails as soon as an old
    // value comes back.
    EXPECT_TRUE(seen.insert(h).second) << "handle reused at " << i;
    DestroyWindow(h);
    EXPECT_FALSE(IsWindow(h));
  }
  // Every old handle stays dead.
  for (HWND h : seen) ASSERT_FALSE(IsWindow(h));
}

TEST_F(WindowsTest, FailedCreationLeavesNoWindow) {
  // Each case names the creation message to refuse, the result that refuses it and the messages
  // which must follow. A window refused in WM_NCCREATE gets no WM_DESTROY, while one refused in
  // WM_CREATE gets both, for example.
  struct Case {
    UINT message;
    LRESULT answer;
    std::vector<UINT> endMessages;
  };
  const Case cases[] = {
      {WM_NCCREATE, FALSE, {WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    MessageLog::instance().clear();
    HWND seen = nullptr;
    Handler refuse = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
      // makeWindow returns null for a refused window, so the handler is the only place to learn
      // its handle. It is noted before the message is tested, and this works even for WM_NCCREATE
      // because testWindowProc installs the handler during that message.
      seen = h;
      if (m != c.message) return false;
      r = c.answer;
      return true;
    };
    EXPECT_EQ(nullptr, makeWindow(WS_POPUP, 0, 0, 10, 10, nullptr, &refuse));
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(c.endMessages, MessageLog::instance().sequence({WM_DESTROY, WM_NCDESTROY}, seen));
  }
}

TEST_F(WindowsTest, DestroyingAnOwnerDestroysItsOwnedWindowsFirst) {
  HWND owner = track(makeWindow(WS_OVERLAPPED, 0, 0, 200, 200));
  // For a WS_POPUP window the parent argument names an owner. The window is not tracked, as it
  // goes away with its owner.
  HWND owned = makeWindow(WS_POPUP, 0, 0, 50, 50, owner);
  ASSERT_TRUE(owned);
  EXPECT_EQ(owner, GetWindow(owned, GW_OWNER));
  EXPECT_EQ(owner, GetParent(owned));  // a pop-up reports its owner as parent
  MessageLog::instance().clear();
  DestroyWindow(owner);
  auto entries = MessageLog::instance().entries();
  // Gives the position of the first matching message in the log, or -1 when there is none.
  auto firstOf = [&](HWND h, UINT m) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].hwnd == h && entries[i].message == m) return static_cast<int>(i);
    }
    return -1;
  };
  // Needed before the comparison: a missing message gives -1, which would count as earlier than
  // everything.
  ASSERT_GE(firstOf(owned, WM_NCDESTROY), 0);
  // An owned window is gone completely before its owner hears WM_DESTROY, unlike a child, which is
  // destroyed after its parent got that message.
  EXPECT_LT(firstOf(owned, WM_NCDESTROY), firstOf(owner, WM_DESTROY));
  EXPECT_FALSE(IsWindow(owned));
}

// Builds a tree in which top holds a and b, and a holds a1. The ids 101 to 103 are there for the
// GetDlgItem checks.
TEST_F(WindowsTest, RelationsAndEnumeration) {
  HWND top = track(makeWindow(WS_OVERLAPPED, 0, 0, 300, 300));
  HWND a = makeWindow(WS_CHILD, 0, 0, 10, 10, top, nullptr, 0, 101);
  HWND b = makeWindow(WS_CHILD, 0, 0, 10, 10, top, nullptr, 0, 102);
  HWND a1 = makeWindow(WS_CHILD, 0, 0, 5, 5, a, nullptr, 0, 103);
  // Children keep creation order among their siblings.
  EXPECT_EQ(a, GetWindow(top, GW_CHILD));
  EXPECT_EQ(b, GetWindow(a, GW_HWNDNEXT));
  EXPECT_EQ(a, GetWindow(b, GW_HWNDPREV));
  EXPECT_EQ(nullptr, GetWindow(b, GW_HWNDNEXT));
  EXPECT_EQ(a, GetParent(a1));
  EXPECT_EQ(top, GetAncestor(a1, GA_ROOT));
  // GetAncestor reports the desktop as the parent of a top-level window, where GetParent reports
  // null.
  EXPECT_EQ(GetDesktopWindow(), GetAncestor(top, GA_PARENT));
  EXPECT_EQ(nullptr, GetParent(top));
  EXPECT_TRUE(IsChild(top, a1));
  EXPECT_FALSE(IsChild(a1, top));
  EXPECT_FALSE(IsChild(b, a1));
  EXPECT_EQ(b, GetDlgItem(top, 102));
  EXPECT_EQ(nullptr, GetDlgItem(top, 103));  // only direct children

  // The callback captures nothing, so the vector reaches it through the LPARAM.
  std::vector<HWND> found;
  EnumChildWindows(
      top,
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  // The walk goes into each child before its next sibling: a1 comes ahead of b although it was
  // created later.
  EXPECT_EQ((std::vector<HWND>{a, a1, b}), found);
  DWORD pid = 0;
  EXPECT_EQ(GetCurrentThreadId(), GetWindowThreadProcessId(a1, &pid));
}

TEST_F(WindowsTest, WindowWordsAndText) {
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 10, 10));
  // The call returns the previous value, 0 in a new window. The number needs more than 32 bits, so
  // a slot that cut it would be noticed.
  EXPECT_EQ(0, SetWindowLongPtrW(h, GWLP_USERDATA, 0x1234567890LL));
  EXPECT_EQ(0x1234567890LL, GetWindowLongPtrW(h, GWLP_USERDATA));
  // The class has 16 extra bytes and the handler takes the first 8. Offset 8 is the last that fits
  // a pointer-sized value, 8 + 8 = 16; offset 9 would need 17.
  EXPECT_EQ(0, SetWindowLongPtrW(h, 8, -5));  // extra bytes of the class
  EXPECT_EQ(-5, GetWindowLongPtrW(h, 8));
  EXPECT_EQ(0, GetWindowLongPtrW(h, 9));  // would run past the extra bytes
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_INDEX), GetLastError());

  MessageLog::instance().clear();
  LONG old = SetWindowLongW(h, GWL_STYLE, WS_POPUP | WS_BORDER);
  // Masked to the two styles of interest, so other bits in the old style do not matter.
  EXPECT_EQ(static_cast<LONG>(WS_POPUP), old & static_cast<LONG>(WS_POPUP | WS_BORDER));
  EXPECT_EQ((std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}),
            MessageLog::instance().sequence({WM_STYLECHANGING, WM_STYLECHANGED}, h));
  EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & WS_BORDER);

  EXPECT_EQ(4, GetWindowTextLengthW(h));  // "test" from creation
  ASSERT_TRUE(SetWindowTextW(h, L"Brimsel \U0001F310"));
  // Holds 4 characters and the terminator, so the title is cut to Brim.
  WCHAR text[5];
  EXPECT_EQ(4, GetWindowTextW(h, text, 5));
  EXPECT_STREQ(L"Brim", text);
  // Seven letters, a space and U+1F310 make 9: the last character counts once, not as a surrogate
  // pair.
  EXPECT_EQ(9, GetWindowTextLengthW(h));
  EXPECT_EQ(0, GetWindowTextW(reinterpret_cast<HWND>(0x1234), text, 5));
}

}  // namespace
