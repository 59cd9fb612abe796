// The menu bar: its row of fixed-size buttons, a button's menu dropping below it, switching to
// another button's menu by pointing at it, and the chosen command reaching subscribers.
#include <platform/user_hooks.h>

#include <vector>

#include "control/SMenuBar.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

// Drives a menu bar inside a host window with made-up clicks, pointer moves and keys, and checks
// which menu shows, where it drops and which command comes back. SetUp finds the bar in the host
// and hooks the host's events, so a chosen command ends up in chosen_. An opened menu runs its own
// loop before ClickButton returns, so a test queues its next input with Then before it clicks. The
// queued step looks at the open menu, copies what it sees into locals for later checks, and makes
// the input that ends the loop.
class SMenuBarTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        hwnd_ = host_.Create(nullptr, 200, 100, 400, 200);
        ASSERT_NE(hwnd_, nullptr);
        ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
        Pump();
        bar_ = host_.FindChildByName2<SMenuBar>(L"bar");
        ASSERT_NE(bar_, nullptr);
        host_.onEvent = [this](EventArgs* args) {
            // The cast below is valid only for this event ID, so other events pass by unrecorded.
            if (args->GetID() == EventSelectMenu::EventID) {
                auto* select = static_cast<EventSelectMenu*>(args);
                chosen_.push_back({select->idFrom_, static_cast<int>(select->id_), select->sender_});
            }
            return FALSE;
        };
    }
    void TearDown() override {
        host_.DestroyWindow();
        MenuTest::TearDown();
    }
    // The centre of a button in the host's client coordinates.
    POINT ButtonCentre(int index) {
        // The host's origin is the bar's too, so the rectangle serves as client coordinates:
        // button 0 spans 1 to 50 and 0 to 20, which gives (25, 10).
        RECT rc = bar_->GetButton(index)->GetWindowRect();
        return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    }
    void ClickButton(int index) {
        POINT at = ButtonCentre(index);
        Click(hwnd_, at.x, at.y);
    }
    static bool MenuShown(SMenuItem* button) { return IsWindowVisible(button->GetMenu().GetHwnd()) != FALSE; }

    struct Chosen {
        int from;
        int id;
        IObject* sender;
    };
    host_test::RecordingHost host_{L"LAYOUT:menubar"};
    HWND hwnd_ = nullptr;
    SMenuBar* bar_ = nullptr;
    std::vector<Chosen> chosen_;
};

TEST_F(SMenuBarTest, ButtonsInARowOfFixedSizeOnlyForMenusThatLoad) {
    ASSERT_EQ(bar_->GetButtonCount(), 3) << "the button of the missing menu is left out";
    EXPECT_EQ(bar_->FindChildByName(L"stray"), nullptr) << "only the menus make buttons";
    const wchar_t* texts[] = {L"File", L"Edit", L"View"};
    for (int i = 0; i < 3; ++i) {
        SMenuItem* button = bar_->GetButton(i);
        RECT rc = button->GetWindowRect();
        // A button is 49 wide with a gap of 1, so the left edges step by 50: 1, 51, 101.
        EXPECT_EQ(rc.left, 1 + 50 * i) << i;
        EXPECT_EQ(rc.right - rc.left, 49) << i;
        EXPECT_EQ(rc.top, 0) << i;
        EXPECT_EQ(rc.bottom - rc.top, 20) << i;
        EXPECT_EQ(button->GetWindowText(), texts[i]);
        EXPECT_TRUE(button->IsClassName(L"menuItem"));
        EXPECT_TRUE(button->IsClassName(L"button"));
    }
    // A null menu name and a menu that does not load are both refused; the count of 4 further down
    // shows that neither left a button behind.
    EXPECT_FALSE(bar_->Insert(L"X", nullptr, 0));
    EXPECT_FALSE(bar_->Insert(L"X", L"no_such_menu", 0));
    ASSERT_TRUE(bar_->Insert(L"First", L"menu_nested", 0));
    ASSERT_EQ(bar_->GetButtonCount(), 4);
    EXPECT_EQ(bar_->GetButton(0)->GetWindowText(), L"First");
    EXPECT_EQ(bar_->GetButton(0)->GetWindowRect().left, 1);
    EXPECT_EQ(bar_->GetButton(3)->GetWindowRect().left, 151) << "the others move right";
}

