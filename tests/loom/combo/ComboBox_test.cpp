// The list-box combo: items from the layout, selection through the combo and through its
// list, choosing in the open list with the mouse and the keys, the drop-down's height, and
// the way the application refills it while it opens.
#include <platform/user_hooks.h>

#include <string>
#include <vector>

#include "combo_fixture.h"
#include "control/SComboBox.h"
#include "control/SListBox.h"

using namespace LOOM;

namespace combo_test {
namespace {

// Unlike the plain test combo, this one has a real list with a selection of its own, so events
// from the list and from the combo have to agree on one index.
class ComboBoxTest : public ComboTest {
protected:
    // A 300 x 240 host at (600, 200) with the combo at (20, 20), 200 x 30, over four items
    // 24 pixels high.
    SComboBox* MakeCombo(const char* attributes = "", const char* items = nullptr) {
        // The animation is always off here, so a caller's attributes are added to a fixed set and
        // need not repeat it.
        std::string xml = "<combobox name=\"combo\" pos=\"20,20,@200,@30\" animateTime=\"0\" colorBkgnd=\"#f4f4f4\" ";
        xml += attributes;
        xml += "><listStyle itemHeight=\"24\" colorItemBkgnd=\"#ffffff\" colorItemSelBkgnd=\"#2563eb\" "
               "colorSelText=\"#ffffff\" text-x=\"6\"/><items>";
        // Null means the four standard items, while an empty string means a combo with no items at
        // all; the height test depends on the difference.
        xml += items ? items
                     : "<item text=\"Alpha\"/><item text=\"Beta\" icon=\"3\" data=\"7\"/>"
                       "<item text=\"Gamma\" data=\"zh_CN\"/><item text=\"Delta\"/>";
        xml += "</items></combobox>";
        MakeHost(RECT{600, 200, 900, 440}, xml.c_str());
        SComboBox* combo = Find<SComboBox>(L"combo");
        EXPECT_NE(combo, nullptr);
        return combo;
    }

    // The centre of a list item in screen coordinates, with the drop-down open.
    POINT ItemCentre(SComboBox* combo, int index) {
        // The list lives inside the drop-down while it is open, so its client area is in that
        // window's coordinates and is converted to the screen from there.
        HWND dropDown = DropDownHwnd(combo);
        RECT client = combo->GetListBox()->GetClientArea();
        // The index counts rows from the top of the visible area, not items from the start of the
        // list. Row 2 has its centre at 24 * 2 + 12 = 60 pixels below the top. For a scrolled list
        // the caller must first subtract the top index.
        POINT pt{(client.left + client.right) / 2, client.top + 24 * index + 12};
        ClientToScreen(dropDown, &pt);
        return pt;
    }
};

TEST_F(ComboBoxTest, ItemsComeFromTheLayoutAndTheTextShownIsTheSelectedOne) {
    SComboBox* combo = MakeCombo("curSel=\"1\"");
    ASSERT_NE(combo, nullptr);
    SListBox* list = combo->GetListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetID(), SComboBase::kListId);
    EXPECT_EQ(combo->GetCount(), 4);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetWindowText(), L"Beta");
    EXPECT_EQ(combo->GetItemText(2), L"Gamma");
    // Index 9 is past the four items and gives an empty text, not an error.
    EXPECT_EQ(combo->GetItemText(9), L"");
    EXPECT_EQ(combo->FindItemByText(L"Delta"), 3);
    EXPECT_EQ(combo->FindItemByText(L"delta"), -1) << "exact";
    // The search does not wrap around: Alpha is at 0, so starting from 1 does not find it.
    EXPECT_EQ(combo->FindItemByText(L"Alpha", 1), -1) << "from the start index on";
    EXPECT_TRUE(combo->IsClassName(L"combobox"));
    EXPECT_TRUE(combo->IsClassName(L"combobase"));
    // The combo holds a list box but is not one, so code that looks for list boxes by class name
    // must not pick it up.
    EXPECT_FALSE(combo->IsClassName(L"listbox"));
}

// The style asks for a button where a list box is needed. The combo then has no list, so it counts
// no items, ignores curSel, refuses SetCurSel and does nothing on a click or a wheel turn, and no
// event is fired.
TEST_F(ComboBoxTest, AListClassThatIsNoListBoxLeavesAComboThatNeitherOpensNorBreaks) {
    MakeHost(RECT{600, 200, 900, 440},
             "<combobox name=\"combo\" pos=\"20,20,@200,@30\" curSel=\"0\"><listStyle wndclass=\"button\"/>"
             "<items><item text=\"Alpha\"/></items></combobox>");
    SComboBox* combo = Find<SComboBox>(L"combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetListBox(), nullptr);
    EXPECT_EQ(combo->GetCount(), 0);
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->GetWindowText(), L"");
    EXPECT_FALSE(combo->SetCurSel(0));
    ClickCombo(combo);
    EXPECT_EQ(combo->GetDropDownWnd(), nullptr);
    Wheel(combo, -120);
    EXPECT_TRUE(SelChanges().empty());
    EXPECT_EQ(CountOf(EventCBDropdown::EventID), 0);
}

