// The host window: set-up from a layout resource, the paint cache, input reaching the tree,
// the native geometry answers, timers, inspection and the end of the message loop.
#include <platform/user_hooks.h>

#include <cstring>
#include <string>

#include "host_fixture.h"
#include "SHostTimerId.h"

using namespace LOOM;

namespace host_test {
namespace {

class SHostWndTest : public HostTest {};

// Titles longer than 63 characters are cut to fit the buffer. The zeroed buffer makes a failed
// read come back as an empty string.
std::wstring WindowTitle(HWND hwnd) {
    wchar_t text[64] = {};
    GetWindowTextW(hwnd, text, 64);
    return text;
}

TEST_F(SHostWndTest, LoadsItsLayoutAndPaintsTheCache) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd, nullptr);
    // The same handle comes back, so callers need not ask first whether the window exists.
    EXPECT_EQ(host.Create(nullptr, 0, 0, 0, 0), hwnd) << "a second Create makes nothing";
    EXPECT_EQ(WindowTitle(hwnd), L"Brimsel");
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.right - rc.left, 370);
    EXPECT_EQ(rc.bottom - rc.top, 600);
    // Width 0 centres the window on its monitor's work area (1920 x 1040).
    EXPECT_EQ(rc.left, (1920 - 370) / 2);
    // With these sizes the window lands at (775, 220): 1550 / 2 across and 440 / 2 down.
    EXPECT_EQ(rc.top, (1040 - 600) / 2);

    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    // Showing, updating and pumping come before the first pixel is read, since CachePixel answers
    // 0 while there is no cache.
    Pump();
    EXPECT_EQ(CachePixel(host, 5, 5), 0xFF27408Bu) << "caption";
    EXPECT_EQ(CachePixel(host, 5, 220), 0xFFF3F0EAu) << "root background";
    EXPECT_EQ(CachePixel(host, 30, 245), 0xFF2E8B57u) << "connect button";
    EXPECT_EQ(CachePixel(host, 5, 590), 0xFFE0DCD2u) << "footer";
    ExpectCacheLooksLike(host, "host_main.png");
    host.DestroyWindow();
}

TEST_F(SHostWndTest, ClicksReachTheHandlerAsCommands) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    // The point lies inside the connect button, whose top left corner is at (24, 240) and whose id
    // is the 100 expected below.
    Click(hwnd, 100, 270);
    ASSERT_FALSE(host.commands.empty());
    EXPECT_EQ(host.commands.back(), 100);
    // Emptied so that the next check sees nothing but what the second click adds.
    host.commands.clear();
    Click(hwnd, 100, 340);
    EXPECT_TRUE(host.commands.empty()) << "a disabled window takes no click";
    host.DestroyWindow();
}

TEST_F(SHostWndTest, WrapContentHostTakesTheMeasuredSize) {
    RecordingHost host(L"LAYOUT:host_wrap");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd, nullptr);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(rc.bottom, 80);
    const RECT margin = host.GetHostAttr().GetMargin(100);
    EXPECT_EQ(margin.left + margin.top + margin.right + margin.bottom, 0) << "no resize border on a wrapped axis";
    // The tree grows: the window follows at its next paint.
    ShowWindow(hwnd, SW_SHOW);
    SWindow* b = host.FindChildByName(L"b");
    ASSERT_NE(b, nullptr);
    // Compared with >= because S_FALSE, which is 1, is a success code too; a failing HRESULT is
    // negative.
    EXPECT_GE(b->ApplyAttribute(L"height", L"90", FALSE), S_OK);
    Pump();
    // The window takes its new size while painting, so a paint still pending is forced before the
    // client area is read. The client height then goes from 80 to 120.
    UpdateWindow(hwnd);
    GetClientRect(hwnd, &rc);
    EXPECT_EQ(b->GetWindowRect().bottom - b->GetWindowRect().top, 90);
    EXPECT_EQ(rc.bottom, 120);
    host.DestroyWindow();
}

TEST_F(SHostWndTest, AWindowIsNoLargerThanTheScreenWhateverItsLayoutAsks) {
    // The limits are read from the system, so the expected size follows whatever screen the tests
    // run on.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const wchar_t* layout : {L"LAYOUT:host_huge", L"LAYOUT:host_wrap_huge"}) {
        // As a std::wstring the trace shows the text alone; gtest prints a wide pointer with its
        // address as well.
        SCOPED_TRACE(testing::PrintToString(std::wstring(layout)));
        RecordingHost host(layout);
        HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
        ASSERT_NE(hwnd, nullptr);
        RECT rc{};
        GetWindowRect(hwnd, &rc);
        EXPECT_EQ(rc.right - rc.left, screenWidth);
        EXPECT_EQ(rc.bottom - rc.top, screenHeight);
        host.DestroyWindow();
    }
}

