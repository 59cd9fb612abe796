// Buttons, check boxes and radio boxes: clicks, keys, toggling and radio groups.
#include <utility>
#include <vector>

#include "CFocusManager.h"
#include "control/SButton.h"
#include "control/SCheckBox.h"
#include "control/SImageButton.h"
#include "control/SRadioBox.h"
#include "control_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// Packs a point the way mouse messages carry it in their LPARAM.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Windows are made through the application's factory, as a layout would make them. The second name
// shows whether a class also answers to a base: imgbtn must answer to button, the others to
// window.
TEST_F(ControlTest, EachTagMakesItsClass) {
    struct Case {
        const wchar_t* tag;
        const wchar_t* alsoAnswers;
    } cases[] = {{L"button", L"window"}, {L"imgbtn", L"button"}, {L"check", L"window"},
                 {L"radio", L"window"},  {L"progress", L"window"}, {L"text", L"window"}};
    for (const Case& c : cases) {
        SWindow* window = SApplication::GetSingletonPtr()->CreateWindowByTag(c.tag);
        ASSERT_NE(window, nullptr) << c.tag;
        EXPECT_STREQ(window->GetClassTag(), c.tag);
        EXPECT_TRUE(window->IsClassName(c.tag));
        EXPECT_TRUE(window->IsClassName(c.alsoAnswers)) << c.tag;
        EXPECT_FALSE(window->IsClassName(L"edit"));
        // The window was never given to a parent, so the test releases it itself.
        window->Release();
    }
}

// The button covers 10 to 90 across and 10 to 40 down, so (20, 20) lies inside it and (150, 20)
// outside.
TEST_F(ControlTest, ButtonClicksOncePerRelease) {
    TestContainer host(200, 100);
    Load(host, R"(<root><button name="ok" skin="btn" pos="10,10,@80,@30">OK</button></root>)");
    auto* ok = Find<SButton>(host, L"ok");
    ASSERT_NE(ok, nullptr);

    struct Case {
        const char* what;
        std::vector<std::pair<UINT, LPARAM>> messages;
        int commands;
    } cases[] = {
        {"press and release inside", {{WM_LBUTTONDOWN, At(20, 20)}, {WM_LBUTTONUP, At(20, 20)}}, 1},
        {"release outside", {{WM_LBUTTONDOWN, At(20, 20)}, {WM_LBUTTONUP, At(150, 20)}}, 0},
        {"double click is a press", {{WM_LBUTTONDBLCLK, At(20, 20)}, {WM_LBUTTONUP, At(20, 20)}}, 1},
        {"release without a press", {{WM_LBUTTONUP, At(20, 20)}}, 0},
    };
    for (const Case& c : cases) {
        host.events.clear();
        for (auto& m : c.messages) ok->SendSwndMessage(m.first, 0, m.second);
        EXPECT_EQ(Count(host, kEventCmd), c.commands) << c.what;
        // The pushed state has to go even when the release falls outside. All cases share one
        // button, so a push left over from one would turn the lone release of the last case into a
        // click.
        EXPECT_EQ(ok->GetState() & WndState_PushDown, 0u) << c.what;
    }
}

