// Menu handles and their items: building, finding by position and by command through the
// sub-menus, states, item information, the menu's own data, and stale handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MenuItems, BuildFindAndChangeItems) {
  HMENU menu = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(AppendMenuW(sub, MF_STRING, 21, L"Deep"));
  ASSERT_TRUE(AppendMenuW(menu, MF_STRING, 1, L"&Cut\tCtrl+X"));
  ASSERT_TRUE(AppendMenuW(menu, MF_SEPARATOR, 0, nullptr));
  ASSERT_TRUE(AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"More"));
  // For an owner-drawn item the last argument is application data, not text; it is read back below
  // as dwItemData.
  ASSERT_TRUE(AppendMenuW(menu, MF_OWNERDRAW | MF_CHECKED, 3, reinterpret_cast<LPCWSTR>(0x1234)));
  ASSERT_TRUE(InsertMenuW(menu, 0, MF_BYPOSITION | MF_STRING, 7, L"First"));
  // By command, 3 names the owner-drawn item's ID and not a position, so the new item lands just
  // before that one.
  ASSERT_TRUE(InsertMenuW(menu, 3, MF_BYCOMMAND | MF_STRING, 8, L"Before owner-drawn"));

  EXPECT_EQ(GetMenuItemCount(menu), 6);
  // [7 First] [1 Cut] [separator] [More: 21] [8] [3 owner-drawn]
  EXPECT_EQ(GetMenuItemID(menu, 0), 7u);
  EXPECT_EQ(GetMenuItemID(menu, 1), 1u);
  EXPECT_EQ(GetMenuItemID(menu, 3), static_cast<UINT>(-1)) << "a popup has no command";
  EXPECT_EQ(GetMenuItemID(menu, 4), 8u);
  EXPECT_EQ(GetMenuItemID(menu, 5), 3u);
  EXPECT_EQ(GetMenuItemID(menu, 6), static_cast<UINT>(-1)) << "past the end";
  EXPECT_EQ(GetSubMenu(menu, 3), sub);

  // By command, the search goes through sub-menus.
  EXPECT_EQ(EnableMenuItem(menu, 21, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  // EnableMenuItem returns the state before the change, so getting MF_GRAYED back proves that the
  // previous call reached item 21 inside the sub-menu.
  EXPECT_EQ(EnableMenuItem(menu, 21, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND | MF_GRAYED), -1) << "no such item";
  EXPECT_EQ(CheckMenuItem(menu, 3, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYCOMMAND) & (MF_CHECKED | MF_OWNERDRAW), static_cast<UINT>(MF_OWNERDRAW));
  // The same number 3 means the owner-drawn item by command, but the "More" popup by position.
  EXPECT_EQ(GetMenuState(menu, 3, MF_BYPOSITION) & MF_POPUP, static_cast<UINT>(MF_POPUP));

  MENUITEMINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_DATA;
  wchar_t buffer[5];
  info.dwTypeData = buffer;
  // The size counts the terminator: five characters hold "&Cut" and the null, and cch comes back
  // as 4, the characters copied.
  info.cch = 5;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 1, FALSE, &info));
  EXPECT_STREQ(buffer, L"&Cut") << "cut to the buffer";
  EXPECT_EQ(info.cch, 4u);
  // With no buffer the call copies no text but still fills in the type and data. TRUE makes 5 a
  // position, which is the owner-drawn item.
  info.dwTypeData = nullptr;
  info.cch = 0;
  ASSERT_TRUE(GetMenuItemInfoW(menu, 5, TRUE, &info));
  EXPECT_EQ(info.dwItemData, 0x1234u);
  EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
  EXPECT_FALSE(GetMenuItemInfoW(menu, 42, FALSE, &info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));

  MENUITEMINFOW add{};
  add.cbSize = sizeof(add);
  add.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
  add.wID = 9;
  add.fState = MFS_GRAYED;
  wchar_t label[] = L"Added";
  add.dwTypeData = label;
  ASSERT_TRUE(InsertMenuItemW(menu, 0, TRUE, &add));
  EXPECT_EQ(GetMenuItemID(menu, 0), 9u);
  EXPECT_TRUE(GetMenuState(menu, 9, MF_BYCOMMAND) & MF_GRAYED);

  // Removing item 9 from the front shifts the others back, so position 3 is "More" again for the
  // deletion below.
  ASSERT_TRUE(RemoveMenu(menu, 9, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(menu), 6);
  // DeleteMenu destroys the sub-menu along with its item, whereas RemoveMenu would only detach it.
  // That is why sub needs no DestroyMenu of its own.
  ASSERT_TRUE(DeleteMenu(menu, 3, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(sub)) << "deleting a popup item destroys its menu";
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_FALSE(IsMenu(menu));
}

TEST(MenuItems, MenuDataHelpIdsAndStaleHandles) {
  HMENU menu = CreatePopupMenu();
  MENUINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = MIM_MENUDATA;
  info.dwMenuData = 0xABCD;
  ASSERT_TRUE(SetMenuInfo(menu, &info));
  ASSERT_TRUE(SetMenuContextHelpId(menu, 77));
  MENUINFO back{};
  back.cbSize = sizeof(back);
  back.fMask = MIM_MENUDATA | MIM_HELPID;
  ASSERT_TRUE(GetMenuInfo(menu, &back));
  EXPECT_EQ(back.dwMenuData, 0xABCDu);
  EXPECT_EQ(back.dwContextHelpID, 77u);
  // The structure was accepted a moment ago with its real size, so only cbSize can cause this
  // refusal.
  back.cbSize = 3;
  EXPECT_FALSE(GetMenuInfo(menu, &back)) << "a wrong size is refused";

  HMENU parent = CreatePopupMenu();
  // From here the parent owns menu and destroys it with itself, which makes both handles stale for
  // the checks below.
  ASSERT_TRUE(AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"Sub"));
  ASSERT_TRUE(DestroyMenu(parent));
  EXPECT_FALSE(IsMenu(menu)) << "destroying a menu destroys its sub-menus";
  HMENU fresh = CreatePopupMenu();
  EXPECT_NE(fresh, menu) << "handles are never reused";
  EXPECT_NE(fresh, parent);
  EXPECT_FALSE(AppendMenuW(menu, MF_STRING, 1, L"x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
  // A dead handle is refused as a sub-menu too, not just as the menu to change.
  EXPECT_FALSE(AppendMenuW(fresh, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), L"dead sub"));
  // A dead menu gives -1, which sets it apart from an empty menu's 0.
  EXPECT_EQ(GetMenuItemCount(menu), -1);
  EXPECT_FALSE(DestroyMenu(menu));
  DestroyMenu(fresh);
}

}  // namespace
