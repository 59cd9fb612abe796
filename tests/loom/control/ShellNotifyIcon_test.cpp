// The notification icon holder takes its icon away when it goes, also when the owner removed
// the icon already.
#include <windows.h>

#include <shellapi.h>

#include <platform/notify_icons.h>

#include <gtest/gtest.h>

#include <memory>

#include "control/ext/SShellNotifyIcon.h"

namespace {

// A class name can be registered only once in a process, so a static initialiser does it on the
// first call. Each call still makes a new hidden window, which the caller destroys.
HWND ownerWindow() {
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"NotifyIconOwner";
        return RegisterClassExW(&wc);
    }();
    EXPECT_NE(0, atom);
    return CreateWindowExW(0, L"NotifyIconOwner", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                           nullptr);
}

// An icon is identified by its window and its id together, so both must match.
bool shown(HWND hwnd, UINT id) {
    for (const auto& icon : platform::shell::notifyIcons()) {
        if (icon.hwnd == hwnd && icon.id == id) return true;
    }
    return false;
}

void fill(LOOM::SShellNotifyIcon& holder, HWND hwnd) {
    NOTIFYICONDATAW& nid = holder.iconData;
    nid.cbSize = sizeof nid;
    nid.hWnd = hwnd;
    nid.uID = 100;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = 0x84D;
    wcscpy(nid.szTip, L"Brimsel");
}

TEST(ShellNotifyIconTest, TheIconGoesWithItsHolder) {
    HWND owner = ownerWindow();
    auto holder = std::make_unique<LOOM::SShellNotifyIcon>();
    EXPECT_EQ(0u, holder->iconData.cbSize) << "an empty description until the owner fills it";
    fill(*holder, owner);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &holder->iconData));
    ASSERT_TRUE(shown(owner, 100));
    // The holder goes while its owner window still exists, so the icon's disappearance is the
    // holder's doing and not a result of the window's end.
    holder.reset();
    EXPECT_FALSE(shown(owner, 100));
    DestroyWindow(owner);
}

TEST(ShellNotifyIconTest, AnIconTheOwnerRemovedIsNotRemovedTwice) {
    HWND owner = ownerWindow();
    auto holder = std::make_unique<LOOM::SShellNotifyIcon>();
    fill(*holder, owner);
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &holder->iconData));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &holder->iconData));
    // Another icon of the same window stays.
    NOTIFYICONDATAW other = holder->iconData;
    // The copy differs only in its id. A holder that removed icons by window alone would take this
    // one too.
    other.uID = 101;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &other));
    holder.reset();
    EXPECT_TRUE(shown(owner, 101));
    // The successful delete confirms that the icon was still there and leaves none behind for
    // other tests.
    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &other));
    DestroyWindow(owner);
}

}  // namespace
