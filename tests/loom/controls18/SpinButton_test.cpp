// The spin button: stepping with and without wrapping, the half under the mouse, repeats while
// held, and the buddy's text (which a subscriber may rewrite).
#include <climits>

#include "control/SSpinButtonCtrl.h"
#include "control_fixture.h"
#include "window_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

class SpinTest : public ControlTest {
protected:
    // Loads a text named "shown" together with a spin button that has it as its buddy. The button
    // fills x 60 to 76 and y 0 to 20, and the mouse positions in the tests depend on that.
    SSpinButtonCtrl* Make(const char* attrs) {
        char xml[512];
        std::snprintf(xml, sizeof xml,
                      R"(<root><text name="shown" pos="0,0,@60,@20"/><spinButton name="spin" buddy="shown" pos="60,0,@16,@20" %s/></root>)",
                      attrs);
        Load(host_, xml);
        return Find<SSpinButtonCtrl>(host_, L"spin");
    }
    // One full click on a half. The button's border between the halves is at y 10, so 3 is up and
    // 15 is down. The move goes first because it is what makes a half active; the press then steps
    // in that direction.
    void PressHalf(SSpinButtonCtrl* spin, bool down) {
        const int y = down ? 15 : 3;
        spin->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(65, y));
        spin->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(65, y));
        spin->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(65, y));
    }
    TStringT<wchar_t> Shown() { return host_.Root()->FindChildByName(L"shown")->GetWindowText(); }
    TestContainer host_{200, 40};
};

// A step that would pass a limit goes to the opposite limit when wrapping, which is the default,
// and otherwise stops at the near one. The excess is dropped: 9 + 3 = 12 with max 10 gives 0, not
// 1, and with circle="0" it gives 10. The cases near the ends of int need the sum worked out
// without overflow, since 2147483646 + 5 does not fit.
TEST_F(SpinTest, StepsWrapOrStopAtTheLimits) {
    struct Case {
        const char* attrs;
        bool down;
        int expected;
    } cases[] = {
        {R"(max="10" step="3" value="9")", false, 0},
        {R"(max="10" step="3" value="9" circle="0")", false, 10},
        {R"(min="2" max="10" value="2")", true, 10},
        {R"(min="2" max="10" value="2" circle="0")", true, 2},
        {R"(max="10" step="3" value="4")", true, 1},
        {R"(min="-2147483648" max="2147483647" step="5" value="2147483646" circle="0")", false, INT_MAX},
        {R"(min="-2147483648" max="2147483647" step="5" value="-2147483647")", true, INT_MAX},
        {R"(max="0x10" value="40")", false, 0},  // a value set past the limits wraps at the next step
    };
    for (const Case& c : cases) {
        // A new container and a button without a buddy for each case, so the event count below
        // starts from nothing.
        TestContainer fresh(200, 40);
        SSpinButtonCtrl* spin = nullptr;
        {
            char xml[512];
            std::snprintf(xml, sizeof xml, R"(<root><spinButton name="spin" pos="0,0,@16,@20" %s/></root>)", c.attrs);
            Load(fresh, xml);
            spin = Find<SSpinButtonCtrl>(fresh, L"spin");
        }
        ASSERT_NE(spin, nullptr) << c.attrs;
        const int y = c.down ? 15 : 3;
        spin->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, y));
        // No release is sent: the step belongs to the press itself, so the value can be read
        // straight away.
        spin->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, y));
        EXPECT_EQ(spin->GetValue(), c.expected) << c.attrs;
        EXPECT_EQ(Count(fresh, EventSpinValue2String::EventID), 0) << "no buddy, no event";
    }
}

// Follows the text from value to buddy. Without a subscriber the number itself is shown; with one,
// the button raises the event first and writes whatever text the handler left in it.
TEST_F(SpinTest, TheBuddyShowsTheValueOrWhatASubscriberMakesOfIt) {
    SSpinButtonCtrl* spin = Make(R"(value="7")");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(Shown(), L"7") << "written at creation";
    PressHalf(spin, false);
    EXPECT_EQ(Shown(), L"8");
    // Starts out true so that the later check proves the handler ran and saw an event not marked
    // as the initial one.
    bool initial = true;
    window_test::Subscribe(spin, EventSpinValue2String::EventID, [&](EventArgs* args) {
        auto* e = static_cast<EventSpinValue2String*>(args);
        initial = e->initial_ != 0;
        wchar_t text[32];
        std::swprintf(text, 32, L"%d MB", e->value_ * 100);
        // Replacing the event's text is how the subscriber overrides what the buddy shows; the
        // button's own value stays 7 while the buddy reads 700 MB.
        e->text_ = text;
        return true;
    });
    PressHalf(spin, true);
    EXPECT_EQ(spin->GetValue(), 7);
    EXPECT_EQ(Shown(), L"700 MB");
    EXPECT_FALSE(initial);
    spin->ApplyAttribute(L"value", L"42", FALSE);
    EXPECT_EQ(Shown(), L"4200 MB") << "a value set later updates the buddy";
}

// Separates the press from where the pointer is: leaving the button pauses the repeats without
// ending the press, and coming back over either half resumes them in that half's direction.
TEST_F(SpinTest, HoldingRepeatsOnlyWhileTheMouseIsOverAHalf) {
    SSpinButtonCtrl* spin = Make(R"(value="0")");
    ASSERT_NE(spin, nullptr);
    spin->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(65, 3));
    EXPECT_EQ(spin->GetActiveHalf(), SSpinButtonCtrl::kUp);
    spin->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(65, 3));
    EXPECT_EQ(spin->GetValue(), 1) << "one step at once";
    // The timer messages are sent by hand, so the test does not wait for real time. Each one
    // counts as one repeat: 1 becomes 3 after two.
    spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
    spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
    EXPECT_EQ(spin->GetValue(), 3);
    // x 150 is beyond the button's right edge at 76. The press is still held, yet the next timer
    // message must leave the value at 3.
    spin->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(150, 3));
    EXPECT_EQ(spin->GetActiveHalf(), SSpinButtonCtrl::kNone) << "dragged off the button";
    spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
    EXPECT_EQ(spin->GetValue(), 3);
    // Nothing is pressed again here; the move alone picks the lower half, and the following repeat
    // steps down from 3 to 2.
    spin->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(65, 15));
    spin->SendSwndMessage(WM_TIMER, SSpinButtonCtrl::kTimerRepeat);
    EXPECT_EQ(spin->GetValue(), 2) << "back over the lower half: down";
    spin->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(65, 15));
}

}  // namespace
}  // namespace control_test
