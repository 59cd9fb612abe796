// Native child windows in a host's tree: the application's handler makes them with the
// element's class, name, styles and params, they follow the element's place and visibility,
// and go with it; without a handler nothing is made. The COM hosts of this build are empty.
#include <platform/user_hooks.h>

#include <string>
#include <vector>

#include "IRealWndHandler.h"
#include "control/SActiveX.h"
#include "control/SRealWnd.h"
#include "host_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

// Makes each element's window as a real child of the host.
class ChildMaker : public TObjRefImpl<IRealWndHandler> {
public:
    // The window starts as one pixel at the host's origin; the element gives it its real place
    // afterwards. The params are read during the call, which lets the test prove that they were
    // set before the window was made.
    HWND OnRealWndCreate(SRealWnd* wnd) override {
        calls.push_back("create");
        params = wnd->GetParams().attribute("colour").value();
        HWND host = wnd->GetContainer()->GetHostWindow();
        return CreateWindowExW(wnd->GetWndExStyle(), wnd->GetWndClass(), wnd->GetWndName(), wnd->GetWndStyle(), 0, 0, 1,
                               1, host, nullptr, nullptr, nullptr);
    }
    // Destroying the window is left to the handler. The test relies on this when it expects the
    // child to be gone after DestroySelf.
    void OnRealWndDestroy(SRealWnd* wnd) override {
        calls.push_back("destroy");
        DestroyWindow(wnd->GetRealHwnd());
    }
    void OnRealWndInit(SRealWnd*) override { calls.push_back("init"); }
    // This and the size callback answer FALSE and move nothing, so the positions the test reads
    // come from the element's own placing.
    BOOL OnRealWndPosition(SRealWnd*) override { return FALSE; }
    BOOL OnRealWndSize(SRealWnd*, const RECT&) override { return FALSE; }

    // One list for the calls of all elements, in the order they came, so the test can check the
    // order across two elements.
    std::vector<std::string> calls;
    std::string params;
};

class SRealWndTest : public host_test::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The class is registered for the whole process, and a second registration of the same
        // name fails with 0. The static keeps the first atom for later tests.
        static ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"RealWndTestChild";
            return RegisterClassExW(&wc);
        }();
        ASSERT_NE(atom, 0);
    }
    void TearDown() override {
        // The application outlives the single test, so the handler is taken out before the next
        // test starts without one.
        host_test::App()->SetRealWndHandler(nullptr);
        HostTest::TearDown();
    }
    static RECT ChildRect(HWND child) {
        RECT rc{};
        GetWindowRect(child, &rc);
        // GetWindowRect answers in screen coordinates. The rectangle is passed as two points, its
        // top left and bottom right corners, and both are moved into the parent's client area.
        MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    }
};

TEST_F(SRealWndTest, TheHandlersChildFollowsTheElement) {
    // A plain pointer, because the test reads params and calls from it later. The test's own
    // reference is given back by Release in the last line.
    auto* maker = new ChildMaker;
    host_test::App()->SetRealWndHandler(maker);
    host_test::RecordingHost host(L"LAYOUT:realwnd");
    HWND hwnd = host.Create(nullptr, 100, 100, 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    auto* native = host.FindChildByName2<SRealWnd>(L"native");
    ASSERT_NE(native, nullptr);
    HWND child = native->GetRealHwnd();
    ASSERT_TRUE(IsWindow(child));
    EXPECT_EQ(GetParent(child), hwnd);
    EXPECT_EQ(maker->params, "#ff0000") << "the params were there when the window was made";
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(GetWindowLongW(child, GWL_EXSTYLE) & 0x20, 0x20);
    wchar_t title[32] = {};
    GetWindowTextW(child, title, 32);
    EXPECT_STREQ(title, L"inside");
    RECT rc = ChildRect(child);
    // In the host's client coordinates the child spans 20 to 140 and 30 to 90, so it is 120 wide
    // and 60 high.
    EXPECT_EQ(rc.left, 20);
    EXPECT_EQ(rc.top, 30);
    EXPECT_EQ(rc.right, 140);
    EXPECT_EQ(rc.bottom, 90);
    EXPECT_TRUE(IsWindowVisible(child));

    auto* later = host.FindChildByName2<SRealWnd>(L"later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetRealHwnd(), nullptr) << "a hidden element makes its window when shown";
    later->SetVisible(TRUE, TRUE);
    ASSERT_TRUE(IsWindow(later->GetRealHwnd()));

    // The four numbers are edges, not a position and a size: the bottom must come out as 150,
    // where a height of 150 would have given 200.
    RECT moved{40, 50, 100, 150};
    native->Move(&moved);
    rc = ChildRect(child);
    EXPECT_EQ(rc.left, 40);
    EXPECT_EQ(rc.bottom, 150);
    native->SetVisible(FALSE, TRUE);
    EXPECT_FALSE(IsWindowVisible(child));
    native->SetVisible(TRUE, TRUE);
    EXPECT_TRUE(IsWindowVisible(child));

    // The element must not be used after this call. The window handle was saved earlier, so
    // IsWindow can still be asked about it.
    native->DestroySelf();
    EXPECT_FALSE(IsWindow(child)) << "the handler destroyed it with the element";
    // The first pair belongs to native, the second to later once it was shown. Hiding and showing
    // native adds no call, and there is one destroy because later still has its window. The list
    // is compared before the host is destroyed, which could add to it.
    const std::vector<std::string> expected{"create", "init", "create", "init", "destroy"};
    EXPECT_EQ(maker->calls, expected);
    host.DestroyWindow();
    maker->Release();
}

// No handler is set here, and the fixture's TearDown removes the one another test may have left.
TEST_F(SRealWndTest, WithoutAHandlerNothingIsMadeAndTheComHostsAreEmpty) {
    host_test::RecordingHost host(L"LAYOUT:realwnd");
    HWND hwnd = host.Create(nullptr, 100, 100, 300, 200);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    auto* native = host.FindChildByName2<SRealWnd>(L"native");
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetRealHwnd(), nullptr);
    // The host window has no child at all, so neither the native elements nor the COM hosts made
    // one.
    EXPECT_EQ(GetWindow(hwnd, GW_CHILD), nullptr);
    auto* movie = host.FindChildByName2<SFlashCtrl>(L"movie");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsClassName(L"activex"));
    EXPECT_EQ(movie->GetUrl(), L"https://example.com/movie.swf");
    EXPECT_EQ(movie->GetClassId(), L"{D27CDB6E-AE6D-11CF-96B8-444553540000}");
    auto* ax = host.FindChildByName2<SActiveX>(L"ax");
    ASSERT_NE(ax, nullptr);
    EXPECT_EQ(ax->GetClassContext(), 23u);
    RECT rc = ax->GetWindowRect();
    // Five pixels inside the element's corner, so the click falls on the element itself and not on
    // its edge.
    Click(hwnd, rc.left + 5, rc.top + 5);
    EXPECT_TRUE(ax->IsFocused()) << "an empty host still takes the focus";
    host.DestroyWindow();
}

}  // namespace
}  // namespace menu_test
