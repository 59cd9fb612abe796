// Rectangles, coordinates, SetWindowPos and ShowWindow.
#include "test_window.h"

namespace {

// Checks window placement: rectangles and coordinate mapping, frame sizes, the messages of a move
// or resize, and showing, hiding, maximizing and minimizing. Expected numbers follow from the
// position, size and style given at creation. Tests that compare message order clear MessageLog
// first and filter it to one window, so a listed message that is not expected proves its absence.
class GeometryTest : public UserTest {};

TEST_F(GeometryTest, RectanglesAndCoordinates) {
  HWND top = track(makeWindow(WS_POPUP | WS_BORDER, 100, 50, 300, 200));
  HWND child = makeWindow(WS_CHILD, 10, 20, 40, 30, top);
  RECT r;
  ASSERT_TRUE(GetWindowRect(top, &r));
  // The right edge would be 100 + 300 = 400 and the bottom is 50 + 200 = 250; GetWindowRect
  // reports screen edges, not a size.
  EXPECT_EQ((RECT{100, 50, 400, 250}).left, r.left);
  EXPECT_EQ(250, r.bottom);
  ASSERT_TRUE(GetClientRect(top, &r));
  EXPECT_EQ(298, r.right);  // one-pixel border on each side
  EXPECT_EQ(198, r.bottom);
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(111, r.left);  // 100 + border 1 + 10
  // Vertically the sum is 50 for the parent, 1 for its border and 20 for the child.
  EXPECT_EQ(71, r.top);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(111, p.x);
  EXPECT_EQ(71, p.y);
  // The point still holds the child's origin in screen coordinates, so converting it to the
  // parent's client area must give back the 10, 20 used at creation.
  ScreenToClient(top, &p);
  EXPECT_EQ(10, p.x);
  EXPECT_EQ(20, p.y);
  POINT pts[2] = {{0, 0}, {5, 5}};
  // Each point moves by the child's offset in the parent, so (5, 5) becomes (15, 25). The return
  // value packs that offset with x in the low word and y in the high word; the casts to short keep
  // the sign.
  int offset = MapWindowPoints(child, top, pts, 2);
  EXPECT_EQ(10, pts[0].x);
  EXPECT_EQ(25, pts[1].y);
  EXPECT_EQ(10, static_cast<short>(LOWORD(offset)));
  EXPECT_EQ(20, static_cast<short>(HIWORD(offset)));
}

// A round trip: a wanted client area of 200 by 100 is grown to a window rectangle, a window of
// that size is created, and its client area must come out as 200 by 100 again. The cases cover no
// frame, a thin border, a full overlapped frame, a tool window caption and a sizing frame with a
// client edge.
TEST_F(GeometryTest, AdjustWindowRectExAgreesWithTheClientArea) {
  struct Case {
    DWORD style;
    DWORD exStyle;
  };
  const Case cases[] = {{WS_POPUP, 0},
                        {WS_POPUP | WS_BORDER, 0},
                        {WS_OVERLAPPEDWINDOW, 0},
                        {WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW},
                        {WS_POPUP | WS_THICKFRAME, WS_EX_CLIENTEDGE}};
  for (const Case& c : cases) {
    RECT want{0, 0, 200, 100};
    ASSERT_TRUE(AdjustWindowRectEx(&want, c.style, FALSE, c.exStyle));
    // The frame extends to the left and above the client origin, so left and top can be negative;
    // adding 300 puts the client area at the same place for each style.
    HWND h = makeWindow(c.style, want.left + 300, want.top + 300, want.right - want.left, want.bottom - want.top,
                        nullptr, nullptr, c.exStyle);
    RECT client;
    GetClientRect(h, &client);
    EXPECT_EQ(200, client.right) << std::hex << c.style;
    EXPECT_EQ(100, client.bottom) << std::hex << c.style;
    DestroyWindow(h);
  }
}

TEST_F(GeometryTest, SetWindowPosSendsItsMessagesInOrder) {
  HWND h = track(makeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100));
  MessageLog::instance().clear();
  ASSERT_TRUE(SetWindowPos(h, nullptr, 10, 20, 150, 120, SWP_NOZORDER | SWP_NOACTIVATE));
  // A change of both place and size recalculates the client area before WM_WINDOWPOSCHANGED, and
  // WM_MOVE and WM_SIZE come after it.
  EXPECT_EQ((std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            MessageLog::instance().sequence(
                {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, h));
  // Moving without resizing sends no WM_SIZE; MoveWindow is SetWindowPos.
  MessageLog::instance().clear();
  // Just x changes, from 10 to 30; y and the size repeat the current values. That is why the
  // expected list has neither WM_NCCALCSIZE nor WM_SIZE.
  MoveWindow(h, 30, 20, 150, 120, TRUE);
  EXPECT_EQ((std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}),
            MessageLog::instance().sequence(
                {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, h));
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(30, r.left);
  // The height is still 120, so adding 50 gives 170.
  EXPECT_EQ(170, r.bottom - r.top + 50);
}

TEST_F(GeometryTest, WindowPosChangingMayAlterThePlacement) {
  // The handler edits the WINDOWPOS in place before it takes effect. The 500 asked for below
  // becomes 80, while the height of 60 passes unchanged.
  Handler clamp = [](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
    if (m != WM_WINDOWPOSCHANGING) return false;
    auto* wp = reinterpret_cast<WINDOWPOS*>(l);
    if (wp->cx > 80) wp->cx = 80;
    r = 0;
    return true;
  };
  HWND h = track(makeWindow(WS_POPUP, 0, 0, 50, 50, nullptr, &clamp));
  SetWindowPos(h, nullptr, 0, 0, 500, 60, SWP_NOMOVE | SWP_NOZORDER);
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(80, r.right - r.left);
  EXPECT_EQ(60, r.bottom - r.top);
}

TEST_F(GeometryTest, ShowHideMaximizeMinimizeRestore) {
  HWND h = track(makeWindow(WS_OVERLAPPEDWINDOW, 50, 60, 400, 300));
  EXPECT_FALSE(IsWindowVisible(h));
  MessageLog::instance().clear();
  // ShowWindow returns whether the window was visible before, not whether the call worked, so the
  // first show gives FALSE and the later hide gives TRUE.
  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(h));
  // Activation and focus happen inside the position change, so their messages fall between
  // WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED.
  EXPECT_EQ((std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}),
            MessageLog::instance().sequence(
                {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED}, h));
  EXPECT_EQ(h, GetActiveWindow());
  EXPECT_EQ(h, GetFocus());