TEST_F(SHostWndTest, MalformedHostAttributesKeepTheirValues) {
    SHostWndAttr attr;
    // The rows run in order on one attribute object, so each result is stored on top of the
    // earlier ones. Values are matched by case, since "Normal" fails and "normal" is taken, while
    // names are not, since "MARGIN" works. A list with too few numbers is refused whole.
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
    } cases[] = {
        {L"margin", L"1,2,3", E_INVALIDARG},   {L"minsize", L"10", E_INVALIDARG}, {L"maxInset", L"1,2", E_INVALIDARG},
        {L"wndType", L"Normal", E_FAIL},       {L"wndType", L"normal", S_FALSE},  {L"MARGIN", L"1,2,3,4", S_FALSE},
        {L"alpha", L"0x180", S_FALSE},         {L"noSuchAttribute", L"1", E_FAIL},
    };
    for (const auto& c : cases) EXPECT_EQ(attr.ApplyAttribute(c.name, c.value, TRUE), c.result) << c.name << "=" << c.value;
    EXPECT_EQ(attr.GetWndType(), SHostWndAttr::kTypeNormal);
    // Four margin numbers are read as left, top, right, bottom, so the right one is the third. The
    // refused "1,2,3" would have given the same 3, but its row has already checked the error code.
    EXPECT_EQ(attr.GetMargin(100).right, 3);
    // Just the low byte of the alpha is kept: 0x180 & 0xFF is 0x80.
    EXPECT_EQ(attr.GetAlpha(), 0x80);
    EXPECT_TRUE(attr.IsAllowSpy()) << "allowed by default";

    // The whole set-up goes on past the bad attributes.
    RecordingHost host(L"LAYOUT:host_bad_attrs");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ASSERT_NE(hwnd, nullptr);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // The good width in the same layout still arrives, while the margin and the window type below
    // stay at their defaults.
    EXPECT_EQ(rc.right, 200);
    EXPECT_EQ(host.GetHostAttr().GetMargin(100).left, 0);
    EXPECT_EQ(host.GetHostAttr().GetWndType(), SHostWndAttr::kTypeUndefine);
    host.DestroyWindow();
}

TEST_F(SHostWndTest, ResizeBordersHitTest) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 100, 50, 0, 0);
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // WM_NCHITTEST carries screen coordinates, so the point inside the window is moved by the
    // window's corner. rc is captured by reference: after it is read again for the maximised
    // window, the same lambda uses the new position.
    auto hit = [&](int x, int y) { return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(rc.left + x, rc.top + y)); };
    EXPECT_EQ(hit(2, 2), HTTOPLEFT);
    EXPECT_EQ(hit(185, 300), HTCLIENT);
    // In a window 370 wide, x = 368 is two pixels from the right edge, and y = 598 below is as
    // near to the bottom of 600. Where two borders meet, the corner wins.
    EXPECT_EQ(hit(368, 300), HTRIGHT);
    EXPECT_EQ(hit(368, 598), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(185, 1), HTTOP);
    ShowWindow(hwnd, SW_MAXIMIZE);
    // Maximising moves the window, so the old rectangle would send the next point to the wrong
    // place.
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(hit(2, 2), HTCLIENT) << "a maximised window has no borders";
    host.DestroyWindow();
}

TEST_F(SHostWndTest, CaptureTakenByAnotherWindowEndsThePress) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    SWindow* connect = host.FindChildByName(L"connect");
    ASSERT_NE(connect, nullptr);
    HWND other = CreateWindowExW(0, L"LOOMHOST", L"other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    // The host must treat a capture change to a window of this class differently from one to any
    // other window, so the name has to match exactly. The default procedure is enough, as the
    // window has only to exist.
    wc.lpszClassName = L"CLIPBRDWNDCLASS";
    RegisterClassExW(&wc);
    HWND clipboard = CreateWindowExW(0, L"CLIPBRDWNDCLASS", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);

    // Mouse button and move messages carry client coordinates, so the point inside the button is
    // used without conversion.
    const LPARAM at = MAKELPARAM(100, 270);
    // Pressed and held, then another window takes the capture: the tree sees the release.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // SendMessage returns after the host has handled the message, so the state can be read without
    // pumping.
    EXPECT_TRUE(connect->GetState() & WndState_PushDown);
    // The lParam of WM_CAPTURECHANGED is the window that gains the capture, which is how the host
    // can tell the two helper windows apart.
    SendMessageW(hwnd, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(other));
    EXPECT_FALSE(connect->GetState() & WndState_PushDown);
    EXPECT_EQ(host.commands.size(), 1u) << "the release over the button clicks it";

    // The clipboard window borrowing the capture does not end the press.
    host.commands.clear();
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(hwnd, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(clipboard));
    EXPECT_TRUE(connect->GetState() & WndState_PushDown);
    // A real release ends the press that survived, so that the next part starts with the button
    // up. The click it may cause is cleared before that part begins.
    SendMessageW(hwnd, WM_LBUTTONUP, 0, at);

    // After a move nothing is pending any more.
    host.commands.clear();
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    // The move goes to the very point of the press: the message itself, not a distance travelled,
    // is what settles the pending press.
    SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, at);
    SendMessageW(hwnd, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(other));
    EXPECT_TRUE(host.commands.empty());
    // Lets go of the button before the windows are destroyed.
    SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    DestroyWindow(clipboard);
    DestroyWindow(other);
    host.DestroyWindow();
}

