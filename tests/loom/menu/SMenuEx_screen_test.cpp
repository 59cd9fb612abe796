// The framework-drawn popup menu on an X server of the test's own, chosen as a person would:
// xdotool points and clicks, and the menu returns that command; a click away returns 0 and
// still reaches the window under it; a sub-menu opens on hover. The menu of a notification
// icon docked in a real tray opens on the icon's click and chooses a command the same way.
// The popups as they showed stay in <build>/menu-screens for a person to look at.
#include <gtest/gtest.h>

#include <platform/display.h>

#include <functional>
#include <string>
#include <vector>

#include "../../platform/display/x_server.h"
#include "SXml.h"
#include "control/SMenuEx.h"
#include "control/ext/SShellNotifyIcon.h"
#include "host_fixture.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

const char kMenuXml[] = R"(<menuRoot itemHeight="24" iconBarWidth="24" minWidth="140" margin="1,1,1,1"
    colorBorder="#888888" colorBkgnd="#ffffff" font="size:13" colorText="#000000" colorTextSel="#ffffff">
  <menuItem id="1">Open</menuItem>
  <menuItem id="2">Settings</menuItem>
  <sep/>
  <menuItem id="5">More
    <menuItem id="51">First</menuItem>
    <menuItem id="52">Second</menuItem>
  </menuItem>
  <menuItem id="3">Quit</menuItem>
</menuRoot>)";

constexpr int kMenuX = 500;
constexpr int kMenuY = 300;
constexpr UINT_PTR kActTimer = 0x51;
constexpr UINT_PTR kGiveUpTimer = 0x52;
constexpr UINT kTrayCallback = WM_USER + 0x4D;
constexpr UINT kTrayIconId = 7;

using Args = std::vector<std::string>;
// One step of a person's input, worked out when it is due (menus show only once opened); an
// empty answer means "not yet": the step is tried again on the next tick.
using Step = std::function<Args()>;

struct ScreenRun {
    xtest::XServer* server = nullptr;
    std::vector<Step> steps;
    size_t next = 0;
    bool acted = false;
    bool gaveUp = false;
    std::string shot;  // file name for the screen as it is before the last step
    RECT shotPart{};
    std::vector<UINT> ownerClicks;  // WM_LBUTTONDOWN and WM_RBUTTONDOWN the owner got
    std::vector<WPARAM> commands;   // WM_COMMAND the owner got
    std::vector<LPARAM> trayMessages;
    std::function<void()> onTrayRightClick;
};
ScreenRun gRun;

void SaveShot() {
    if (gRun.shot.empty()) return;
    platform::display::FlushDisplay(2000);
    const RECT& r = gRun.shotPart;
    xtest::Shot shot;
    if (gRun.server->grabRoot(r.left, r.top, r.right - r.left, r.bottom - r.top, &shot)) {
        EXPECT_TRUE(xtest::savePng(shot, std::string(HARLUNE_MENU_SCREENS_DIR) + "/" + gRun.shot));
    }
    gRun.shot.clear();
}

void CALLBACK ActOnScreen(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    if (gRun.next >= gRun.steps.size()) {
        KillTimer(hwnd, id);
        return;
    }
    Args args = gRun.steps[gRun.next]();
    if (args.empty()) return;
    if (gRun.next + 1 == gRun.steps.size()) SaveShot();
    ++gRun.next;
    gRun.acted = gRun.server->xdotool(args);
    if (!gRun.acted) KillTimer(hwnd, id);
}

