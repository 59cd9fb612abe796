// Hosts as real top-level windows on an X server of the test's own (Xvfb), driven with xdotool
// as a person would: what the screen shows against the host's cache, clicks, typing, Alt+F4,
// sizing by the window manager and translucent hosts. Screenshots stay in <build>/host-screens.
// The test framework comes before Xlib, whose macros clash with its names.
#include "host_fixture.h"

#include <platform/display.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "../../platform/display/x_server.h"
#include "SMessageBoxImpl.h"
#include "STipCtrl.h"
#include "SXml.h"

using namespace LOOM;

namespace host_test {
namespace {

std::string Utf8(const std::wstring& text) {
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, &out[0], n, nullptr, nullptr);
    return out;
}

// A focusable field that shows what is typed into it, as an edit box would.
class TypingField : public SWindow {
public:
    std::wstring typed;

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_CHAR && wParam >= 0x20) {
            typed.push_back(static_cast<wchar_t>(wParam));
            SetWindowText(typed.c_str());
            return TRUE;
        }
        return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    }
};

// A host that counts the moves its caption starts.
class MovingHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override {
        if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MOVE) ++moves;
        return RecordingHost::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);
    }
    int moves = 0;
};

class HostOnDisplayTest : public HostTest {
protected:
    // A real clock and a display instead of the headless fixture's virtual time.
    void SetUp() override {
        ASSERT_NE(App(), nullptr);
        std::string why;
        if (!server_.start(&why)) GTEST_SKIP() << why;
    }
    void TearDown() override {
        Pump();
        if (platform::display::DisplayIsOpen()) platform::display::CloseDisplay();
    }
    void OpenDisplay() { ASSERT_TRUE(platform::display::OpenDisplay(server_.name().c_str())) << server_.name(); }

    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            Pump();
            if (done()) return true;
            platform::display::FlushDisplay(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Pump();
        return done();
    }
    // Lets the host paint and the display show every change made so far.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            Pump();
            ASSERT_TRUE(platform::display::FlushDisplay(30000));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Pump();
    }

    // Creates the host (unless it was) and waits until the screen shows it.
    HWND Show(RecordingHost& host) {
        HWND hwnd = host.GetHwnd() ? host.GetHwnd() : host.Create(nullptr, 0, 0, 0, 0);
        EXPECT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        EXPECT_TRUE(PumpUntil([&] { return XOf(hwnd) && server_.isViewable(XOf(hwnd)); })) << "never mapped";
        Settle();
        return hwnd;
    }
    static Window XOf(HWND hwnd) { return static_cast<Window>(platform::display::XWindowOf(hwnd)); }

    bool HasXFocus(HWND hwnd) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(server_.dpy(), &focus, &revert);
        return focus == XOf(hwnd);
    }

    void ClickAt(HWND hwnd, int x, int y) {
        ASSERT_TRUE(server_.xdotool({"mousemove", "--window", std::to_string(XOf(hwnd)), std::to_string(x),
                                     std::to_string(y), "click", "1"}));
    }

    // Pixels of the X window that differ from the host's cache (-1 when the sizes differ).
    int DifferingPixels(SHostWnd& host, xtest::Shot* shot) {
        if (!server_.grabWindow(XOf(host.GetHwnd()), shot)) return -1;
        RECT rc{};
        GetClientRect(host.GetHwnd(), &rc);
        if (shot->width != rc.right || shot->height != rc.bottom) return -1;
        int differing = 0;
        for (int y = 0; y < shot->height; ++y) {
            for (int x = 0; x < shot->width; ++x) differing += shot->at(x, y) != (CachePixel(host, x, y) & 0xFFFFFF);
        }
        return differing;
    }

    void KeepShot(const xtest::Shot& shot, const char* label) {
        EXPECT_TRUE(xtest::savePng(shot, std::string(HARLUNE_HOST_SCREENS_DIR "/") + label + ".png"));
    }

    xtest::XServer server_;
};

TEST_F(HostOnDisplayTest, AnOpaqueHostIsMappedWithItsTitleAndShowsItsCache) {
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = Show(host);
    EXPECT_EQ(server_.textProperty(XOf(hwnd), "_NET_WM_NAME"), "Brimsel");
    xtest::Shot shot;
    EXPECT_EQ(DifferingPixels(host, &shot), 0);
    KeepShot(shot, "host_main");
    EXPECT_EQ(shot.at(30, 245), 0x2E8B57u) << "the connect button is on the screen";
    host.DestroyWindow();
}

