// The native window base: binding, the current message, the final message, styles,
// centring and reflected notifications.
#include <platform/user_hooks.h>

#include <vector>

#include <gtest/gtest.h>

#include "CSimpleWnd.h"

namespace LOOM {
namespace {

constexpr UINT kNested = WM_USER + 1;
constexpr UINT kOuter = WM_USER + 2;

// Logs each message before acting on it and keeps what it saw in flags, since the interesting
// moments pass inside the handler. kOuter sends kNested to the same window and, with a nonzero
// wParam, destroys the window while its own handler still runs. FALSE leaves a message to the
// default handling.
class TestWnd : public CSimpleWnd {
public:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD) override {
        messages.push_back(uMsg);
        if (uMsg == kOuter) {
            const MessageRecord* before = GetCurrentMessage();
            ::SendMessageW(hWnd, kNested, 0, 0);
            // The nested send must put the outer record back: the same pointer, still naming
            // kOuter.
            outerKept = GetCurrentMessage() == before && before && before->message == kOuter;
            if (wParam) ::DestroyWindow(hWnd);  // destroyed from inside a handler
            // DestroyWindow has already delivered WM_NCDESTROY here, yet OnFinalMessage must wait
            // until this outer handler has returned.
            finalBeforeOuterReturned = finals > 0;
            lResult = 7;
            return TRUE;
        }
        if (uMsg == kNested) {
            nestedSawOwnRecord = GetCurrentMessage() && GetCurrentMessage()->message == kNested;
            lResult = 1;
            return TRUE;
        }
        if (uMsg == WM_CREATE) sawCreateWithHandle = GetHwnd() == hWnd;
        if (uMsg == WM_USER + 3) {
            lResult = DefaultCurrentMessage();
            return TRUE;
        }
        return FALSE;
    }
    void OnFinalMessage(HWND hWnd) override {
        ++finals;
        finalHandle = hWnd;
    }
    std::vector<UINT> messages;
    bool outerKept = false;
    bool nestedSawOwnRecord = false;
    bool sawCreateWithHandle = false;
    bool finalBeforeOuterReturned = false;
    int finals = 0;
    HWND finalHandle = nullptr;
};

class CSimpleWndTest : public ::testing::Test {
protected:
    // Timers run on a clock that stands at 0 until the test advances it, so no timer depends on
    // how fast the test runs.
    void SetUp() override { platform::user::useVirtualClock(0); }
    void TearDown() override {
        // Messages left in the queue are used up here, so that none reaches the next test.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        platform::user::useRealClock();
    }
    // As a member it is built before SetUp and destroyed after TearDown, so it outlasts the
    // draining of the queue.
    CSimpleWndHelper helper_{nullptr, L"LOOMHOST", FALSE};
};

TEST_F(CSimpleWndTest, BindsAtTheFirstMessageAndFinishesAfterNcDestroy) {
    ASSERT_NE(0, helper_.GetClassAtom());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    ASSERT_TRUE(GetClassInfoExW(nullptr, L"LOOMHOST", &wc));
    EXPECT_EQ(static_cast<UINT>(CS_DBLCLKS), wc.style);
    TestWnd wnd;
    HWND h = wnd.Create(L"HOSTWND", WS_POPUP, 0, 0, 0, 100, 100, nullptr, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(h, wnd.GetHwnd());
    EXPECT_TRUE(wnd.sawCreateWithHandle);
    // WM_NCCREATE reached the object, so it was bound before WM_CREATE.
    EXPECT_EQ(WM_NCCREATE, wnd.messages.front());
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&CSimpleWnd::WindowProc), GetWindowLongPtrW(h, GWLP_WNDPROC));
    EXPECT_EQ(&wnd, helper_.Lookup(h));
    // Unhandled messages reach the previous procedure (the default one).
    EXPECT_TRUE(SetWindowTextW(h, L"title"));
    WCHAR text[16];
    GetWindowTextW(h, text, 16);
    EXPECT_STREQ(L"title", text);
    // The handler answers with DefaultCurrentMessage(), which takes no arguments and works from
    // the current message record.
    EXPECT_EQ(5, SendMessageW(h, WM_USER + 3, 0, 0) + 5);  // DefWindowProc gives 0

    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(1, wnd.finals);
    EXPECT_EQ(h, wnd.finalHandle);
    EXPECT_EQ(nullptr, wnd.GetHwnd());
    EXPECT_EQ(nullptr, helper_.Lookup(h));
    EXPECT_EQ(WM_NCDESTROY, wnd.messages.back());
}

TEST_F(CSimpleWndTest, NestedMessagesKeepTheOuterOneAndTheFinalMessageWaitsForIt) {
    TestWnd wnd;
    HWND h = wnd.Create(L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_TRUE(h);
    // wParam 1 asks for the destruction, and the handler's 7 still comes back although the window
    // is gone by then.
    EXPECT_EQ(7, SendMessageW(h, kOuter, 1, 0));
    EXPECT_TRUE(wnd.nestedSawOwnRecord);
    EXPECT_TRUE(wnd.outerKept);
    EXPECT_FALSE(wnd.finalBeforeOuterReturned);
    EXPECT_EQ(1, wnd.finals);
    EXPECT_FALSE(IsWindow(h));
}

// Behaves like the default procedure but has an address of its own, so a restored pointer can be
// told from the default one.
LRESULT CALLBACK foreignProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }
// Someone who subclassed the window after the object: passes everything on to the object.
LRESULT CALLBACK laterSubclass(HWND h, UINT m, WPARAM w, LPARAM l) { return CSimpleWnd::WindowProc(h, m, w, l); }