TEST_F(SMenuBarTest, AButtonDropsItsMenuBelowItAndReportsTheChoice) {
    SMenuItem* edit = bar_->GetButton(1);
    RECT shown{};
    bool checked = false;
    // Must be queued before the click, which does not return until the menu has ended. The checked
    // state, IsRunning and the current button hold only during that loop, as the checks after the
    // click show.
    Then([&] {
        shown = WindowRectOf(edit->GetMenu().GetHwnd());
        checked = edit->IsChecked() && bar_->IsRunning() && bar_->GetCurrent() == edit;
        // Paints what is still pending, so the picture compared next includes the highlighted
        // button.
        UpdateWindow(hwnd_);
        ExpectCacheLooksLike(host_, "menubar.png");
        PressKey('O');  // the hot key of "Open", id 11
    });
    ClickButton(1);
    EXPECT_EQ(shown.left, 200 + 51);
    // Host top 100, button height 20 and a gap of 2 put the menu at 122.
    EXPECT_EQ(shown.top, 100 + 20 + 2);
    EXPECT_TRUE(checked) << "highlighted while its menu runs";
    EXPECT_FALSE(edit->IsChecked());
    EXPECT_FALSE(bar_->IsRunning());
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].id, 11);
    EXPECT_EQ(chosen_[0].sender, static_cast<IObject*>(edit)) << "fired by the button whose menu was open";

    int heard = 0;
    bar_->GetEventSet()->SubscribeEvent(EventSelectMenu::EventID, host_test::FunctionSlot([&](EventArgs* args) {
                                            heard = static_cast<EventSelectMenu*>(args)->id_;
                                            return true;
                                        }));
    Then([] { PressKey(VK_ESCAPE); });
    ClickButton(0);
    EXPECT_EQ(chosen_.size(), 1u) << "a dismissed menu fires nothing";
    Then([] { PressKey('O'); });
    ClickButton(2);
    EXPECT_EQ(heard, 11) << "the bar's subscribers hear its buttons";
}

TEST_F(SMenuBarTest, PointingAtAnotherButtonSwitchesMenusAfterTheFirstLoopEnds) {
    SMenuItem* file = bar_->GetButton(0);
    SMenuItem* view = bar_->GetButton(2);
    bool fileShown = false;
    Then([&] {
        fileShown = MenuShown(file);
        POINT at = ButtonCentre(2);
        // The button's centre is in client coordinates, but the injected move takes screen
        // coordinates.
        ClientToScreen(hwnd_, &at);
        platform::user::injectMouseMove(at.x, at.y);
    });
    ClickButton(0);
    EXPECT_TRUE(fileShown);
    EXPECT_FALSE(MenuShown(file));
    EXPECT_TRUE(chosen_.empty()) << "the replaced menu chose nothing";
    EXPECT_FALSE(MenuShown(view)) << "not before its timer";

    bool viewShown = false;
    // The second menu opens and runs inside Advance, so the step that ends it has to be waiting
    // beforehand.
    Then([&] {
        viewShown = MenuShown(view) && bar_->GetCurrent() == view;
        PressKey('O');
    });
    Advance(10);
    EXPECT_TRUE(viewShown);
    ASSERT_EQ(chosen_.size(), 1u);
    EXPECT_EQ(chosen_[0].sender, static_cast<IObject*>(view));
    EXPECT_EQ(chosen_[0].id, 11);
    // A timer still running would open the menu again in this time.
    Advance(50);
    EXPECT_EQ(chosen_.size(), 1u) << "the switch timer stopped";
}

}  // namespace
}  // namespace menu_test