// The steps build on each other: each starts from the selection the one before it left, so their
// order matters. Indexes at or past the count are refused, while negative ones clear the
// selection.
TEST_F(ComboBoxTest, SetCurSelFiresOnlyForARealChange) {
    SComboBox* combo = MakeCombo("curSel=\"1\"");
    ASSERT_NE(combo, nullptr);
    struct Step {
        int index;
        BOOL result;
        std::vector<int> events;
        int selAfter;
        const wchar_t* text;
    } steps[] = {
        {1, FALSE, {}, 1, L"Beta"},     // the current one
        {4, FALSE, {}, 1, L"Beta"},     // the count
        {3, TRUE, {3}, 3, L"Delta"},
        {-1, TRUE, {-1}, -1, L""},      // cleared: nothing shown
        {-5, FALSE, {}, -1, L""},       // already none
        {0, TRUE, {0}, 0, L"Alpha"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.index);
        // Cleared before every step, so the events compared below belong to this one call.
        heard_.clear();
        EXPECT_EQ(combo->SetCurSel(s.index), s.result);
        EXPECT_EQ(SelChanges(), s.events);
        EXPECT_EQ(combo->GetCurSel(), s.selAfter);
        EXPECT_EQ(combo->GetWindowText(), s.text);
    }
}

TEST_F(ComboBoxTest, ClickingAnItemSelectsItOnceAndCloses) {
    SComboBox* combo = MakeCombo();
    ASSERT_NE(combo, nullptr);
    ClickCombo(combo);
    HWND dropDown = DropDownHwnd(combo);
    ASSERT_NE(dropDown, nullptr);
    EXPECT_EQ(ScreenRect(dropDown).bottom - ScreenRect(dropDown).top, 4 * 24) << "four items under dropHeight";
    // The keyboard focus moves into the list on opening, which is what lets the arrow keys work
    // there.
    EXPECT_TRUE(combo->GetListBox()->IsFocused());
    ExpectCacheLooksLike(*combo->GetDropDownWnd(), "combobox_list_open.png");
    heard_.clear();
    ClickScreen(ItemCentre(combo, 2));
    EXPECT_FALSE(IsWindow(dropDown));
    // Exactly one event is expected, although the click passes through both the list and the
    // combo.
    EXPECT_EQ(SelChanges(), std::vector<int>{2});
    EXPECT_EQ(combo->GetWindowText(), L"Gamma");
    ExpectCacheLooksLike(*host_, "combobox_closed_gamma.png");
}

// Each arrow key changes the combo's selection at once, from 0 to 1 and then 2, and fires an event
// each time. Escape only closes the window and does not go back to 0. Return fires once more for
// 2, so a listener must expect the same index twice in a row.
TEST_F(ComboBoxTest, ArrowKeysMoveTheOpenListEscapeKeepsItAndReturnReportsItAgain) {
    struct Case {
        UINT closeKey;
        std::vector<int> events;
    } cases[] = {
        {VK_ESCAPE, {1, 2}},
        {VK_RETURN, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeKey);
        SComboBox* combo = MakeCombo("curSel=\"0\"");
        ASSERT_NE(combo, nullptr);
        ClickCombo(combo);
        HWND dropDown = DropDownHwnd(combo);
        ASSERT_NE(dropDown, nullptr);
        heard_.clear();
        Key(VK_DOWN);
        Key(VK_DOWN);
        EXPECT_TRUE(IsWindow(dropDown)) << "arrows keep it open";
        Key(c.closeKey);
        EXPECT_FALSE(IsWindow(dropDown));
        EXPECT_EQ(combo->GetCurSel(), 2);
        EXPECT_EQ(SelChanges(), c.events);
        DestroyHost();
    }
}

// Four items of 24 pixels need 96, which fits under the default limit; a dropHeight of 50 cuts
// that down. With no items there is nothing to measure, so the drop-down takes the whole
// dropHeight of 70.
TEST_F(ComboBoxTest, DropDownHeightIsTheListUpToDropHeightAndDropHeightWhenEmpty) {
    struct Case {
        const char* attributes;
        const char* items;
        int height;
    } cases[] = {
        {"", nullptr, 96},
        {"dropHeight=\"50\"", nullptr, 50},
        {"dropHeight=\"70\"", "", 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        SComboBox* combo = MakeCombo(c.attributes, c.items);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetListBoxHeight(), c.height);
        ClickCombo(combo);
        HWND dropDown = DropDownHwnd(combo);
        ASSERT_NE(dropDown, nullptr);
        // The window itself must have the height that was computed before opening, with nothing
        // added for borders.
        EXPECT_EQ(ScreenRect(dropDown).bottom - ScreenRect(dropDown).top, c.height);
        DestroyHost();
    }
}