// The layout's title (not ASCII) and big icon reach the window manager's properties.
TEST_F(HostOnDisplayTest, TheLayoutsTitleAndIconAreTheWindows) {
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_icon");
    HWND hwnd = Show(host);
    EXPECT_EQ(server_.textProperty(XOf(hwnd), "_NET_WM_NAME"), "Brimsel \xE2\x9C\x93");
    ASSERT_TRUE(PumpUntil([&] { return !server_.longProperty(XOf(hwnd), "_NET_WM_ICON").empty(); }))
        << "no icon on the window";
    const std::vector<long> icon = server_.longProperty(XOf(hwnd), "_NET_WM_ICON");
    ASSERT_EQ(icon.size(), 2u + 32u * 32u);
    EXPECT_EQ(icon[0], 32);
    EXPECT_EQ(icon[1], 32);
    int opaque = 0;
    for (size_t i = 2; i < icon.size(); ++i) opaque += (static_cast<uint32_t>(icon[i]) >> 24) == 0xFF;
    EXPECT_GT(opaque, 100) << "the icon's pixels are not on the window";
    host.DestroyWindow();
}

TEST_F(HostOnDisplayTest, ClicksAndTypingReachTheTree) {
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_main");
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    auto* field = new TypingField();
    host.InsertChild(field);
    field->ApplyAttribute(L"id", L"102", FALSE);
    field->ApplyAttribute(L"pos", L"24,380,-24,420", FALSE);
    field->ApplyAttribute(L"focusable", L"1", FALSE);
    field->ApplyAttribute(L"colorBkgnd", L"#ffffff", FALSE);
    field->ApplyAttribute(L"colorBorder", L"#808080", FALSE);
    field->ApplyAttribute(L"margin", L"1", FALSE);
    field->ApplyAttribute(L"font", L"face:Noto Sans,size:16", FALSE);
    HWND hwnd = Show(host);

    ClickAt(hwnd, 100, 270);
    ASSERT_TRUE(PumpUntil([&] { return !host.commands.empty(); })) << "the click never reached the button";
    EXPECT_EQ(host.commands.back(), 100);
    host.commands.clear();
    ClickAt(hwnd, 100, 340);
    ClickAt(hwnd, 100, 400);
    ASSERT_TRUE(PumpUntil([&] { return host.GetFocusSwnd() == field->GetHandle(); })) << "the field took no focus";
    EXPECT_EQ(host.commands, std::vector<int>{102}) << "only the field's click is a command, not the disabled one's";

    ASSERT_TRUE(PumpUntil([&] { return HasXFocus(hwnd); })) << "the host never got the X focus";
    const std::wstring text = L"Zürich ñ 東京";
    ASSERT_TRUE(server_.xdotool({"type", "--delay", "60", Utf8(text)}));
    ASSERT_TRUE(PumpUntil([&] { return field->typed.size() >= text.size(); })) << Utf8(field->typed);
    EXPECT_EQ(Utf8(field->typed), Utf8(text));
    Settle();
    xtest::Shot shot;
    EXPECT_EQ(DifferingPixels(host, &shot), 0);
    KeepShot(shot, "typed");
    host.DestroyWindow();
}

// A tip shows on the screen after the mouse rests on its window, as a window of its own below
// the mouse, with its text drawn.
TEST_F(HostOnDisplayTest, TheToolTipShowsWhereTheMouseRests) {
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = Show(host);
    auto* tip = static_cast<STipCtrl*>(host.GetToolTip());
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(server_.xdotool({"mousemove", "--window", std::to_string(XOf(hwnd)), "100", "150", "sleep", "0.1",
                                 "mousemove_relative", "1", "0"}));
    ASSERT_TRUE(PumpUntil([&] {
        return IsWindowVisible(tip->GetHwnd()) && XOf(tip->GetHwnd()) && server_.isViewable(XOf(tip->GetHwnd()));
    })) << "the tip never showed";
    Settle();
    RECT frame{}, rc{};
    GetWindowRect(hwnd, &frame);
    GetWindowRect(tip->GetHwnd(), &rc);
    EXPECT_GE(rc.top, frame.top + 150) << "below the mouse";
    EXPECT_LE(rc.right, 1280);
    EXPECT_LE(rc.bottom, 800);
    xtest::Shot shot;
    ASSERT_TRUE(server_.grabWindow(XOf(tip->GetHwnd()), &shot));
    EXPECT_EQ(shot.width, rc.right - rc.left);
    int dark = 0;
    for (uint32_t p : shot.pixels) dark += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200;
    EXPECT_GT(dark, 20) << "no text in the tip";
    KeepShot(shot, "tooltip");
    host.DestroyWindow();
}

