// The owner-drawn native menu on an X server of the test's own, chosen as a person would:
// xdotool points and clicks at an item, or presses keys, and the menu returns that command.
// The menu sets no colours of its own: it shows in the system's menu colours.
// The popup as it showed stays in <build>/menu-screens for a person to look at.
#include <gtest/gtest.h>

#include <platform/display.h>

#include <string>

#include "../../platform/display/x_server.h"
#include "SXml.h"
#include "control/SNativeMenu.h"
#include "host_fixture.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

const char kMenuXml[] = R"(<menu itemHeight="24" font="size:13">
  <item id="1">&amp;Cut</item>
  <item id="2">Copy</item>
  <sep/>
  <item id="3">Paste</item>
</menu>)";

constexpr int kMenuX = 500;
constexpr int kMenuY = 300;
constexpr UINT_PTR kActTimer = 0x51;
constexpr UINT_PTR kGiveUpTimer = 0x52;

// What the owner's timer does once the popup is on the screen.
xtest::XServer* gServer = nullptr;
std::vector<std::string> gActions;
bool gActed = false;
bool gShotSaved = false;

void CALLBACK ActOnScreen(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    UpdateWindow(WindowFromPoint(POINT{kMenuX + 5, kMenuY + 5}));
    platform::display::FlushDisplay(2000);
    xtest::Shot shot;
    if (gServer->grabRoot(kMenuX - 10, kMenuY - 10, 200, 120, &shot)) {
        gShotSaved = xtest::savePng(shot, std::string(HARLUNE_MENU_SCREENS_DIR) + "/native-menu.png");
    }
    gActed = gServer->xdotool(gActions);
}

// Input that never reached the menu must fail the test, not hang it.
void CALLBACK GiveUp(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    EndMenu();
}

class NativeMenuOnScreenTest : public ::testing::Test {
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
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"MenuScreenOwner";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(atom, 0);
        owner_ = CreateWindowExW(0, L"MenuScreenOwner", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        SetForegroundWindow(owner_);
        gServer = &server_;
        gActed = gShotSaved = false;
        SXmlDoc doc;
        ASSERT_TRUE(doc.load_string(kMenuXml));
        ASSERT_TRUE(menu_.LoadMenu(doc.document_element()));
    }
    void TearDown() override {
        if (owner_) DestroyWindow(owner_);
        if (platform::display::DisplayIsOpen()) platform::display::CloseDisplay();
        gServer = nullptr;
    }
    // Runs the menu while xdotool acts on it; the command it returned.
    int TrackWhile(std::vector<std::string> actions) {
        gActions = std::move(actions);
        SetTimer(owner_, kActTimer, 400, ActOnScreen);
        SetTimer(owner_, kGiveUpTimer, 10000, GiveUp);
        const int chosen = menu_.TrackPopupMenu(TPM_RETURNCMD, kMenuX, kMenuY, owner_);
        KillTimer(owner_, kGiveUpTimer);
        EXPECT_TRUE(gActed) << "xdotool did not run";
        return chosen;
    }

    xtest::XServer server_;
    HWND owner_ = nullptr;
    SNativeMenu menu_;
};

TEST_F(NativeMenuOnScreenTest, APersonClicksAnItemOrPicksOneByKey) {
    // Keys reach the window under the pointer (no window manager gives the focus): the owner.
    EXPECT_EQ(TrackWhile({"mousemove", "--sync", "150", "150", "key", "--delay", "30", "Down", "Down", "Down", "Return"}), 3)
        << "the separator is skipped";
    EXPECT_EQ(TrackWhile({"key", "c"}), 1) << "the access key of &Cut";
    EXPECT_EQ(TrackWhile({"key", "Escape"}), 0);
    // The second item's middle: below the first item and the popup's one-pixel frame.
    const int copyY = kMenuY + 1 + 24 + 12;
    EXPECT_EQ(TrackWhile({"mousemove", "--sync", std::to_string(kMenuX + 30), std::to_string(copyY), "click", "1"}), 2);
    EXPECT_TRUE(gShotSaved);
}

}  // namespace
}  // namespace menu_test
