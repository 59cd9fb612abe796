// Moving and sizing through the window manager (openbox): its resizes reach the window as
// WM_SIZE and a repaint, and a drag on a caption or border the window reports moves or sizes it.
#include <X11/Xatom.h>

#include <thread>

#include "display_fixture.h"

namespace display_test {
namespace {

class WindowManagerTest : public ManagedDisplayTest {
 protected:
  // Presses at a client point, waits until the window manager has taken the drag over, drags
  // by (dx, dy) and lets go.
  void drag(HWND h, int x, int y, int dx, int dy, LRESULT hit) {
    MessageLog::instance().clear();
    ASSERT_TRUE(server_.xdotool({"mousemove", "--window", std::to_string(xOf(h)), std::to_string(x),
                                 std::to_string(y), "mousedown", "1"}));
    // Until the window has asked the window manager to take over, the grab seen is the one of
    // our own press: moving then would be lost, or would shift where the drag starts.
    ASSERT_TRUE(pumpUntil([&] {
      for (const Logged& e : MessageLog::instance().entries()) {
        if (e.hwnd == h && e.message == WM_NCLBUTTONDOWN && static_cast<LRESULT>(e.wParam) == hit) return true;
      }
      return false;
    })) << "the press never reached the window";
    ASSERT_TRUE(platform::display::FlushDisplay(30000));
    ASSERT_TRUE(pumpUntil([&] {
      if (server_.pointerTaken()) return true;
      server_.nudgeWindowManager();
      return false;
    })) << "the window manager never took the drag";
    for (int step = 1; step <= 4; ++step) {
      ASSERT_TRUE(server_.xdotool({"mousemove_relative", "--", std::to_string(dx / 4), std::to_string(dy / 4)}));
      pumpPending();
    }
    ASSERT_TRUE(server_.xdotool({"mouseup", "1"}));
  }

};

std::string clientSize(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  return std::to_string(c.right) + "x" + std::to_string(c.bottom);
}

int paintsOf(HWND h) {
  int n = 0;
  for (const Logged& e : MessageLog::instance().entries()) n += e.hwnd == h && e.message == WM_PAINT;
  return n;
}

bool painted(HWND h, UINT m, COLORREF color) {
  if (m != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &client, b);
  DeleteObject(b);
  RECT corner{client.right - 20, client.bottom - 20, client.right, client.bottom};
  FillRect(dc, &corner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EndPaint(h, &ps);
  return true;
}

TEST_F(WindowManagerTest, AResizeByTheWindowManagerGivesWmSizeAndARepaint) {
  Handler paint = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) { return painted(h, m, RGB(40, 160, 90)); };
  HWND h = shownWindow(L"resize", WS_OVERLAPPEDWINDOW, RECT{100, 100, 400, 300}, &paint);
  const int paintsBefore = paintsOf(h);
  MessageLog::instance().clear();
  ASSERT_TRUE(server_.xdotool({"windowsize", std::to_string(xOf(h)), "420", "260"}));
  ASSERT_TRUE(pumpUntil([&] {
    RECT c;
    GetClientRect(h, &c);
    return c.right == 420 && c.bottom == 260;
  }));
  std::vector<Logged> sizes;
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.hwnd == h && e.message == WM_SIZE) sizes.push_back(e);
  }
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(MAKELPARAM(420, 260), sizes.back().lParam);
  ASSERT_TRUE(pumpUntil([&] { return paintsOf(h) > 0; })) << paintsBefore;
  settle();
  EXPECT_EQ(0, differingPixels(h));
  keepShot(h, "resized");
  xtest::Shot shot;
  ASSERT_TRUE(server_.grabWindow(xOf(h), &shot));
  EXPECT_EQ(0u, shot.at(415, 255)) << "the corner painted at the new size";
}

// A dialog made empty, sized twice and placed before it shows, as a skinned message box is:
// the window manager carries the requests out late, and their reports must not take the
// window back through the sizes it had on the way.
TEST_F(WindowManagerTest, SizesSetInARowEndAtTheLastWithoutGoingBackThroughTheOthers) {
  Handler paint = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) { return painted(h, m, RGB(200, 80, 40)); };
  HWND owner = shownWindow(L"owner", WS_POPUP, RECT{100, 100, 500, 500}, nullptr);
  HWND h = CreateWindowExW(0, testClass(), L"box", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, &paint);
  ASSERT_NE(nullptr, h);
  settle();
  MessageLog::instance().clear();
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(h, nullptr, 300, 300, 0, 0, flags);
  SetWindowPos(h, nullptr, 300, 300, 52, 88, flags);
  SetWindowPos(h, nullptr, 300, 300, 360, 170, flags);
  SetWindowPos(h, nullptr, 120, 215, 360, 170, flags | SWP_SHOWWINDOW);
  ASSERT_TRUE(pumpUntil([&] { return viewable(h); }));
  settle();
  std::vector<LPARAM> sizes;
  for (const Logged& e : MessageLog::instance().entries()) {
    if (e.hwnd == h && e.message == WM_SIZE) sizes.push_back(e.lParam);
  }
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(MAKELPARAM(360, 170), sizes.back());
  EXPECT_EQ(2u, sizes.size()) << "one WM_SIZE per size the program set, none from the reports";
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(120, r.left);
  EXPECT_EQ(215, r.top);
  EXPECT_EQ(0, differingPixels(h));
  DestroyWindow(h);  // before its handler goes
}