TEST_F(HostOnDisplayTest, AltF4ClosesTheHost) {
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = Show(host);
    ASSERT_TRUE(PumpUntil([&] { return HasXFocus(hwnd); })) << "the host never got the X focus";
    ASSERT_TRUE(server_.xdotool({"key", "alt+F4"}));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
}

// The X server going away ends the application's loop, which takes its main window with it:
// the program ends cleanly.
TEST_F(HostOnDisplayTest, TheLoopEndsWhenTheDisplayGoes) {
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = Show(host);
    server_.killServer();
    // A loop that never ended would run into the test's time-out.
    App()->RunMessageLoop(hwnd);
    EXPECT_FALSE(platform::display::DisplayIsOpen());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(host.GetHwnd(), nullptr);
}

// A message box that looks at itself once its loop runs: whether the screen shows it, and a
// picture of it; then it answers as the user's OK would.
class LookingBox : public SMessageBoxImpl {
public:
    std::function<void(LookingBox&)> onShown;

protected:
    static constexpr UINT kLook = WM_APP + 7;
    BOOL ProcessDialogMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        if (uMsg == kLook) {
            onShown(*this);
            EndDialog(IDOK);
            lResult = 0;
            return TRUE;
        }
        if (uMsg == WM_INITDIALOG) PostMessageW(GetHwnd(), kLook, 0, 0);
        return SMessageBoxImpl::ProcessDialogMessage(uMsg, wParam, lParam, lResult);
    }
};

// Message boxes one after another in one run, each owned by the main window: every one of them
// is mapped and shows its own text, not the first alone.
TEST_F(HostOnDisplayTest, EveryMessageBoxOfARunIsShown) {
    OpenDisplay();
    SXmlDoc doc;
    ASSERT_TRUE(App()->LoadXmlResource(doc, L"msgbox_template", L"LAYOUT"));
    ASSERT_TRUE(SMessageBoxImpl::SetMsgTemplate(XmlChild(doc, L"LOOM")));
    RecordingHost owner(L"LAYOUT:host_main");
    HWND ownerHwnd = Show(owner);
    const wchar_t* const texts[] = {L"The first box", L"The second box", L"The third box"};
    for (int i = 0; i < 3; ++i) {
        LookingBox box;
        bool viewable = false;
        box.onShown = [&](LookingBox& b) {
            viewable = PumpUntil([&] { return XOf(b.GetHwnd()) && server_.isViewable(XOf(b.GetHwnd())); }, 10000);
            if (!viewable) return;
            Settle();
            xtest::Shot shot;
            EXPECT_EQ(DifferingPixels(b, &shot), 0) << "box " << i + 1 << " on the screen is not its cache";
            KeepShot(shot, ("message_box_" + std::to_string(i + 1)).c_str());
        };
        EXPECT_EQ(box.MessageBox(ownerHwnd, texts[i], L"Brimsel", MB_OK | MB_ICONWARNING), IDOK);
        EXPECT_TRUE(viewable) << "box " << i + 1 << " of the run was never mapped";
        EXPECT_TRUE(IsWindowEnabled(ownerHwnd)) << "box " << i + 1 << " left its owner disabled";
    }
    SMessageBoxImpl::SetMsgTemplate(pugi::xml_node());
    owner.DestroyWindow();
}

TEST_F(HostOnDisplayTest, ResizingByTheWindowManagerRelaysTheTreeOut) {
    std::string why;
    if (!server_.startWindowManager(&why)) GTEST_SKIP() << why;
    OpenDisplay();
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = Show(host);
    ASSERT_TRUE(server_.xdotool({"windowsize", std::to_string(XOf(hwnd)), "440", "660"}));
    ASSERT_TRUE(PumpUntil([&] {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        return rc.right == 440 && rc.bottom == 660;
    })) << "the window manager's size never arrived";
    SWindow* footer = host.FindChildByName(L"footer");
    SWindow* connect = host.FindChildByName(L"connect");
    ASSERT_TRUE(footer && connect);
    ASSERT_TRUE(PumpUntil([&] { return footer->GetWindowRect().top == 620; })) << footer->GetWindowRect().top;
    EXPECT_EQ(footer->GetWindowRect().right, 440);
    EXPECT_EQ(connect->GetWindowRect().right, 440 - 24);
    Settle();
    xtest::Shot shot;
    EXPECT_EQ(DifferingPixels(host, &shot), 0);
    KeepShot(shot, "resized");
    EXPECT_EQ(shot.at(430, 650), 0xE0DCD2u) << "the footer reaches the new corner";
    host.DestroyWindow();
}