// Input that never reached the menu must fail the test, not hang it.
void CALLBACK GiveUp(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    gRun.gaveUp = true;
    SMenuEx::EndMenu(0);
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        gRun.ownerClicks.push_back(message);
        return 0;
    case WM_COMMAND:
        gRun.commands.push_back(wParam);
        return 0;
    case kTrayCallback:
        if (lParam != WM_MOUSEMOVE) gRun.trayMessages.push_back(lParam);
        // As the program does: the menu opens while the right button is still down.
        if (lParam == WM_RBUTTONDOWN && gRun.onTrayRightClick) {
            auto open = std::move(gRun.onTrayRightClick);
            gRun.onTrayRightClick = nullptr;
            open();
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// The centre of an item of a shown menu, on the screen.
POINT ItemCentre(SMenuEx* menu, int id) {
    SWindow* item = menu ? menu->GetMenuRoot()->FindChildById(id) : nullptr;
    if (!item) return POINT{-1, -1};
    RECT rc = item->GetWindowRect();
    POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    ClientToScreen(menu->GetHwnd(), &pt);
    return pt;
}

SMenuEx* SubMenuOf(SMenuEx* menu, int id) {
    SWindow* item = menu->GetMenuRoot()->FindChildById(id);
    return item ? static_cast<SMenuExItem*>(item)->GetSubMenu() : nullptr;
}

bool Shown(SMenuEx* menu) {
    return menu && IsWindowVisible(menu->GetHwnd()) && gRun.server->isViewable(platform::display::XWindowOf(menu->GetHwnd()));
}

Args Move(POINT pt) { return {"mousemove", "--sync", std::to_string(pt.x), std::to_string(pt.y)}; }
Args Click(POINT pt) { return {"mousemove", "--sync", std::to_string(pt.x), std::to_string(pt.y), "click", "1"}; }

// A click on an item once its menu is on the screen.
Step ClickItem(std::function<SMenuEx*()> menu, int id) {
    return [menu, id]() -> Args {
        SMenuEx* m = menu();
        if (!Shown(m)) return {};
        return Click(ItemCentre(m, id));
    };
}

class SMenuExOnScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host_test::App(), nullptr);
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(platform::display::OpenDisplay(server_.name().c_str())) << server_.name();
        LoadSystemResourcesOnce();
        static ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = L"MenuExScreenOwner";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(atom, 0);
        owner_ = CreateWindowExW(0, L"MenuExScreenOwner", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetForegroundWindow(owner_);
        gRun = ScreenRun{};
        gRun.server = &server_;
    }
    void TearDown() override {
        menu_.reset();
        if (owner_) DestroyWindow(owner_);
        if (platform::display::DisplayIsOpen()) platform::display::CloseDisplay();
        gRun = ScreenRun{};
    }

    // A new menu for every run, as the program makes one for each opening; the display has
    // taken in its creation (and reported it back) before it is shown.
    SMenuEx* Load(const char* xml) {
        menu_.reset(new SMenuEx());
        SXmlDoc doc;
        EXPECT_TRUE(doc.load_string(xml));
        EXPECT_TRUE(menu_->LoadMenu(doc.document_element(), owner_));
        EXPECT_TRUE(platform::display::FlushDisplay(2000));
        return menu_.get();
    }
    SMenuEx* LoadResource(const wchar_t* id) {
        menu_.reset(new SMenuEx());
        EXPECT_TRUE(menu_->LoadMenu(id, owner_));
        EXPECT_TRUE(platform::display::FlushDisplay(2000));
        return menu_.get();
    }

    void StartActing(std::vector<Step> steps, const char* shot) {
        gRun.steps = std::move(steps);
        gRun.next = 0;
        gRun.acted = gRun.gaveUp = false;
        gRun.shot = shot ? shot : "";
        gRun.shotPart = RECT{kMenuX - 10, kMenuY - 10, kMenuX + 360, kMenuY + 180};
        SetTimer(owner_, kActTimer, 300, ActOnScreen);
        SetTimer(owner_, kGiveUpTimer, 10000, GiveUp);
    }
    void StopActing() {
        KillTimer(owner_, kActTimer);
        KillTimer(owner_, kGiveUpTimer);
        EXPECT_TRUE(gRun.acted) << "xdotool did not run";
        EXPECT_EQ(gRun.next, gRun.steps.size()) << "steps left undone";
        EXPECT_FALSE(gRun.gaveUp) << "the menu did not end on the input";
    }

    // Shows the menu at (kMenuX, kMenuY) while the steps run; the command it returned.
    int TrackWhile(std::vector<Step> steps, const char* shot = nullptr) {
        StartActing(std::move(steps), shot);
        const int chosen = menu_->TrackPopupMenu(TPM_RETURNCMD, kMenuX, kMenuY, owner_);
        StopActing();
        // A click away stays queued for its window: the owner's own loop takes it.
        Pump(300);
        return chosen;
    }

    static void Pump(DWORD ms) {
        const ULONGLONG end = GetTickCount64() + ms;
        while (GetTickCount64() < end) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }

    xtest::XServer server_;
    HWND owner_ = nullptr;
    std::unique_ptr<SMenuEx> menu_;
};