TEST_F(SHostWndTest, DestroyingTheMainWindowEndsTheLoop) {
    // quit is what Pump must return: the exit code of a WM_QUIT, or -1 if none was posted. An
    // appMain window ends the loop, and so does one of undefined type unless it is a tool window;
    // a normal one does not.
    struct Case {
        const wchar_t* type;
        DWORD exStyle;
        int quit;
    } cases[] = {{L"appMain", 0, 1}, {L"undefine", 0, 1}, {L"undefine", WS_EX_TOOLWINDOW, -1}, {L"normal", 0, -1}};
    for (const Case& c : cases) {
        RecordingHost host(L"LAYOUT:host_main");
        HWND hwnd = host.Create(nullptr, 0x02010000, c.exStyle, 0, 0, 0, 0);
        ASSERT_NE(hwnd, nullptr);
        // Set after the window exists, which is early enough because the type matters when the
        // window is destroyed.
        host.GetHostAttr().ApplyAttribute(L"wndType", c.type, TRUE);
        host.DestroyWindow();
        // Besides giving the result, this takes the WM_QUIT out of the queue, which would
        // otherwise be counted for the next case.
        EXPECT_EQ(Pump(), c.quit) << c.type << " " << c.exStyle;
    }
}

TEST_F(SHostWndTest, HostDestroyedInsideItsOwnHandler) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    // The function is called for each event handed to the host, not just for commands, so the
    // window may go before the click itself is reported. The host object is a local of the test
    // and outlives its window, so returning through its methods stays valid.
    host.onEvent = [&](EventArgs*) {
        host.DestroyWindow();
        return TRUE;
    };
    Click(hwnd, 100, 270);
    EXPECT_FALSE(IsWindow(hwnd));
    // The host must forget the handle as well, or later calls would go to a window that is gone.
    EXPECT_EQ(host.GetHwnd(), nullptr);
    // Messages still queued from the click are handled after the window's end and must do no harm.
    Pump();
}

TEST_F(SHostWndTest, CaptionDoubleClickMaximisesAndRestores) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    Pump();
    SWindow* caption = host.FindChildByName(L"caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->IsClassName(L"caption"));
    // The same client point must hit the caption in both the restored and the maximised window, as
    // it is used for each double click.
    const LPARAM at = MAKELPARAM(100, 30);
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_TRUE(IsZoomed(hwnd));
    // A double click message stands in for the second press, so each one is followed by its
    // release before the next begins.
    SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_FALSE(IsZoomed(hwnd));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, at);

    // Without a maximise box the caption leaves the window as it is.
    ::SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) & ~WS_MAXIMIZEBOX);
    // Starts from a restored window, so a caption that ignored the missing style would maximise it
    // here.
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_FALSE(IsZoomed(hwnd));
    host.DestroyWindow();
}

TEST_F(SHostWndTest, AltF4ClosesThroughTheDefaultProcedure) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    ShowWindow(hwnd, SW_SHOW);
    // Injected keys go to the window with the keyboard focus rather than to a given handle, so the
    // host has to be in front first.
    SetForegroundWindow(hwnd);
    Pump();
    // F4 goes down and up while Alt is held. Letting go of Alt first would turn it into a plain
    // F4, which closes nothing.
    platform::user::injectKey(VK_MENU, true);
    platform::user::injectKey(VK_F4, true);
    platform::user::injectKey(VK_F4, false);
    platform::user::injectKey(VK_MENU, false);
    Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    // Runs just when the check above has failed, and keeps the window from leaking into later
    // tests.
    if (IsWindow(hwnd)) host.DestroyWindow();
}

