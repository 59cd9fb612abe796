// The behaviour every combo shares, over a combo whose list is a plain window: where the
// drop-down opens, every way it ends (and that it always ends), stepping with the wheel and
// the keys, and the drop button's states.
#include <platform/user_hooks.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "combo_fixture.h"

using namespace LOOM;

namespace combo_test {
namespace {

// A combo over three fixed texts whose list is a plain window that fires a command when clicked.
class TestCombo : public SComboBase {
public:
    static const wchar_t* StaticClassTag() { return L"testcombo"; }
    // The null check must come before wcscmp, which cannot take a null pointer. Names other than
    // its own go on to the base class, so the combo also answers to those.
    BOOL IsClassName(const wchar_t* name) const override {
        return (name && std::wcscmp(name, L"testcombo") == 0) || SComboBase::IsClassName(name);
    }
    const wchar_t* GetClassTag() const override { return L"testcombo"; }
    int GetCurSel() const override { return sel; }
    int GetCount() const override { return static_cast<int>(items.size()); }
    // An index past the end is refused, and every negative one is folded into -1 before the
    // comparison, so -5 with nothing selected is no change and returns FALSE. The new index is
    // stored before OnSelChanged runs, so whoever is told about the change already reads the new
    // selection.
    BOOL SetCurSel(int index) override {
        if (index >= GetCount()) return FALSE;
        if (index < 0) index = -1;
        if (index == sel) return FALSE;
        sel = index;
        OnSelChanged();
        return TRUE;
    }
    // Any index outside the list, including -1 for no selection, gives an empty text instead of
    // reading past the vector.
    TStringT<wchar_t> GetItemText(int index, BOOL) const override {
        return index >= 0 && index < GetCount() ? TStringT<wchar_t>(items[index].c_str()) : TStringT<wchar_t>();
    }
    // The list is made once, together with the combo, and kept in list_. The drop-down callbacks
    // below only move it between the combo and the open window.
    BOOL CreateListBox(pugi::xml_node element) override {
        list_ = MakeList(element, L"window", L"window");
        return list_ != nullptr;
    }
    // Each item counts as 20 pixels, so the three texts ask for 60; with dropHeight 45 the smaller
    // value wins. An empty list takes the full drop height, because 20 times 0 would leave a
    // window with no height.
    int GetListBoxHeight() override {
        return GetCount() == 0 ? DropHeightPx() : std::min(DropHeightPx(), 20 * GetCount());
    }
    // The base class prepares the drop-down first and only then is the list put into it.
    // OnDestroyDropDown undoes this in the opposite order, so that the list is out of the window
    // before the base class finishes with it.
    void OnCreateDropDown(SDropDownWnd* dropDown) override {
        SComboBase::OnCreateDropDown(dropDown);
        ShowListIn(dropDown, list_);
    }
    void OnDestroyDropDown(SDropDownWnd* dropDown) override {
        // Without this step the list would stay with the closing window, and the combo could not
        // show it again the next time it opens.
        TakeListBack(dropDown, list_);
        SComboBase::OnDestroyDropDown(dropDown);
    }
    BOOL FireEvent(EventArgs* args) override {
        // The plain list has no selection event: only its command (a click) counts.
        if (HandleListEvent(args, 0)) return TRUE;
        return SComboBase::FireEvent(args);
    }
    SWindow* List() const { return list_; }

    std::vector<std::wstring> items{L"Alpha", L"Beta", L"Gamma"};
    // Tests write this directly to set a starting selection, because SetCurSel would fire an event
    // that they would then have to discount.
    int sel = -1;
};

class ComboBaseTest : public ComboTest {
protected:
    static void SetUpTestSuite() {
        host_test::App();
        // The static local makes the registration run once in the process, even if the suite is
        // set up again when tests are repeated. App is called on the line before so that the
        // application exists by then.
        static bool registered = host_test::App()->AddClassFactory<TestCombo>(L"window");
        (void)registered;
    }

