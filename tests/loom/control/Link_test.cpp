// The hyperlink: where its text rectangle lies, clicks on and beside the text, and the
// page handed to the desktop's opener (a stand-in xdg-open on PATH records it).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "control/SLink.h"
#include "control_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

TEST_F(ControlTest, LinkTextRectangleFollowsTheAlignment) {
    TestContainer host(300, 100);
    SLink link;
    SIZE size{};
    host.Target()->MeasureText(L"Forgot?", 7, &size);
    struct Case {
        UINT format;
        RECT expected;
    } cases[] = {
        {DT_LEFT | DT_TOP, {10, 10, 10 + size.cx, 10 + size.cy}},
        {DT_RIGHT | DT_BOTTOM, {210 - size.cx, 70 - size.cy, 210, 70}},
        {DT_CENTER | DT_VCENTER,
         {10 + (200 - size.cx) / 2, 10 + (60 - size.cy) / 2, 10 + (200 - size.cx) / 2 + size.cx,
          10 + (60 - size.cy) / 2 + size.cy}},
    };
    for (const Case& c : cases) {
        RECT rect{10, 10, 210, 70};
        link.RenderText(host.Target(), L"Forgot?", 7, &rect, c.format | DT_SINGLELINE);
        RECT got = link.GetTextRect();
        EXPECT_TRUE(EqualRect(&got, &c.expected))
            << c.format << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

// A directory on PATH whose xdg-open writes its argument to a file. Run as root, the program is
// started for a desktop user (nobody), whom alone a page opens for.
class FakeOpener {
public:
    FakeOpener() {
        char pattern[] = "/tmp/harlune-opener-XXXXXX";
        dir_ = mkdtemp(pattern);
        std::ofstream script(dir_ + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << dir_ << "/calls\n";
        script.close();
        chmod((dir_ + "/xdg-open").c_str(), 0755);
        oldPath_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
        if (geteuid() == 0) {
            constexpr uid_t kDesktop = 65534;
            std::ofstream(dir_ + "/calls").flush();
            chmod(dir_.c_str(), 0755);
            EXPECT_EQ(chown((dir_ + "/calls").c_str(), kDesktop, kDesktop), 0);
            setenv("SUDO_UID", std::to_string(kDesktop).c_str(), 1);
        }
    }
    ~FakeOpener() {
        unsetenv("SUDO_UID");
        setenv("PATH", oldPath_.c_str(), 1);
        std::remove((dir_ + "/xdg-open").c_str());
        std::remove((dir_ + "/calls").c_str());
        rmdir(dir_.c_str());
    }
    // The calls so far, after waiting for the expected number (the opener runs detached),
    // looked at every 10 ms; the bound (30 s) only ends the wait for an opener that never ran.
    std::string Calls(int expected) const {
        std::string text;
        for (int i = 0; i < 3000; ++i) {
            std::ifstream in(dir_ + "/calls");
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
            if (std::count(text.begin(), text.end(), '\n') >= expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return text;
    }

private:
    std::string dir_;
    std::string oldPath_;
};

TEST_F(ControlTest, LinkOpensItsPageOnlyWhenTheTextIsClicked) {
    FakeOpener opener;
    TestContainer host(300, 100);
    Load(host, R"(<root><link name="l" href="https://example.org/help" pos="0,0,@300,@30"/></root>)");
    auto* link = Find<SLink>(host, L"l");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(std::wstring(link->GetWindowText(TRUE)), L"https://example.org/help");  // a bare link shows its href
    host.PaintAll();
    RECT text = link->GetTextRect();
    ASSERT_LT(text.right, 290);

    host.events.clear();
    LPARAM beside = MAKELPARAM(295, 15);
    link->SendSwndMessage(WM_LBUTTONDOWN, 0, beside);
    link->SendSwndMessage(WM_LBUTTONUP, 0, beside);
    EXPECT_EQ(Count(host, kEventCmd), 0);
    EXPECT_FALSE(link->UpdateCursor(POINT{295, 15}));

    LPARAM on = MAKELPARAM(text.left + 2, (text.top + text.bottom) / 2);
    link->SendSwndMessage(WM_LBUTTONDOWN, 0, on);
    link->SendSwndMessage(WM_LBUTTONUP, 0, on);
    EXPECT_EQ(Count(host, kEventCmd), 1);
    EXPECT_EQ(opener.Calls(1), "https://example.org/help\n");

    // Pressed on the text, released beside it: no click, and not left pushed.
    link->SendSwndMessage(WM_LBUTTONDOWN, 0, on);
    link->SendSwndMessage(WM_LBUTTONUP, 0, beside);
    EXPECT_EQ(link->GetState() & WndState_PushDown, 0u);
    EXPECT_EQ(Count(host, kEventCmd), 1);
}

}  // namespace
}  // namespace control_test