// A skinned window without a frame: its top strip is a caption, its bottom-right corner a grip.
LRESULT hitOf(HWND h, LPARAM l) {
  POINT p{static_cast<SHORT>(LOWORD(l)), static_cast<SHORT>(HIWORD(l))};
  ScreenToClient(h, &p);
  RECT c;
  GetClientRect(h, &c);
  if (p.x >= c.right - 12 && p.y >= c.bottom - 12) return HTBOTTOMRIGHT;
  if (p.y < 24) return HTCAPTION;
  return HTCLIENT;
}

TEST_F(WindowManagerTest, DraggingTheCaptionMovesAndDraggingTheGripSizes) {
  Handler hits = [](HWND h, UINT m, WPARAM, LPARAM l, LRESULT& result) {
    if (m == WM_NCHITTEST) {
      result = hitOf(h, l);
      return true;
    }
    return painted(h, m, RGB(200, 200, 60));
  };
  HWND h = shownWindow(L"drag", WS_POPUP | WS_THICKFRAME, RECT{150, 150, 450, 350}, &hits);
  RECT before;
  GetWindowRect(h, &before);
  drag(h, 100, 10, 120, 80, HTCAPTION);
  ASSERT_TRUE(pumpUntil([&] {
    RECT r;
    GetWindowRect(h, &r);
    return r.left == before.left + 120 && r.top == before.top + 80;
  })) << "the caption drag did not move the window";
  RECT moved;
  GetWindowRect(h, &moved);
  EXPECT_EQ(before.right - before.left, moved.right - moved.left) << "a move keeps the size";

  RECT client;
  GetClientRect(h, &client);
  drag(h, client.right - 4, client.bottom - 4, 80, 40, HTBOTTOMRIGHT);
  ASSERT_TRUE(pumpUntil([&] {
    RECT c;
    GetClientRect(h, &c);
    return c.right == client.right + 80 && c.bottom == client.bottom + 40;
  })) << "the grip drag did not size the window: " << clientSize(h) << " for " << client.right + 80 << "x"
       << client.bottom + 40;
  settle();
  EXPECT_EQ(0, differingPixels(h));
  keepShot(h, "dragged");
}

// _NET_FRAME_EXTENTS as the window manager set it: left, right, top, bottom.
std::vector<long> frameOf(xtest::XServer& server, Window w) { return server.longProperty(w, "_NET_FRAME_EXTENTS"); }

TEST_F(WindowManagerTest, OnlyAWindowWithTheSystemsCaptionGetsAFrame) {
  // A skinned window: overlapped (so it carries WS_CAPTION) with its non-client area taken away.
  Handler frameless = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT& result) {
    if (m == WM_NCCALCSIZE) {
      result = 0;
      return true;
    }
    return painted(h, m, RGB(90, 60, 200));
  };
  Handler plain = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) { return painted(h, m, RGB(60, 120, 200)); };
  const struct {
    const wchar_t* title;
    DWORD style;
    Handler* handler;
    bool framed;
  } cases[] = {
      {L"captioned", WS_OVERLAPPEDWINDOW, &plain, true},
      {L"skinned", WS_OVERLAPPED | WS_MINIMIZEBOX | WS_CLIPCHILDREN, &frameless, false},
      {L"popup", WS_POPUP, &plain, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title, c.title + wcslen(c.title)));
    HWND h = shownWindow(c.title, c.style, RECT{120, 120, 380, 300}, c.handler);
    std::vector<long> extents;
    ASSERT_TRUE(pumpUntil([&] {
      extents = frameOf(server_, xOf(h));
      return extents.size() == 4;
    })) << "the window manager set no frame extents";
    const long top = extents[2];
    if (c.framed) {
      EXPECT_GT(top, 0) << "no title bar for a captioned window";
    } else {
      EXPECT_EQ(std::vector<long>({0, 0, 0, 0}), extents) << "a second title bar over the window's own";
    }
    keepShot(h, std::string(c.title, c.title + wcslen(c.title)).c_str());
    DestroyWindow(h);
  }
}

}  // namespace
}  // namespace display_test
