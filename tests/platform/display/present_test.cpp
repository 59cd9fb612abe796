// Presenting a window's pixels on X servers of every kind a user meets: the desktop user's own
// (not root's), root's, one without the shared-memory extension. Whatever way the pixels take,
// the screen shows them; where shared memory cannot be had, one line says so.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "display_fixture.h"
#include "x_shared_memory_linux.h"

namespace display_test {
namespace {

// Stripes of colour and a line of text: pixels that would show any shift, swap or loss.
bool paintPattern(HWND h, UINT m, COLORREF ground) {
  if (m != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  RECT client;
  GetClientRect(h, &client);
  for (int x = 0; x < client.right; x += 8) {
    RECT stripe{x, 0, x + 8, client.bottom};
    HBRUSH b = CreateSolidBrush(x % 16 ? ground : RGB(x & 0xFF, 255 - (x & 0xFF), 90));
    FillRect(dc, &stripe, b);
    DeleteObject(b);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(250, 250, 250));
  RECT text{10, 10, client.right, client.bottom};
  DrawTextW(dc, L"Brimsel — ÉŽ ж 中", -1, &text, DT_LEFT | DT_TOP);
  EndPaint(h, &ps);
  return true;
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// System V segments this process made: the image memory must never be one (another user of
// the machine could read or attach it).
int ownSysVSegments() {
  std::ifstream table("/proc/sysvipc/shm");
  std::string line;
  std::getline(table, line);  // the heading
  int own = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    long key, id, perms, size, creator;
    if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) ++own;
  }
  return own;
}

constexpr const char* kPlainLine = "presenting with plain image requests";

struct PresentCase {
  const char* name;
  xtest::ServerOwner owner;
  std::vector<std::string> serverArgs;
  bool sharedMemory;     // the display's options ask for it
  const char* whyPlain;  // what the one line about plain presents says; null: no such line
  const char* host = "";  // the program reaches the server over TCP on this host; "": its socket
};

void PrintTo(const PresentCase& c, std::ostream* os) { *os << c.name; }

class PresentTest : public DisplayTest, public ::testing::WithParamInterface<PresentCase> {
 protected:
  bool startServer(std::string* why) override {
    return server_.start(why, GetParam().owner, GetParam().serverArgs);
  }
};

TEST_P(PresentTest, TheScreenShowsTheBackingStorePixelForPixel) {
  testing::internal::CaptureStderr();
  platform::display::DisplayOptions options;
  options.sharedMemory = GetParam().sharedMemory;
  ASSERT_TRUE(platform::display::OpenDisplay((GetParam().host + server_.name()).c_str(), options));
  COLORREF ground = RGB(30, 60, 200);
  Handler paint = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT&) { return paintPattern(h, m, ground); };
  HWND h = shownWindow(L"pixels", WS_POPUP, RECT{200, 150, 570, 750}, &paint);
  EXPECT_EQ(0, differingPixels(h));
  keepShot(h, "painted");

  // A repaint of one part shows on the screen as well.
  ground = RGB(220, 120, 10);
  RECT part{50, 300, 250, 420};
  InvalidateRect(h, &part, FALSE);
  settle();
  EXPECT_EQ(0, differingPixels(h));
  xtest::Shot shot;
  ASSERT_TRUE(server_.grabWindow(xOf(h), &shot));
  EXPECT_EQ(0xDC780Au, shot.at(part.left + 8, part.top + 1));
  EXPECT_EQ(0x1E3CC8u, shot.at(part.left + 8, part.top - 2)) << "outside the repainted part";

  // Covered and uncovered again (an exposure), the window comes back from its store.
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = 0;
  Window cover = XCreateWindow(server_.dpy(), DefaultRootWindow(server_.dpy()), 150, 100, 300, 300, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(server_.dpy(), cover);
  XSync(server_.dpy(), False);
  XDestroyWindow(server_.dpy(), cover);
  XSync(server_.dpy(), False);
  settle();
  EXPECT_EQ(0, differingPixels(h));
  keepShot(h, "exposed");

  // A new size takes a new image (the old one is given back to the server first).
  SetWindowPos(h, nullptr, 0, 0, 420, 520, SWP_NOMOVE | SWP_NOZORDER);
  ground = RGB(40, 160, 90);
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_TRUE(pumpUntil([&] {
    settle();
    return differingPixels(h) == 0;
  })) << "the resized window is not shown as painted";
  ASSERT_TRUE(server_.grabWindow(xOf(h), &shot));
  EXPECT_EQ(420, shot.width);
  EXPECT_EQ(0x28A05Au, shot.at(9, 500));
  keepShot(h, "resized");
  EXPECT_EQ(0, ownSysVSegments());

  DestroyWindow(h);
  settle();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(0, countOf(log, "display: X error")) << log;  // none reported later, as for a put that failed
  if (GetParam().whyPlain) {
    EXPECT_EQ(1, countOf(log, kPlainLine)) << log;
    EXPECT_EQ(1, countOf(log, GetParam().whyPlain)) << log;
  } else {
    EXPECT_EQ(0, countOf(log, kPlainLine)) << log;
  }
}

const xtest::ServerOwner kDesktopUser = xtest::ServerOwner::desktopUser;

INSTANTIATE_TEST_SUITE_P(
    Upload, PresentTest,
    ::testing::Values(PresentCase{"SharedMemoryOnTheDesktopUsersServer", kDesktopUser, {}, true, nullptr},
                      PresentCase{"SharedMemoryOnRootsServer", xtest::ServerOwner::root, {}, true, nullptr},
                      PresentCase{"PlainImageAsAsked", kDesktopUser, {}, false, nullptr},
                      PresentCase{"ServerWithoutSharedMemory", kDesktopUser, {"-extension", "MIT-SHM"}, true,
                                  "offers no shared memory"},
                      // No descriptor travels over TCP: the server refuses every attach.
                      PresentCase{"ServerRefusingTheMemoryFile", kDesktopUser, {"-listen", "tcp"}, true,
                                  "refused the memory file", "127.0.0.1"}),
    [](const ::testing::TestParamInfo<PresentCase>& i) { return std::string(i.param.name); });

// A server whose MIT-SHM is older than 1.2 cannot be started here: the decision alone is
// looked at for it.
TEST(PlainPresentReason, SharedMemoryNeedsAServerThatTakesAMemoryFile) {
  using platform::display::SharedMemoryOffer;
  const struct {
    SharedMemoryOffer offer;
    const char* reason;  // null: shared memory; otherwise a part of the reason
  } cases[] = {
      {SharedMemoryOffer{true, true, 1, 2}, nullptr},
      {SharedMemoryOffer{true, true, 2, 0}, nullptr},
      {SharedMemoryOffer{true, true, 1, 1}, "before 1.2"},
      {SharedMemoryOffer{true, true, 0, 9}, "before 1.2"},
      {SharedMemoryOffer{true, false, 0, 0}, "offers no shared memory"},
      {SharedMemoryOffer{false, true, 1, 2}, ""},
  };
  for (const auto& c : cases) {
    const char* reason = platform::display::plainPresentReason(c.offer);
    SCOPED_TRACE(std::to_string(c.offer.major) + "." + std::to_string(c.offer.minor));
    if (!c.reason) {
      EXPECT_EQ(nullptr, reason);
    } else {
      ASSERT_NE(nullptr, reason);
      EXPECT_NE(std::string::npos, std::string(reason).find(c.reason)) << reason;
      if (!*c.reason) EXPECT_STREQ("", reason) << "a plain present the options ask for needs no line";
    }
  }
}

}  // namespace
}  // namespace display_test