// Dragging the caption element moves the window through the window manager.
TEST_F(HostOnDisplayTest, DraggingTheCaptionMovesTheHost) {
    std::string why;
    if (!server_.startWindowManager(&why)) GTEST_SKIP() << why;
    OpenDisplay();
    MovingHost host(L"LAYOUT:host_main");
    ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0), nullptr);
    HWND hwnd = Show(host);
    RECT before{};
    GetWindowRect(hwnd, &before);
    ASSERT_TRUE(server_.xdotool({"mousemove", "--window", std::to_string(XOf(hwnd)), "150", "30", "mousedown", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return host.moves > 0; })) << "the press on the caption started no move";
    // Until the window manager holds the pointer, moving would be lost.
    ASSERT_TRUE(platform::display::FlushDisplay(30000));
    ASSERT_TRUE(PumpUntil([&] {
        if (server_.pointerTaken()) return true;
        server_.nudgeWindowManager();
        return false;
    })) << "the window manager never took the drag";
    // Kept well away from the screen's edges, where the window manager resists a move.
    for (int step = 0; step < 4; ++step) {
        ASSERT_TRUE(server_.xdotool({"mousemove_relative", "--", "30", "10"}));
        Pump();
    }
    ASSERT_TRUE(server_.xdotool({"mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r.left == before.left + 120 && r.top == before.top + 40;
    })) << "the caption drag did not move the window: " << [&] {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return std::to_string(r.left - before.left) + "," + std::to_string(r.top - before.top);
    }();
    RECT after{};
    GetWindowRect(hwnd, &after);
    EXPECT_EQ(after.right - after.left, before.right - before.left) << "a move keeps the size";
    EXPECT_TRUE(host.commands.empty()) << "a drag is no click";
    Settle();
    xtest::Shot shot;
    EXPECT_EQ(DifferingPixels(host, &shot), 0);
    host.DestroyWindow();
}

// Per-pixel alpha on the screen: each channel of the premultiplied cache pixel over the backdrop.
uint32_t Over(DWORD cache, uint32_t backdrop) {
    const uint32_t a = cache >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (cache >> shift) & 0xFF, b = (backdrop >> shift) & 0xFF;
        out |= (s + b * (255 - a) / 255) << shift;
    }
    return out;
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
    }
    return true;
}

struct TranslucentCase {
    const char* name;
    bool compositor;
};

class TranslucentHostTest : public HostOnDisplayTest, public ::testing::WithParamInterface<TranslucentCase> {
protected:
    // Whether the screen where the host is shows its cache blended over what lies around it.
    bool ShowsCacheBlended(SHostWnd& host, const char* label) {
        RECT r{};
        GetWindowRect(host.GetHwnd(), &r);
        xtest::Shot around, shot;
        if (!server_.grabRoot(r.left - 4, r.top, 1, 1, &around)) return false;
        const uint32_t backdrop = GetParam().compositor ? around.at(0, 0) : 0;
        if (!server_.grabRoot(r.left, r.top, r.right - r.left, r.bottom - r.top, &shot)) return false;
        for (int y = 0; y < shot.height; y += 5) {
            for (int x = 0; x < shot.width; x += 5) {
                if (!Near(shot.at(x, y), Over(CachePixel(host, x, y), backdrop))) return false;
            }
        }
        KeepShot(shot, label);
        return true;
    }
};

// Without a compositor the host is composited onto black; with one it blends with the screen.
TEST_P(TranslucentHostTest, ShowsItsPerPixelAlpha) {
    std::string why;
    if (GetParam().compositor && !server_.startCompositor(&why)) GTEST_SKIP() << why;
    OpenDisplay();
    EXPECT_EQ(platform::display::DisplayComposited(), GetParam().compositor);
    RecordingHost host(L"LAYOUT:host_translucent");
    HWND hwnd = Show(host);
    ASSERT_EQ(CachePixel(host, 100, 100) >> 24, 0x80u);
    ASSERT_EQ(CachePixel(host, 30, 30), 0xFF2E8B57u);
    const std::string label = std::string("translucent-") + GetParam().name;
    EXPECT_TRUE(PumpUntil([&] { return ShowsCacheBlended(host, label.c_str()); }))
        << "the screen never showed the blend";
    EXPECT_TRUE(IsWindow(hwnd));
    host.DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(Screens, TranslucentHostTest,
                         ::testing::Values(TranslucentCase{"OverBlack", false}, TranslucentCase{"Composited", true}),
                         [](const ::testing::TestParamInfo<TranslucentCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace host_test