TEST_F(SMenuExOnScreenTest, AClickOnAnItemReturnsItsCommandAndAClickAwayReturnsZeroAndReachesItsWindow) {
    auto menu = [this] { return menu_.get(); };
    Load(kMenuXml);
    EXPECT_EQ(TrackWhile({ClickItem(menu, 2)}, "menuex.png"), 2);
    EXPECT_TRUE(gRun.ownerClicks.empty());

    Load(kMenuXml);
    EXPECT_EQ(TrackWhile({[&]() -> Args { return Shown(menu()) ? Click(POINT{150, 150}) : Args{}; }}), 0)
        << "a click on the owner, away from the menu";
    EXPECT_EQ(gRun.ownerClicks, std::vector<UINT>{WM_LBUTTONDOWN}) << "the click still reaches the owner";

    // Opened under the pointer, as the program's menu button opens it, and chosen next.
    Load(kMenuXml);
    ASSERT_TRUE(server_.xdotool(Move(POINT{kMenuX, kMenuY})));
    EXPECT_EQ(TrackWhile({ClickItem(menu, 3)}), 3) << "a later menu still takes its click";
}

TEST_F(SMenuExOnScreenTest, ASubMenuOpensOnHoverAndItsItemIsChosen) {
    auto menu = [this] { return menu_.get(); };
    auto sub = [this] { return SubMenuOf(menu_.get(), 5); };
    Load(kMenuXml);
    EXPECT_EQ(TrackWhile({[&]() -> Args { return Shown(menu()) ? Move(ItemCentre(menu(), 5)) : Args{}; },
                          // No click on "More": the hover alone opens it.
                          ClickItem(sub, 52)},
                         "menuex-sub.png"),
              52);
    EXPECT_FALSE(IsWindowVisible(sub()->GetHwnd())) << "hidden with its menu";
}

// The program's tray menu, opened from a notification icon docked in trayer by a right click.
TEST_F(SMenuExOnScreenTest, TheTrayIconsMenuOpensOnItsClickAndChoosesACommand) {
    std::string why;
    if (!server_.startTray(&why)) GTEST_SKIP() << why;
    HICON icon = LoadIconW(nullptr, IDI_APPLICATION);
    SShellNotifyIcon holder;
    NOTIFYICONDATAW& nid = holder.iconData;
    nid.cbSize = sizeof nid;
    nid.hWnd = owner_;
    nid.uID = kTrayIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kTrayCallback;
    nid.hIcon = icon;
    wcscpy(nid.szTip, L"Brimsel");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &nid));
    Window iconWindow = 0;
    for (int i = 0; i < 300 && !(iconWindow && server_.isViewable(iconWindow)); ++i) {
        Pump(20);
        iconWindow = static_cast<Window>(platform::display::XWindowOfNotifyIcon(owner_, kTrayIconId));
    }
    ASSERT_TRUE(iconWindow && server_.isViewable(iconWindow)) << "the icon never docked";
    XWindowAttributes a{};
    Window child;
    int x = 0, y = 0;
    ASSERT_TRUE(XGetWindowAttributes(server_.dpy(), iconWindow, &a));
    ASSERT_TRUE(XTranslateCoordinates(server_.dpy(), iconWindow, DefaultRootWindow(server_.dpy()), a.width / 2,
                                      a.height / 2, &x, &y, &child));

    // A left click on the icon reaches the window.
    ASSERT_TRUE(server_.xdotool(Click(POINT{x, y})));
    for (int i = 0; i < 100 && gRun.trayMessages.size() < 2; ++i) Pump(20);
    EXPECT_EQ(gRun.trayMessages, (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));

    // A right click opens the menu at the pointer (top right of the screen: it opens to the
    // left); its "Exit" is chosen with the pointer.
    int tracked = -1;
    gRun.onTrayRightClick = [&] {
        POINT cursor{};
        GetCursorPos(&cursor);
        LoadResource(L"SMENUEX:MENU");
        StartActing({ClickItem([this] { return menu_.get(); }, 1)}, "tray-menu.png");
        gRun.shotPart = RECT{x - 200, 0, 1280, y + 140};
        tracked = menu_->TrackPopupMenu(0, cursor.x, cursor.y, owner_);
        StopActing();
    };
    gRun.trayMessages.clear();
    ASSERT_TRUE(server_.xdotool({"click", "3"}));
    for (int i = 0; i < 500 && tracked < 0; ++i) Pump(20);
    EXPECT_EQ(tracked, 1) << "the command was sent";
    EXPECT_EQ(gRun.commands, std::vector<WPARAM>{1}) << "Exit";
    ASSERT_FALSE(gRun.trayMessages.empty());
    EXPECT_EQ(gRun.trayMessages.front(), WM_RBUTTONDOWN);
    Shell_NotifyIconW(NIM_DELETE, &nid);
}

}  // namespace
}  // namespace menu_test