  MessageLog::instance().clear();
  ShowWindow(h, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(h));
  RECT r;
  GetClientRect(h, &r);
  MONITORINFO mi{};
  // GetMonitorInfoW needs the structure size filled in before the call.
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
  EXPECT_EQ(mi.rcWork.right - mi.rcWork.left, r.right);  // the frame hangs off the work area
  bool sawMaximized = false;
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.hwnd == h && e.message == WM_SIZE && e.wParam == SIZE_MAXIMIZED) sawMaximized = true;
  }
  EXPECT_TRUE(sawMaximized);

  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_FALSE(IsZoomed(h));
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  GetWindowRect(h, &r);
  EXPECT_EQ(50, r.left);
  EXPECT_EQ(400, r.right - r.left);

  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(h));
  EXPECT_EQ(nullptr, GetActiveWindow());  // hiding the active window gives up activation
}

TEST_F(GeometryTest, VisibilityFollowsTheParent) {
  HWND top = track(makeWindow(WS_POPUP, 0, 0, 100, 100));
  HWND child = makeWindow(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  // The child carries WS_VISIBLE, but IsWindowVisible also looks at the ancestors, and the parent
  // is still hidden.
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(top, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_EQ(nullptr, GetActiveWindow());  // SW_SHOWNA does not activate
}

}  // namespace