TEST_F(ComboBoxTest, ARefillWhileOpeningSizesTheDropDownAndKeepsTheChosenItemVisible) {
    SComboBox* combo = MakeCombo("dropHeight=\"72\"");
    ASSERT_NE(combo, nullptr);
    // The event arrives before the drop-down window exists, so a list filled in this handler still
    // decides the window's height. The handler keeps the plain combo pointer, so it may only run
    // while the combo lives.
    combo->GetEventSet()->SubscribeEvent(EventCBDropdown::EventID, host_test::FunctionSlot([combo](EventArgs*) {
        SListBox* list = combo->GetListBox();
        list->DeleteAll();
        for (int i = 0; i < 10; ++i) list->AddString((L"Cluster " + std::to_wstring(i)).c_str(), 0, 0);
        // Selecting item 8 before there is a window means that the scrolling to it has to happen
        // when the list is shown.
        combo->SetCurSel(8);
        return false;
    }));
    ClickCombo(combo);
    HWND dropDown = DropDownHwnd(combo);
    ASSERT_NE(dropDown, nullptr);
    // Ten items need 240 pixels, so the limit of 72 applies and three rows are visible.
    EXPECT_EQ(ScreenRect(dropDown).bottom - ScreenRect(dropDown).top, 72) << "ten items, capped";
    SListBox* list = combo->GetListBox();
    EXPECT_GE(8, list->GetTopIndex());
    // Three rows are shown, so item 8 is visible when the top index lies between 6 and 8.
    EXPECT_LT(8, list->GetTopIndex() + 3) << "the selection is scrolled into view";
    heard_.clear();
    // Turns item 7 into a visible row: with item 6 at the top, it is row 1.
    ClickScreen(ItemCentre(combo, 7 - list->GetTopIndex()));
    EXPECT_EQ(SelChanges(), std::vector<int>{7});
    EXPECT_EQ(combo->GetWindowText(), L"Cluster 7");
}

// The application refills the list from a reply that can arrive while the list is open, before
// the click or between its press and its release, and selects again the item shown before.
TEST_F(ComboBoxTest, AClickOnAListRefilledWhileOpenChoosesTheClickedItemOrNothing) {
    struct Case {
        const char* name;
        // Chooses the moment of the refill: true puts it after the press has been handled, false
        // before the mouse moves at all.
        bool betweenPressAndRelease;
        std::vector<const wchar_t*> refill;
        std::vector<int> events;  // the refill's own selection, then the click's
        const wchar_t* text;
    } cases[] = {
        {"same items, before the click", false, {L"Alpha", L"Beta", L"Gamma", L"Delta"}, {2}, L"Gamma"},
        {"same items, during the click", true, {L"Alpha", L"Beta", L"Gamma", L"Delta"}, {0, 2}, L"Gamma"},
        {"pressed item moved up", true, {L"Gamma", L"Alpha", L"Beta", L"Delta"}, {1, 0}, L"Gamma"},
        {"pressed item gone", true, {L"Alpha", L"Beta", L"Delta"}, {0}, L"Alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SComboBox* combo = MakeCombo("curSel=\"0\"");
        ASSERT_NE(combo, nullptr);
        // The shown text is copied before DeleteAll, since emptying the list takes the selection
        // with it. If the text is no longer found, the search gives -1 and the first item is
        // selected instead.
        auto refill = [&] {
            const TStringT<wchar_t> shown = combo->GetWindowText();
            SListBox* list = combo->GetListBox();
            list->DeleteAll();
            for (const wchar_t* text : c.refill) list->AddString(text, 0, 0);
            const int again = combo->FindItemByText(shown);
            combo->SetCurSel(again < 0 ? 0 : again);
        };
        ClickCombo(combo);
        HWND dropDown = DropDownHwnd(combo);
        ASSERT_NE(dropDown, nullptr);
        const POINT third = ItemCentre(combo, 2);
        // This refill comes before the recorded events are cleared, so its own selection of 0 is
        // not counted and only the click's 2 remains.
        if (!c.betweenPressAndRelease) refill();
        heard_.clear();
        // Press and release are sent separately, not as one click, so that the refill can come
        // between them. The Pump after the press makes sure that the list has handled it before
        // its items are replaced.
        platform::user::injectMouseMove(third.x, third.y);
        platform::user::injectMouseButton(VK_LBUTTON, true, third.x, third.y);
        Pump();
        if (c.betweenPressAndRelease) refill();
        platform::user::injectMouseButton(VK_LBUTTON, false, third.x, third.y);
        Pump();
        EXPECT_FALSE(IsWindow(dropDown));
        // The click follows the item that was pressed, not its row. Gamma is pressed in row 2;
        // when the refill moves it to index 0, the events are 1 for Alpha's new place and then 0
        // for Gamma. When Gamma is gone, only the refill's 0 is heard and Alpha stays shown,
        // although the list closes all the same.
        EXPECT_EQ(SelChanges(), c.events);
        EXPECT_EQ(combo->GetWindowText(), c.text);
        DestroyHost();
    }
}

}  // namespace
}  // namespace combo_test