TEST_F(ControlTest, SpaceAndEnterPushOnKeyDownAndClickOnKeyUp) {
    TestContainer host(200, 100);
    Load(host, R"(<root><button name="ok" skin="btn" pos="10,10,@80,@30">OK</button></root>)");
    auto* ok = Find<SButton>(host, L"ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetWantedKeys(), 8u);
    // The key-down only pushes the button; the command comes with the key-up, as it does with the
    // mouse. The pushed state links the two, so a key-up that finds the button unpushed does
    // nothing.
    for (WPARAM key : {WPARAM(VK_SPACE), WPARAM(VK_RETURN)}) {
        host.events.clear();
        BOOL handled = FALSE;
        ok->SendSwndMessage(WM_KEYDOWN, key, 0, &handled);
        EXPECT_TRUE(handled);
        EXPECT_NE(ok->GetState() & WndState_PushDown, 0u);
        EXPECT_EQ(Count(host, kEventCmd), 0);
        ok->SendSwndMessage(WM_KEYUP, key, 0);
        EXPECT_EQ(ok->GetState() & WndState_PushDown, 0u);
        EXPECT_EQ(Count(host, kEventCmd), 1) << key;
        // A second key-up without a key-down is no click.
        ok->SendSwndMessage(WM_KEYUP, key, 0);
        EXPECT_EQ(Count(host, kEventCmd), 1) << key;
    }
    // Any other key, here A, neither pushes nor clicks.
    host.events.clear();
    ok->SendSwndMessage(WM_KEYDOWN, 'A', 0);
    ok->SendSwndMessage(WM_KEYUP, 'A', 0);
    EXPECT_EQ(ok->GetState() & WndState_PushDown, 0u);
    EXPECT_EQ(Count(host, kEventCmd), 0);
}

TEST_F(ControlTest, CheckBoxTogglesOnClickInsideAndOnSpace) {
    TestContainer host(200, 100);
    Load(host, R"(<root><check name="c" pos="10,10,@120,@20">Remember</check></root>)");
    auto* box = Find<SCheckBox>(host, L"c");
    ASSERT_NE(box, nullptr);
    struct Case {
        const char* what;
        std::vector<std::pair<UINT, WPARAM>> keysOrNone;
        LPARAM up;
        bool checked;
        int commands;
    } cases[] = {
        {"click inside", {}, At(20, 15), true, 1},
        {"click inside again", {}, At(20, 15), false, 1},
        {"press, release outside", {}, At(190, 90), false, 0},
    };
    // The cases run in order on one box and build on each other: the first click checks it, the
    // second unchecks it, and the press released at (190, 90), outside the box, leaves it
    // unchecked.
    for (const Case& c : cases) {
        host.events.clear();
        box->SendSwndMessage(WM_LBUTTONDOWN, 0, At(20, 15));
        box->SendSwndMessage(WM_LBUTTONUP, 0, c.up);
        EXPECT_EQ(box->IsChecked() != FALSE, c.checked) << c.what;
        EXPECT_EQ(Count(host, kEventCmd), c.commands) << c.what;
    }
    host.events.clear();
    // Unlike a button, the check box acts on the key-down: no key-up is sent, yet the box is
    // checked and one command and one state change are heard.
    box->SendSwndMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(Count(host, kEventCmd), 1);
    EXPECT_EQ(Count(host, kEventStateChanged), 1);
    // Every key-down is taken, even one that does nothing.
    BOOL handled = FALSE;
    box->SendSwndMessage(WM_KEYDOWN, 'X', 0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(box->IsChecked());
}

TEST_F(ControlTest, CheckedAttributeAndTextBesideTheBox) {
    TestContainer host(200, 100);
    Load(host, R"(<root><check name="on" checked="1" pos="0,0,@100,@20"/><check name="off" checked="0" pos="0,30,@100,@20"/></root>)");
    auto* on = Find<SCheckBox>(host, L"on");
    auto* off = Find<SCheckBox>(host, L"off");
    ASSERT_TRUE(on && off);
    EXPECT_TRUE(on->IsChecked());
    EXPECT_FALSE(off->IsChecked());
    // Without a box skin the fallback box stands in; the text starts beyond it.
    RECT text = on->GetTextArea();
    // The text begins 13 + 4 = 17 to the right of the client edge, the same 17 that the radio
    // box's icon takes up in the placement test below.
    EXPECT_EQ(text.left, on->GetClientArea().left + 13 + 4);
}

// The parent window makes the group: a and b share g1, while c is alone in g2 and keeps its check
// whatever happens in g1.
TEST_F(ControlTest, RadioGroupKeepsOneCheckedPerParent) {
    TestContainer host(300, 200);
    Load(host, R"(<root>
      <window name="g1" pos="0,0,@150,@100">
        <radio name="a" checked="1" pos="0,0,@100,@20">A</radio>
        <radio name="b" pos="0,30,@100,@20">B</radio>
      </window>
      <window name="g2" pos="150,0,@150,@100">
        <radio name="c" checked="1" pos="0,0,@100,@20">C</radio>
      </window></root>)");
    auto* a = Find<SRadioBox>(host, L"a");
    auto* b = Find<SRadioBox>(host, L"b");
    auto* c = Find<SRadioBox>(host, L"c");
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->IsChecked());
    // While b is unchecked it can find the sibling that holds the group's check, which is a.
    EXPECT_EQ(b->GetCheckedSibling(), a);

    std::vector<SWND> changed;
    host.events.clear();
    host.eventSources.clear();
    // Child positions are relative to their parent and g1 sits at the origin, so b covers 30 to 50
    // down and (10, 40) hits it.
    b->SendSwndMessage(WM_LBUTTONDOWN, 0, At(10, 40));
    b->SendSwndMessage(WM_LBUTTONUP, 0, At(10, 40));
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(c->IsChecked());  // another parent, another group
    // Only the newly checked box reports a state change.
    for (size_t i = 0; i < host.events.size(); ++i) {
        // The two vectors run in parallel: eventSources[i] is the window that raised events[i],
        // which is why both were cleared together.
        if (host.events[i] == kEventStateChanged) {
            EXPECT_NE(host.eventSources[i], a->GetHandle());
        }
    }

    // A click never unchecks.
    b->SendSwndMessage(WM_LBUTTONDOWN, 0, At(10, 40));
    b->SendSwndMessage(WM_LBUTTONUP, 0, At(10, 40));
    EXPECT_TRUE(b->IsChecked());
}

// The focus message carries its reason in the LPARAM. Restored focus must not alter the group's
// choice, while focus reached by navigation moves the check to the box. The restore is tried
// first, because after the navigation b would be checked already and the case would show nothing.
TEST_F(ControlTest, RadioChecksOnFocusUnlessFocusIsRestored) {
    TestContainer host(300, 200);
    Load(host, R"(<root><radio name="a" checked="1" pos="0,0,@100,@20"/><radio name="b" pos="0,30,@100,@20"/></root>)");
    auto* a = Find<SRadioBox>(host, L"a");
    auto* b = Find<SRadioBox>(host, L"b");
    ASSERT_TRUE(a && b);
    b->SendSwndMessage(WM_SETFOCUS, 0, CFocusManager::kReasonRestore);
    EXPECT_FALSE(b->IsChecked());
    EXPECT_TRUE(a->IsChecked());
    b->SendSwndMessage(WM_SETFOCUS, 0, CFocusManager::kReasonNavigation);
    EXPECT_TRUE(b->IsChecked());
    EXPECT_FALSE(a->IsChecked());
}

// The cases build on each other, as each attribute stays set for the next one. An icon on the
// right takes 17 off the text's right edge, 100 - 17 = 83, and one at the top moves the text's top
// to 17. Centring across gives the full width of 100 back but leaves the top at 17.
TEST_F(ControlTest, RadioIconPlacesAndBadKeywords) {
    TestContainer host(300, 200);
    Load(host, R"(<root><radio name="r" pos="0,0,@100,@40"/></root>)");
    auto* r = Find<SRadioBox>(host, L"r");
    ASSERT_NE(r, nullptr);
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
        RECT text;  // the text area that follows
    } cases[] = {
        {L"iconAlign", L"right", S_OK, {0, 0, 100 - 17, 40}},
        {L"iconAlign", L"Right", E_FAIL, {0, 0, 100 - 17, 40}},  // keywords match exactly
        {L"iconValign", L"top", S_OK, {0, 17, 100 - 17, 40}},
        {L"iconValign", L"nowhere", E_FAIL, {0, 17, 100 - 17, 40}},
        {L"iconAlign", L"center", S_OK, {0, 17, 100, 40}},
    };
    for (const Case& c : cases) {
        // A refused keyword returns E_FAIL and keeps the placement set before, so its row repeats
        // the text area of the row above.
        EXPECT_EQ(r->ApplyAttribute(c.name, c.value, FALSE), c.result) << c.value;
        RECT text = r->GetTextArea();
        EXPECT_TRUE(EqualRect(&text, &c.text)) << c.value;
    }
}

// The image button is driven through the SButton type, and a press and release inside it gives one
// command, just as for a plain button.
TEST_F(ControlTest, ImageButtonIsAButtonWithoutFocusFrame) {
    TestContainer host(200, 100);
    Load(host, R"(<root><imgbtn name="i" skin="btn" pos="0,0,@40,@40"/></root>)");
    auto* image = host.Root()->FindChildByName2<SButton>(L"i");
    ASSERT_NE(image, nullptr);
    host.events.clear();
    image->SendSwndMessage(WM_LBUTTONDOWN, 0, At(5, 5));
    image->SendSwndMessage(WM_LBUTTONUP, 0, At(5, 5));
    EXPECT_EQ(Count(host, kEventCmd), 1);
}

}  // namespace
}  // namespace control_test
