// MessageBoxW on a display: a real box that waits for the person, and answers what they chose.
#include <platform/user_hooks.h>

#include "display_fixture.h"

namespace display_test {
namespace {

HWND gShown = nullptr;
unsigned long gShownOnScreen = 0;  // its X window

class MessageBoxDisplayTest : public DisplayTest {
 public:
  // The box as it is on the screen, kept for a person to look at.
  void look(HWND box, bool keep) {
    settle();
    if (keep) keepShot(box, "warning");
  }
};

TEST_F(MessageBoxDisplayTest, TheBoxShowsAndAnswersWithTheButtonChosen) {
  openDisplay();
  platform::user::setMessageBoxHook(nullptr);
  struct Case {
    UINT type;
    WPARAM key;
    int answer;
  } cases[] = {
      {MB_YESNO | MB_ICONWARNING, VK_RETURN, IDYES},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, VK_RETURN, IDNO},
      {MB_OKCANCEL | MB_ICONERROR, VK_ESCAPE, IDCANCEL},
      {MB_OK | MB_ICONINFORMATION, VK_ESCAPE, IDOK},
  };
  static DisplayTest* self = nullptr;
  static WPARAM key = 0;
  static int shots = 0;
  self = this;
  for (const Case& c : cases) {
    gShown = nullptr;
    gShownOnScreen = 0;
    key = c.key;
    // Once the box is up: look at it, then press the key.
    SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
      HWND box = GetActiveWindow();
      if (!box) return;
      KillTimer(nullptr, id);
      gShown = box;
      gShownOnScreen = platform::display::XWindowOf(box);
      static_cast<MessageBoxDisplayTest*>(self)->look(box, shots++ == 0);
      PostMessageW(box, WM_KEYDOWN, key, 0);
    });
    const int answer = MessageBoxW(nullptr,
                                   L"Anonymous account data will not be saved and cannot be recovered after logout. "
                                   L"Do you really want to continue?",
                                   L"Warning", c.type);
    EXPECT_EQ(c.answer, answer) << c.type;
    ASSERT_NE(gShown, nullptr) << "no box was shown";
    EXPECT_NE(gShownOnScreen, 0u) << "the box never reached the screen";
    EXPECT_FALSE(IsWindow(gShown)) << "the box is gone once answered";
  }
}

}  // namespace
}  // namespace display_test