    // A 300 x 200 host at the screen point with one 200 x 30 combo at (20, 20).
    TestCombo* MakeCombo(POINT at, const char* attributes = "animateTime=\"0\"") {
        std::string xml = "<testcombo name=\"combo\" pos=\"20,20,@200,@30\" ";
        // The caller's text replaces the default attributes instead of adding to them, so a test
        // that passes its own must repeat animateTime=0 if it wants no animation.
        xml += attributes;
        xml += "><listStyle colorBkgnd=\"#dde6f5\"/></testcombo><window name=\"other\" pos=\"20,100,@100,@30\"/>";
        MakeHost(RECT{at.x, at.y, at.x + 300, at.y + 200}, xml.c_str());
        TestCombo* combo = Find<TestCombo>(L"combo");
        EXPECT_NE(combo, nullptr);
        return combo;
    }
};

// The combo's bottom edge is 50 pixels below the host's top. With the host at 1000 the list would
// end at 1050 + 60 = 1110, past 1080, so it opens above, from 960 to 1020. On the monitor 100
// pixels high neither side has room: below it would end at 120 and above it starts at -30, and
// above is still chosen.
TEST_F(ComboBaseTest, OpensBelowWhereItFitsElseAboveEvenWhenThatDoesNotFitEither) {
    struct Case {
        const char* what;
        RECT monitor;
        POINT host;
        const char* attributes;
        bool below;
        int height;
    } cases[] = {
        {"room below", {0, 0, 1920, 1080}, {100, 100}, "animateTime=\"0\"", true, 60},
        {"bottom edge", {0, 0, 1920, 1080}, {100, 1000}, "animateTime=\"0\"", false, 60},
        // The full monitor counts, not the work area: 1040 + 60 <= 1080 still fits.
        {"over the task bar", {0, 0, 1920, 1080}, {100, 970}, "animateTime=\"0\"", true, 60},
        {"fits nowhere", {0, 0, 1920, 100}, {100, 10}, "animateTime=\"0\"", false, 60},
        {"capped by dropHeight", {0, 0, 1920, 1080}, {100, 100}, "animateTime=\"0\" dropHeight=\"45\"", true, 45},
        {"sliding in", {0, 0, 1920, 1080}, {100, 100}, "", true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The monitor is set before the host is made, because the choice between below and above
        // depends on it.
        platform::user::setVirtualMonitor(c.monitor, c.monitor);
        TestCombo* combo = MakeCombo(c.host, c.attributes);
        ASSERT_NE(combo, nullptr);
        // The host has its top left corner at the given screen point, so the combo's own offset of
        // 20 is all that is added.
        const POINT comboTop{c.host.x + 20, c.host.y + 20};
        ClickCombo(combo);
        HWND dropDown = DropDownHwnd(combo);
        ASSERT_NE(dropDown, nullptr);
        EXPECT_TRUE(IsWindowVisible(dropDown));
        const RECT rc = ScreenRect(dropDown);
        EXPECT_EQ(rc.left, comboTop.x);
        EXPECT_EQ(rc.right, comboTop.x + 200);
        EXPECT_EQ(rc.bottom - rc.top, c.height);
        if (c.below) {
            EXPECT_EQ(rc.top, comboTop.y + 30);
        } else {
            EXPECT_EQ(rc.bottom, comboTop.y);
        }
        RECT computed{};
        // The return value says whether the list goes below, and the rectangle is the one the
        // window really got. Asking again while it is open must give the same answer.
        EXPECT_EQ(combo->ComputeDropDownRect(c.height, &computed) != FALSE, c.below);
        EXPECT_TRUE(EqualRect(&computed, &rc));
        EXPECT_EQ(combo->GetDropButtonState(), SComboBase::kBtnPushed);
        EXPECT_EQ(GetCapture(), dropDown) << "clicks outside must reach it";
        // This check is fatal because the next line reads the first recorded event, which would
        // not exist if nothing had been heard.
        ASSERT_EQ(CountOf(EventCBDropdown::EventID), 1);
        EXPECT_FALSE(heard_[0].dropDownOpen) << "fired before the window exists, so the list can still be filled";
        DestroyHost();
    }
}

// Each round opens the drop-down, ends it in one way, and then checks that the window, the mouse
// capture and the pushed button are gone and that the list is back with the combo. Return fires a
// selection event even though the index stays at 1; the other ways fire none.
TEST_F(ComboBaseTest, EveryWayOfEndingClosesTheDropDownAndOnlyReturnReportsTheSelection) {
    enum Way { kEscape, kReturn, kClickOutside, kClickOnCombo, kClickInList, kFocusElsewhere, kAppDeactivated,
               kCloseUp, kHostDestroyed, kComboDestroyed };
    struct Case {
        const char* what;
        Way way;
        int selChanges;
    } cases[] = {
        {"Escape", kEscape, 0},
        {"Return", kReturn, 1},
        {"click outside", kClickOutside, 0},
        {"click on the combo again", kClickOnCombo, 0},
        {"click in the list", kClickInList, 0},
        {"focus to another window", kFocusElsewhere, 0},
        {"application deactivated", kAppDeactivated, 0},
        {"CloseUp", kCloseUp, 0},
        {"host destroyed", kHostDestroyed, 0},
        {"combo destroyed", kComboDestroyed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCombo* combo = MakeCombo(POINT{600, 200});
        ASSERT_NE(combo, nullptr);
        combo->sel = 1;
        ClickCombo(combo);
        HWND dropDown = DropDownHwnd(combo);
        ASSERT_NE(dropDown, nullptr);
        // Drops what opening the list fired, so that only events from the closing are counted.
        heard_.clear();
        switch (c.way) {
        case kEscape: Key(VK_ESCAPE); break;
        case kReturn: Key(VK_RETURN); break;
        case kClickOutside: ClickScreen(POINT{900, 900}); break;
        case kClickOnCombo: ClickCombo(combo); break;
        case kClickInList: {
            RECT rc = ScreenRect(dropDown);
            ClickScreen(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
            break;
        }
        case kFocusElsewhere:
            // The focus moves to a window outside the host, which must close the list without any
            // click or key.
            SetFocus(owner_);
            Pump();
            break;
        case kAppDeactivated:
            // FALSE as wParam means that the application is being deactivated. The message goes
            // straight to the drop-down, so the test needs no second application.
            SendMessageW(dropDown, WM_ACTIVATEAPP, FALSE, 0);
            Pump();
            break;
        case kCloseUp: combo->CloseUp(); Pump(); break;
        case kHostDestroyed: DestroyHost(); break;
        case kComboDestroyed: combo->DestroySelf(); Pump(); break;
        }
        EXPECT_FALSE(IsWindow(dropDown));
        // The combo died with its host, so the pointer must not be used any more. Only the window
        // handle can still be checked, and that was done above.
        if (c.way == kHostDestroyed) continue;
        // Here too the combo is gone, but its host still stands and has to be destroyed before the
        // next round.
        if (c.way == kComboDestroyed) {
            DestroyHost();
            continue;
        }
        EXPECT_EQ(combo->GetDropDownWnd(), nullptr);
        EXPECT_EQ(combo->GetDropButtonState(), SComboBase::kBtnNormal);
        EXPECT_NE(GetCapture(), dropDown);
        // The round brackets matter: they ask for selChanges copies of index 1, so 0 gives an
        // empty list and 1 gives {1}. Curly brackets would make a list of two numbers.
        EXPECT_EQ(SelChanges(), std::vector<int>(c.selChanges, 1));
        EXPECT_EQ(combo->List()->GetContainer(), combo->GetContainer()) << "the list is back";
        EXPECT_FALSE(combo->List()->IsVisible());
        // It opens again afterwards, with a new window.
        ClickCombo(combo);
        // Opening a second time shows that the close left no state behind that would block it.
        EXPECT_NE(DropDownHwnd(combo), nullptr);
        Key(VK_ESCAPE);
        EXPECT_EQ(DropDownHwnd(combo), nullptr);
        DestroyHost();
    }
}

TEST_F(ComboBaseTest, WheelAndArrowKeysStepAClosedComboAndNeverLeaveTheRange) {
    TestCombo* combo = MakeCombo(POINT{600, 200});
    ASSERT_NE(combo, nullptr);
    combo->sel = 0;
    // The wheel goes to the window with the keyboard focus.
    combo->SetFocus();
    // One notch of -120 moves to the next item. From 0 the three notches reach 1 and 2, and the
    // third finds no further item and changes nothing.
    for (int i = 0; i < 3; ++i) Wheel(combo, -120);
    EXPECT_EQ(combo->GetCurSel(), 2);
    for (int i = 0; i < 3; ++i) Wheel(combo, 120);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(SelChanges(), (std::vector<int>{1, 2, 1, 0})) << "a step past either end fires nothing";

    heard_.clear();
    // Down and right step forward, up and left step back. Starting at 0, the six keys give 1, 2,
    // no move, 1, 0, no move, so four events remain.
    for (UINT key : {VK_DOWN, VK_RIGHT, VK_DOWN, VK_UP, VK_LEFT, VK_LEFT}) Key(key);
    EXPECT_EQ(SelChanges(), (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(DropDownHwnd(combo), nullptr) << "stepping does not open it";
}

TEST_F(ComboBaseTest, DropButtonFollowsTheMouseAndIsPushedWhileOpen) {
    TestCombo* combo = MakeCombo(POINT{600, 200});
    ASSERT_NE(combo, nullptr);
    const RECT button = combo->GetDropButtonRect();
    const RECT rc = combo->GetWindowRect();
    EXPECT_EQ(button.right, rc.right);
    EXPECT_EQ(button.bottom - button.top, 30);
    EXPECT_GT(button.right - button.left, 0);
    const RECT text = combo->GetTextArea();
    // Equal edges are allowed, since the right side of a rectangle is not part of it.
    EXPECT_LE(text.right, button.left) << "the text stops before the button";

    // The combo's rectangles are in the host's client coordinates, so their points can be sent to
    // the host window as they are.
    MoveMouse(host_->GetHwnd(), (button.left + button.right) / 2, (button.top + button.bottom) / 2);
    EXPECT_EQ(combo->GetDropButtonState(), SComboBase::kBtnHover);
    // This point is inside the combo but outside the button, so hovering depends on the button's
    // own area and not on the whole control.
    MoveMouse(host_->GetHwnd(), rc.left + 5, rc.top + 5);
    EXPECT_EQ(combo->GetDropButtonState(), SComboBase::kBtnNormal);
    ClickCombo(combo);
    EXPECT_EQ(combo->GetDropButtonState(), SComboBase::kBtnPushed);
    // The picture is taken from the host while the list is still open, so it shows the button in
    // its pushed state.
    ExpectCacheLooksLike(*host_, "combo_open_host.png");
    Key(VK_ESCAPE);
    EXPECT_EQ(combo->GetDropButtonState(), SComboBase::kBtnNormal);
}

}  // namespace
}  // namespace combo_test