TEST_F(SHostWndTest, StaleWindowTimerIsKilledAtItsFirstTick) {
    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    // The test relies on 0xABCDE being the handle of no window in the tree, so the host finds
    // nobody to pass the tick to.
    const UINT_PTR stale = MakeHostTimerId(0xABCDE, 3);
    ASSERT_TRUE(SetTimer(hwnd, stale, 10, nullptr));
    // Two steps of 10 ms on the virtual clock bring the 10 ms timer due, and the pumping inside
    // Advance delivers the tick.
    Advance(20);
    MSG msg;
    Advance(20);
    EXPECT_FALSE(PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "no further ticks";
    // KillTimer fails for an id the window no longer has, which proves that the host removed the
    // timer itself.
    EXPECT_FALSE(KillTimer(hwnd, stale)) << "already killed";
    host.DestroyWindow();
}

// Records what an inspecting window receives.
LRESULT CALLBACK SpyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window's user data must already point to a living std::string when this message arrives;
    // it is used without a check.
    if (message == WM_COPYDATA) {
        auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        auto* out = reinterpret_cast<std::string*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // The bytes are copied because lpData is valid only while the message is handled. The
        // length is passed because the record contains zero bytes, at which a plain string copy
        // would stop.
        out->assign(static_cast<const char*>(data->lpData), data->cbData);
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(SHostWndTest, InspectionRecordAndSpyPermission) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = SpyProc;
    wc.lpszClassName = L"HostSpy";
    RegisterClassExW(&wc);
    std::string record;
    HWND spy = CreateWindowExW(0, L"HostSpy", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Set before the host learns of this window, so no record can arrive while the pointer is
    // still null.
    SetWindowLongPtrW(spy, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&record));

    RecordingHost host(L"LAYOUT:host_main");
    HWND hwnd = host.Create(nullptr, 0, 0, 0, 0);
    SWindow* connect = host.FindChildByName(L"connect");
    ASSERT_EQ(SendMessageW(hwnd, UM_SPY_SETSPY, 0, reinterpret_cast<LPARAM>(spy)), 1);
    // The record arrives in SpyProc during this call, since both windows belong to the same
    // thread, and can be read as soon as it returns.
    ASSERT_EQ(SendMessageW(hwnd, UM_SPY_INFO, connect->GetHandle(), 0), 1);
    ASSERT_EQ(record.size(), 10650u);
    // Copies four bytes out instead of casting the pointer, which avoids any demand on the
    // alignment of the record's data.
    auto int32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, record.data() + at, 4);
        return v;
    };
    EXPECT_EQ(static_cast<DWORD>(int32(0)), connect->GetHandle());
    EXPECT_EQ(int32(4), 24);    // left
    EXPECT_EQ(int32(8), 240);   // top
    EXPECT_EQ(int32(40), 100);  // id
    // Seven letters and the closing zero at two bytes each make the 16 bytes compared. memcmp is
    // needed because every second byte is zero.
    EXPECT_EQ(std::memcmp(record.data() + 44, "c\0o\0n\0n\0e\0c\0t\0\0\0", 16), 0) << "the name in UTF-16";
    EXPECT_EQ(std::memcmp(record.data() + 648, "#\0#\0u\0", 6), 0);
    EXPECT_EQ(SendMessageW(hwnd, UM_SPY_RELATIVE, 0, GSW_FIRSTCHILD),
              static_cast<LRESULT>(host.FindChildByName(L"caption")->GetHandle()));
    EXPECT_EQ(SendMessageW(hwnd, UM_SPY_INFO, 0xFFFFFF, 0), 0) << "unknown handle";

    // The permission is looked up at each request: the inspecting window set earlier stays set,
    // yet gets nothing more.
    host.GetHostAttr().ApplyAttribute(L"allowSpy", L"0", TRUE);
    // Without this the record from the earlier request would hide whether a new one was sent.
    record.clear();
    EXPECT_EQ(SendMessageW(hwnd, UM_SPY_INFO, 0, 0), 0);
    EXPECT_TRUE(record.empty());
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // The point is given in screen coordinates, so the window's corner is added to (100, 270), a
    // point inside the button.
    EXPECT_EQ(SendMessageW(hwnd, UM_SPY_HITTEST, 0, MAKELPARAM(rc.left + 100, rc.top + 270)),
              static_cast<LRESULT>(connect->GetHandle())) << "hit testing needs no permission";
    host.DestroyWindow();
    DestroyWindow(spy);
}

}  // namespace
}  // namespace host_test