class SubclassingWnd : public TestWnd {
public:
    void SetPrevious(WNDPROC proc) { prevWndProc_ = proc; }
};

// When the object lets go of the window it puts the previous procedure back only if its own is
// still installed. Overwriting a later subclass would cut that one off from its window.
TEST_F(CSimpleWndTest, NcDestroyRestoresAForeignPreviousProcedureOnlyIfStillSubclassed) {
    struct Case {
        bool replacedMeanwhile;
        LONG_PTR expectedAfter;
    };
    const LONG_PTR other = reinterpret_cast<LONG_PTR>(&laterSubclass);
    for (const Case& c : {Case{false, reinterpret_cast<LONG_PTR>(&foreignProc)}, Case{true, other}}) {
        SubclassingWnd wnd;
        HWND h = wnd.Create(L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr);
        ASSERT_TRUE(h);
        wnd.SetPrevious(foreignProc);
        // The later procedure forwards to WindowProc, so the object gets WM_NCDESTROY in both
        // cases.
        if (c.replacedMeanwhile) SetWindowLongPtrW(h, GWLP_WNDPROC, other);
        // A WM_NCDESTROY of its own shows what the object leaves behind while the window lives on.
        SendMessageW(h, WM_NCDESTROY, 0, 0);
        EXPECT_EQ(1, wnd.finals);
        EXPECT_EQ(c.expectedAfter, GetWindowLongPtrW(h, GWLP_WNDPROC));
        // The message sent above destroyed nothing, so the window itself still has to go.
        DestroyWindow(h);
    }
}

TEST_F(CSimpleWndTest, ModifyStyleChangesOnlyWhatDiffers) {
    TestWnd wnd;
    HWND h = wnd.Create(L"", WS_POPUP | WS_BORDER, 0, 0, 0, 10, 10, nullptr, nullptr);
    wnd.messages.clear();
    // WS_BORDER is set already: the call reports no change and sends the window no message at all.
    EXPECT_FALSE(wnd.ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED));
    EXPECT_TRUE(wnd.messages.empty());
    EXPECT_TRUE(wnd.ModifyStyle(WS_BORDER, WS_CLIPCHILDREN, SWP_FRAMECHANGED));
    DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    EXPECT_FALSE(style & WS_BORDER);
    EXPECT_TRUE(style & WS_CLIPCHILDREN);
    // The flags passed lead to a repositioning call, which the window sees as WM_WINDOWPOSCHANGED.
    EXPECT_NE(std::find(wnd.messages.begin(), wnd.messages.end(), static_cast<UINT>(WM_WINDOWPOSCHANGED)),
              wnd.messages.end());
    EXPECT_TRUE(wnd.ModifyStyleEx(0, WS_EX_TOOLWINDOW));
    EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    wnd.DestroyWindow();
}

TEST_F(CSimpleWndTest, CenterOnOwnerKeepsTheWindowInsideTheWorkArea) {
    TestWnd wnd;
    HWND h = wnd.Create(L"", WS_POPUP, 0, 0, 0, 400, 300, nullptr, nullptr);
    ASSERT_TRUE(wnd.CenterOnOwner());
    RECT rc = wnd.GetWindowRect();
    // Without an owner the window is centred in the 1920 by 1040 work area: left 760, top 370.
    EXPECT_EQ((1920 - 400) / 2, rc.left);
    EXPECT_EQ((1040 - 300) / 2, rc.top);

    TestWnd owner;
    HWND o = owner.Create(L"", WS_POPUP | WS_VISIBLE, 0, 1700, 100, 200, 200, nullptr, nullptr);
    TestWnd owned;
    HWND d = owned.Create(L"", WS_POPUP, 0, 0, 0, 400, 300, o, nullptr);
    ASSERT_TRUE(owned.CenterOnOwner());
    rc = owned.GetWindowRect();
    // The owner's centre is at x = 1700 + 100 = 1800, so a width of 400 would span 1600 to 2000.
    // That passes 1920, and left becomes 1520.
    EXPECT_EQ(1920 - 400, rc.left);  // pushed left to stay inside
    EXPECT_EQ(200 - 150, rc.top);

    TestWnd child;
    HWND c = child.Create(L"", WS_CHILD, 0, 0, 0, 50, 40, o, nullptr);
    ASSERT_TRUE(child.CenterOnOwner());
    RECT cr;
    GetWindowRect(c, &cr);
    // A child is centred in its parent: (200 - 50) / 2 = 75 and (200 - 40) / 2 = 80, here moved by
    // the parent's origin into screen coordinates. The work area does not limit it: its right edge
    // may lie anywhere in the parent.
    EXPECT_EQ(1700 + 75, cr.left);
    EXPECT_EQ(100 + 80, cr.top);
    // The owned window goes before its owner, whose destruction would take it along; the child is
    // left to go with its parent.
    DestroyWindow(d);
    DestroyWindow(o);
    DestroyWindow(h);
}

