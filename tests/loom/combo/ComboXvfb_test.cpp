// A combo on a real X server, alone and under a window manager: a click of the pointer opens its
// list under it, the list is refilled while open (as the program does from a fetch the opening
// starts), and a click on an item chooses it and closes the list.
#include <gtest/gtest.h>

#include <platform/display.h>
#include <platform/user_hooks.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "SXml.h"
#include "control/SComboBox.h"
#include "control/SListBox.h"
#include "host_fixture.h"
#include "x_server.h"

using namespace LOOM;

namespace combo_test {
namespace {

// The parameter: whether a window manager runs.
class ComboXvfbTest : public ::testing::TestWithParam<bool> {
protected:
    // A missing server or window manager skips the test, while a display that cannot be opened on
    // a running server fails it. The window manager needs the server up first, and the display is
    // opened last, by the server's name. TearDown runs even after a skip, so it has to cope with
    // any of these steps not having happened.
    void SetUp() override {
        ASSERT_NE(host_test::App(), nullptr);
        platform::user::resetInputState();
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << "no X server for this test: " << why;
        if (GetParam() && !server_.startWindowManager(&why)) GTEST_SKIP() << why;
        ASSERT_TRUE(platform::display::OpenDisplay(server_.name().c_str()));
    }
    // The window goes first and its remaining messages are handled while the display is still
    // open; closing the display comes last. Both checks cover a SetUp that stopped early.
    void TearDown() override {
        if (host_.GetHwnd()) host_.DestroyWindow();
        Pump();
        if (platform::display::DisplayIsOpen()) platform::display::CloseDisplay();
    }

    // Empties the message queue without waiting. The loop's filters see each message first, and
    // one they take is neither translated nor dispatched.
    static void Pump() {
        MSG msg;
        SMessageLoop* loop = host_test::App()->GetMessageLoop();
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (loop && loop->FilterMessage(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Handles messages until the condition holds, or gives up after 30 seconds. The condition is
    // tested at least once, after the queue has been emptied.
    static bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            Pump();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            // The wait ends after 20 ms even if no message comes, so conditions that no message
            // announces, such as a pixel on the server, are still tested again.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
    }
    // The click is made on the X server itself and not injected into the platform layer, so it
    // takes the whole way a user's click takes. The point is in screen coordinates.
    bool ClickAt(POINT screen) {
        return server_.xdotool({"mousemove", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
    }

    xtest::XServer server_;
    host_test::RecordingHost host_{nullptr};
};

TEST_P(ComboXvfbTest, PointerOpensTheListAndPicksAnItemOfTheRefilledList) {
    const RECT at{200, 150, 500, 400};
    ASSERT_NE(host_.Create(nullptr, WS_POPUP, 0, at.left, at.top, at.right - at.left, at.bottom - at.top), nullptr);
    const char* xml =
        "<LOOM><root colorBkgnd=\"#ffffff\" font=\"face:Noto Sans,size:14\">"
        "<combobox name=\"combo\" pos=\"20,20,@200,@30\" animateTime=\"0\" colorBkgnd=\"#eeeeee\" curSel=\"0\">"
        "<listStyle itemHeight=\"26\" colorItemBkgnd=\"#ffffff\" colorItemSelBkgnd=\"#2563eb\" colorSelText=\"#ffffff\"/>"
        "<items><item text=\"Tokyo\"/><item text=\"Frankfurt\"/><item text=\"California\"/></items>"
        "</combobox></root></LOOM>";
    SXmlDoc doc;
    ASSERT_TRUE(doc.LoadBuffer(xml, std::strlen(xml)));
    ASSERT_TRUE(host_.InitFromLayoutXml(XmlChild(doc, L"LOOM"), at.right - at.left, at.bottom - at.top));
    ::SetWindowPos(host_.GetHwnd(), nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                   SWP_NOZORDER | SWP_SHOWWINDOW);
    // The native window has to exist on the server before a pointer click can reach it, so the
    // test waits for it and then flushes the drawing requests.
    ASSERT_TRUE(PumpUntil([&] { return platform::display::XWindowOf(host_.GetHwnd()) != 0; }));
    ASSERT_TRUE(platform::display::FlushDisplay(30000));
    SComboBox* combo = host_.FindChildByName2<SComboBox>(L"combo");
    ASSERT_NE(combo, nullptr);
    // -2 means that nothing was heard. It differs from every row index and from -1, which stands
    // for no selection.
    int chosen = -2;
    host_.onEvent = [&](EventArgs* args) -> BOOL {
        if (args->GetID() == EventCBSelChange::EventID) chosen = static_cast<EventCBSelChange*>(args)->curSel_;
        return FALSE;
    };

    // The combo covers 20 to 220 across and 20 to 50 down in the host, so (120, 35) is its centre.
    ASSERT_TRUE(ClickAt(POINT{at.left + 120, at.top + 35}));
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDropDownWnd() && IsWindowVisible(combo->GetDropDownWnd()->GetHwnd()); }))
        << "the list never opened";
    RECT list{};
    GetWindowRect(combo->GetDropDownWnd()->GetHwnd(), &list);
    EXPECT_EQ(list.top, at.top + 50) << "right under the combo";
    EXPECT_EQ(list.bottom - list.top, 3 * 26);
    // The selected first row, in the list's selection colour, right under the combo, once the
    // server shows what was painted.
    xtest::Shot shot;
    // The shot covers just the host's rectangle, so its pixel coordinates are relative to the
    // host's top left corner. The flush comes first so that pending drawing is sent before the
    // picture is taken.
    auto grab = [&] {
        platform::display::FlushDisplay(30000);
        return server_.grabRoot(at.left, at.top, at.right - at.left, at.bottom - at.top, &shot);
    };
    // The list starts at y = 50 and its rows are 26 high, so y = 63 is the middle of the first
    // row. The picture is taken again until the colour arrives, because painting may still be
    // under way when the window first counts as visible.
    EXPECT_TRUE(PumpUntil([&] { return grab() && shot.at(150, 50 + 13) == 0x2563EBu; }))
        << std::hex << shot.at(150, 50 + 13);
    EXPECT_EQ(shot.at(150, 50 + 26 + 13), 0xFFFFFFu) << "an unselected row";
    // Kept beside the test for a person to look at.
    xtest::savePng(shot, GetParam() ? "combo-xvfb-open-wm.png" : "combo-xvfb-open.png");

    SListBox* items = combo->GetListBox();
    // Emptying the list also loses its selection, so row 0 is chosen again after the three items
    // are back. The window stays open throughout.
    items->DeleteAll();
    for (const wchar_t* text : {L"Tokyo", L"Frankfurt", L"California"}) items->AddString(text, 0, 0);
    combo->SetCurSel(0);
    // Forgets what the refill reported, so that its selection of row 0 cannot pass for the user's
    // pick.
    chosen = -2;
    Pump();

    // 2 * 26 + 13 = 65 below the top of the list is the middle of the third row, California. The
    // rectangle read before the refill still fits, as the number of rows is the same.
    ASSERT_TRUE(ClickAt(POINT{list.left + 60, list.top + 2 * 26 + 13}));
    ASSERT_TRUE(PumpUntil([&] { return combo->GetDropDownWnd() == nullptr; })) << "the list never closed";
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(combo->GetWindowText(), L"California");
}

// Turns the parameter into the suffix of the test's name, so that a report tells the two runs
// apart.
std::string ManagerName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "openbox" : "none"; }
INSTANTIATE_TEST_SUITE_P(WindowManager, ComboXvfbTest, ::testing::Values(false, true), ManagerName);

}  // namespace
}  // namespace combo_test