// Catches reflected messages, which arrive as the original number plus 0x2000, and answers 99 so
// that the parent's return value shows the child was asked.
class ReflectTarget : public TestWnd {
public:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD id) override {
        if (uMsg >= 0x2000 && uMsg < 0x3000) {
            reflected.push_back(uMsg);
            lResult = 99;
            return TRUE;
        }
        return TestWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
    }
    std::vector<UINT> reflected;
};

TEST_F(CSimpleWndTest, ReflectChildNotifyReturnsNotificationsToTheirChild) {
    TestWnd parent;
    HWND p = parent.Create(L"", WS_POPUP, 0, 0, 0, 100, 100, nullptr, nullptr);
    ReflectTarget control;
    HWND c = control.Create(L"", WS_CHILD, 0, 0, 0, 10, 10, p, nullptr);
    // Some notifications name the control by id alone, so the child needs one that the parent can
    // look up.
    SetWindowLongPtrW(c, GWLP_ID, 12);
    BOOL handled = TRUE;
    // With no control handle in lParam there is no child to ask: the result is 1 and `handled`,
    // TRUE before, is cleared.
    EXPECT_EQ(1, parent.ReflectChildNotify(WM_COMMAND, 1, 0, handled));  // a menu command
    EXPECT_FALSE(handled);
    EXPECT_EQ(99, parent.ReflectChildNotify(WM_COMMAND, 1, reinterpret_cast<LPARAM>(c), handled));
    EXPECT_TRUE(handled);
    NMHDR hdr{c, 12, static_cast<UINT>(-12)};
    EXPECT_EQ(99, parent.ReflectChildNotify(WM_NOTIFY, 12, reinterpret_cast<LPARAM>(&hdr), handled));
    MEASUREITEMSTRUCT mis{};
    mis.CtlID = 12;
    EXPECT_EQ(99, parent.ReflectChildNotify(WM_MEASUREITEM, 12, reinterpret_cast<LPARAM>(&mis), handled));
    // lParam is 0 here, so the id in the high word of wParam is all that leads to the child.
    EXPECT_EQ(99, parent.ReflectChildNotify(WM_PARENTNOTIFY, MAKEWPARAM(WM_LBUTTONDOWN, 12), 0, handled));
    EXPECT_EQ(99, parent.ReflectChildNotify(WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(c), handled));
    // WM_PAINT is not a notification, so it is not reflected even with a child's handle in lParam.
    EXPECT_EQ(1, parent.ReflectChildNotify(WM_PAINT, 0, reinterpret_cast<LPARAM>(c), handled));
    EXPECT_FALSE(handled);
    // WM_COMMAND is 0x0111 and arrives as 0x2111. The menu command and WM_PAINT left no entry.
    EXPECT_EQ((std::vector<UINT>{0x2111, 0x204E, 0x202C, 0x2210, 0x2138}), control.reflected);
    parent.DestroyWindow();
    EXPECT_EQ(1, control.finals);
}

TEST_F(CSimpleWndTest, SeesCreateSizePaintTimerAndNcDestroyInTheWindowsOrder) {
    TestWnd wnd;
    ASSERT_TRUE(wnd.Create(L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 80, nullptr, nullptr));
    EXPECT_EQ(3u, wnd.SetTimer(3, 100));
    // Makes the timer due while the paint of the newly shown window still waits, so both compete
    // in the loop below.
    platform::user::advanceVirtualClock(100);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_TRUE(wnd.KillTimer(3));
    wnd.DestroyWindow();
    std::vector<UINT> seen;
    for (UINT m : wnd.messages) {
        if (m == WM_CREATE || m == WM_SIZE || m == WM_TIMER || m == WM_PAINT || m == WM_NCDESTROY) seen.push_back(m);
    }
    // Paint outranks timers when both wait.
    EXPECT_EQ((std::vector<UINT>{WM_CREATE, WM_SIZE, WM_PAINT, WM_TIMER, WM_NCDESTROY}), seen);
}

TEST_F(CSimpleWndTest, WindowsOfTheClassWithoutAnObjectGetTheDefaultHandling) {
    // Created directly rather than through an object's Create, so there is nothing to bind. It
    // stays alive while `wnd` is created, to show that the binding goes to the right window.
    HWND bare = CreateWindowExW(0, L"LOOMHOST", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bare);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(&DefWindowProcW), GetWindowLongPtrW(bare, GWLP_WNDPROC));
    TestWnd wnd;
    HWND h = wnd.Create(L"", WS_POPUP, 0, 0, 0, 10, 10, nullptr, nullptr);
    EXPECT_EQ(&wnd, helper_.Lookup(h));
    EXPECT_EQ(nullptr, helper_.Lookup(bare));
    DestroyWindow(bare);
    wnd.DestroyWindow();
}

}  // namespace
}  // namespace LOOM
