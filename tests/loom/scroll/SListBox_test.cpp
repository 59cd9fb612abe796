// The list box: items in and out, the selection with its events, hot tracking, the keyboard,
// indexes outside the list, and the view size that follows the items.
#include "control/SListBox.h"

#include "ISlotFunctor.h"
#include "STranslatorMgr.h"
#include "control/ListBoxEvents.h"
#include "scroll_fixture.h"

namespace scroll_test {
namespace {

using LOOM::SListBox;

// The ids are written out as numbers, so the event counts in these tests fail if an event gets
// another id.
constexpr int kSelChanging = 12000;
constexpr int kSelChanged = 12001;
constexpr int kDbClick = 12002;

// Refuses every selection change.
struct Refuser : LOOM::ISlotFunctor {
    bool Invoke(LOOM::EventArgs* args) override {
        // The cast is unchecked, so this functor may be subscribed to the selection-changing event
        // alone.
        static_cast<LOOM::EventLBSelChanging*>(args)->cancel_ = TRUE;
        return true;
    }
    LOOM::ISlotFunctor* Clone() const override { return new Refuser(*this); }
    // Equality is identity: a clone is a different object and so never equals the functor it was
    // copied from.
    bool Equal(const LOOM::ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 97; }
};

// A list of 100 x 100 pixels with 20-pixel rows at (0, 0).
SListBox* MakeList(window_test::TestContainer& host, int count, const char* extra = "") {
    std::string xml = std::string(R"(<window><listbox name="list" pos="0,0,100,100" itemHeight="20" sbWid="12" )") +
                      extra + "/></window>";
    control_test::ControlTest::Load(host, xml.c_str());
    auto* list = control_test::ControlTest::Find<SListBox>(host, L"list");
    // The null check sits in the loop condition, so a failed lookup adds nothing and reaches the
    // caller as null. The temporary string lives until the end of the call, which keeps its
    // c_str() valid.
    for (int i = 0; list && i < count; ++i) list->AddString((L"item " + std::to_wstring(i)).c_str());
    return list;
}

LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

TEST_F(ScrollTest, ItemsAreAddedInsertedAndDeleted) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->AddString(L"first", 3, 7), 0);
    EXPECT_EQ(list->AddString(L"second"), 1);
    EXPECT_EQ(list->InsertItem(-1, L"third"), 2);
    // Both -1 and an index past the end append: with three items present, 99 gives index 3.
    EXPECT_EQ(list->InsertItem(99, L"fourth"), 3);
    EXPECT_EQ(list->InsertItem(0, L"zeroth"), 0);
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetItemText(0), L"zeroth");
    EXPECT_EQ(list->GetItemText(4), L"fourth");
    // The icon and data given to "first" are now found at index 1, because inserting "zeroth" at
    // the front pushed that item down.
    EXPECT_EQ(list->GetItemIcon(1), 3);
    EXPECT_EQ(list->GetItemData(1), 7u);
    EXPECT_EQ(list->GetItemIcon(2), -1);
    // Outside the list: empty, nothing changes.
    EXPECT_EQ(list->GetItemText(5), L"");
    EXPECT_EQ(list->GetItemText(-1), L"");
    EXPECT_EQ(list->GetItemIcon(5), -1);
    EXPECT_EQ(list->GetItemData(-1), 0u);
    // A selection moves with its item.
    EXPECT_TRUE(list->SetCurSel(3));
    list->InsertItem(0, L"new");
    // Inserting at or before the selected row raises its index from 3 to 4 so that "third" stays
    // selected, while appending below it leaves the index alone.
    EXPECT_EQ(list->GetCurSel(), 4);
    EXPECT_EQ(list->GetItemText(4), L"third");
    list->AddString(L"last");
    EXPECT_EQ(list->GetCurSel(), 4);
    // The record is emptied here so that the count below covers nothing but the deletion, which
    // drops the selection without announcing it.
    host.events.clear();
    list->DeleteAll();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(Count(host, kSelChanging) + Count(host, kSelChanged), 0);
    EXPECT_EQ(list->GetViewSize().cy, 0);
}

TEST_F(ScrollTest, SetCurSelAnswersForTheIndexItIsGiven) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 3);
    ASSERT_NE(list, nullptr);
    host.events.clear();
    // The rows depend on their order, since each starts from the selection the one before it left.
    // TRUE means the selection really changed: index 3 of 3 items is refused, the second 1 changes
    // nothing, and -5 clears the selection and is read back as -1.
    struct Case {
        int index;
        BOOL result;
        int selected;
    } const cases[] = {{3, FALSE, -1}, {1, TRUE, 1}, {1, FALSE, 1}, {-5, TRUE, -1}, {-1, FALSE, -1}, {2, TRUE, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(list->SetCurSel(c.index), c.result) << c.index;
        EXPECT_EQ(list->GetCurSel(), c.selected) << c.index;
    }
    // Selecting from code raises neither event, unlike the clicks and keys in the tests below.
    EXPECT_EQ(Count(host, kSelChanging) + Count(host, kSelChanged), 0);
}

TEST_F(ScrollTest, TheViewIsAsTallAsTheItems) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 5);
    ASSERT_NE(list, nullptr);
    // Five rows of 20 pixels fill the 100-pixel box exactly, which needs no bar yet.
    EXPECT_EQ(list->GetViewSize().cy, 100);
    EXPECT_EQ(list->GetViewSize().cx, 100);
    EXPECT_FALSE(list->HasScrollBar(TRUE));
    list->AddString(L"one more");
    EXPECT_EQ(list->GetViewSize().cy, 120);
    // The sixth row makes the content 120 pixels tall, so a 12-pixel bar appears. The view narrows
    // to 100 - 12 = 88 along with the visible area, and that is why no horizontal bar follows.
    EXPECT_EQ(list->GetViewSize().cx, 88);  // beside the bar
    EXPECT_TRUE(list->HasScrollBar(TRUE));
    EXPECT_FALSE(list->HasScrollBar(FALSE));
}

TEST_F(ScrollTest, ClicksSelectWithEventsAndASubscriberMayRefuse) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 3);
    ASSERT_NE(list, nullptr);
    host.events.clear();
    // Rows are 20 pixels tall, so y 25 falls in row 1, and y 45 further down in row 2.
    list->SendSwndMessage(WM_LBUTTONDOWN, 0, At(10, 25));
    list->SendSwndMessage(WM_LBUTTONUP, 0, At(10, 25));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(Count(host, kSelChanging), 1);
    EXPECT_EQ(Count(host, kSelChanged), 1);
    // Below the last item: the selection is cleared, with events.
    list->SendSwndMessage(WM_LBUTTONDOWN, 0, At(10, 80));
    list->SendSwndMessage(WM_LBUTTONUP, 0, At(10, 80));
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(Count(host, kSelChanged), 2);
    // A double click selects and reports the item.
    list->SendSwndMessage(WM_LBUTTONDBLCLK, 0, At(10, 45));
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(Count(host, kDbClick), 1);
    // A refusing subscriber keeps the selection and suppresses the changed event.
    Refuser refuser;
    // From here on each attempt to change the selection is announced and then cancelled.
    list->GetEventSet()->SubscribeEvent(kSelChanging, refuser);
    list->SendSwndMessage(WM_LBUTTONDOWN, 0, At(10, 5));
    list->SendSwndMessage(WM_LBUTTONUP, 0, At(10, 5));
    EXPECT_EQ(list->GetCurSel(), 2);
    // The total stays at three, from the click, the clearing and the double click. The refused
    // click on row 0 adds nothing.
    EXPECT_EQ(Count(host, kSelChanged), 3);
}

// Empties the list while a selection change is announced.
struct Emptier : LOOM::ISlotFunctor {
    // Clone copies this pointer, so it has to be set before the functor is subscribed for a copy
    // to carry it. It does not own the list.
    SListBox* list = nullptr;
    bool Invoke(LOOM::EventArgs*) override {
        list->DeleteAll();
        return true;
    }
    LOOM::ISlotFunctor* Clone() const override { return new Emptier(*this); }
    bool Equal(const LOOM::ISlotFunctor& other) const override { return &other == this; }
    int GetSlotKind() const override { return 96; }
};

// The down arrow heads for row 0, but the subscriber removes every item while that change is being
// announced. The index chosen beforehand is then stale, and the list must end with no selection
// instead of storing it.
TEST_F(ScrollTest, ASelectionChangeThatEmptiesTheListSelectsNothing) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 3);
    ASSERT_NE(list, nullptr);
    Emptier emptier;
    emptier.list = list;
    list->GetEventSet()->SubscribeEvent(kSelChanging, emptier);
    list->SendSwndMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_EQ(list->GetItemText(list->GetCurSel()), L"");
}

// With hot tracking the pointer marks a row without selecting it, and a press alone leaves the
// selection as it was. Only the release selects, with a single changed event.
TEST_F(ScrollTest, HotTrackingMovesTheHotRowAndSelectsOnRelease) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 4, R"(hotTrack="1")");
    ASSERT_NE(list, nullptr);
    list->SetCurSel(0);
    host.events.clear();
    list->SendSwndMessage(WM_MOUSEMOVE, 0, At(10, 45));
    EXPECT_EQ(list->GetHotIndex(), 2);
    EXPECT_EQ(list->GetCurSel(), 0);
    list->SendSwndMessage(WM_LBUTTONDOWN, 0, At(10, 45));
    EXPECT_EQ(list->GetCurSel(), 0);
    list->SendSwndMessage(WM_LBUTTONUP, 0, At(10, 45));
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(Count(host, kSelChanged), 1);
    // The down arrow moves on from the hot row, which then goes cold.
    list->SendSwndMessage(WM_MOUSEMOVE, 0, At(10, 5));
    // The hot row is 0 and the selected row is 2. Expecting 1 shows that the step starts from the
    // hot row, as a step from the selection would give 3.
    list->SendSwndMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(list->GetHotIndex(), -1);
    // Leaving when no row is hot any more must be harmless.
    list->SendSwndMessage(WM_MOUSELEAVE);
    EXPECT_EQ(list->GetHotIndex(), -1);
}

TEST_F(ScrollTest, ArrowKeysMoveTheSelectionAndScrollItIntoView) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 10);  // 5 rows fit
    ASSERT_NE(list, nullptr);
    list->SendSwndMessage(WM_KEYDOWN, VK_UP);  // nothing selected, nothing above
    EXPECT_EQ(list->GetCurSel(), -1);
    list->SendSwndMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 0);
    // These five presses go from row 0 to row 5, which spans 100..120 in the content. Bringing its
    // lower edge into the 100-pixel view takes a scroll of 20, exactly one row, so row 1 is on
    // top.
    for (int i = 0; i < 5; ++i) list->SendSwndMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 5);
    EXPECT_EQ(list->GetTopIndex(), 1);
    EXPECT_EQ(list->GetScrollPos(TRUE), 20);
    // Four of the ten presses reach row 9 and the rest stay there without wrapping round. The
    // content is 200 pixels tall and the view 100, hence the scroll position of 100.
    for (int i = 0; i < 10; ++i) list->SendSwndMessage(WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list->GetCurSel(), 9);
    EXPECT_EQ(list->GetScrollPos(TRUE), 100);
    list->SendSwndMessage(WM_KEYDOWN, VK_HOME);  // other keys do nothing
    EXPECT_EQ(list->GetCurSel(), 9);
    list->EnsureVisible(0);
    EXPECT_EQ(list->GetScrollPos(TRUE), 0);
    list->EnsureVisible(42);  // outside the list: nothing
    EXPECT_EQ(list->GetScrollPos(TRUE), 0);
}

TEST_F(ScrollTest, HitTestFindsTheRowAndItsInnerPoint) {
    window_test::TestContainer host(200, 200);
    SListBox* list = MakeList(host, 10);
    ASSERT_NE(list, nullptr);
    list->OnScroll(TRUE, SB_THUMBPOSITION, 30);
    POINT point{15, 12};
    // The point is both input and output. On a hit it is rewritten relative to the row, so y
    // becomes 42 - 2 * 20 = 2, while x stays as it is because the list is not scrolled sideways.
    EXPECT_EQ(list->HitTest(point), 2);  // 12 + 30 = 42
    EXPECT_EQ(point.x, 15);
    EXPECT_EQ(point.y, 2);
    // x 150 lies beyond the list's right edge at 100, so it misses although y alone would match a
    // row.
    POINT outside{150, 12};
    EXPECT_EQ(list->HitTest(outside), -1);
    list->DeleteAll();
    // With no items left, the same point that hit row 2 finds nothing.
    POINT empty{15, 12};
    EXPECT_EQ(list->HitTest(empty), -1);
}

TEST_F(ScrollTest, ItemsComeFromTheLayoutAndItemHeightFollowsTheScale) {
    window_test::TestContainer host(200, 200);
    // The scale has to be in place before the layout is loaded. The layout gives no item height,
    // so the default is what gets scaled.
    host.scale = 150;
    Load(host, R"(<window><listbox name="list" pos="0,0,100,100" curSel="1">
        <items><item text="a" icon="2" data="7"/><item text="b"/><item text="c"/></items></listbox></window>)");
    auto* list = Find<SListBox>(host, L"list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetItemText(2), L"c");
    EXPECT_EQ(list->GetItemIcon(0), 2);
    EXPECT_EQ(list->GetItemData(0), 7u);
    EXPECT_EQ(list->GetItemIcon(1), -1);
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(list->GetItemHeight(), 30);  // 20 dp at 150 %
    // An empty string is not a colour, and the attribute is refused with a failure code.
    EXPECT_EQ(list->ApplyAttribute(L"colorText", L"", FALSE), E_FAIL);
}

// Each case selects row 1 and moves the pointer to y 45, which is row 2. Without hot tracking row
// 2 keeps its ordinary background, and only the skin case shows a separate hot look.
TEST_F(ScrollTest, RowsTakeTheirBackgroundFromTheSkinOrTheColours) {
    struct Case {
        const char* attributes;
        uint32_t row0, row1, row2, row3;  // 0xRRGGBB at the middle of each row's left part
    } const cases[] = {
        // Colours: odd rows only with the second colour; the selection in its default colour.
        {R"(colorItemBkgnd="#102030")", 0x102030, 0x3991D1, 0x102030, 0x102030},
        {R"(colorItemBkgnd="#102030" colorItemBkgnd2="#405060")", 0x102030, 0x3991D1, 0x102030, 0x405060},
        // A skin: part 2 for the selected row, part 1 for the hot one, part 0 elsewhere.
        {R"(colorItemBkgnd="#102030" itemSkin="btn" hotTrack="1")", 0xD0D8E8, 0x8098D0, 0xB0C4E8, 0xD0D8E8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        window_test::TestContainer host(200, 200);
        SListBox* list = MakeList(host, 4, c.attributes);
        ASSERT_NE(list, nullptr);
        list->SetCurSel(1);
        list->SendSwndMessage(WM_MOUSEMOVE, 0, At(50, 45));
        host.FillPixels(0xFF000000);
        host.PaintAll();
        std::vector<uint32_t> pixels = host.Pixels();
        const uint32_t expected[] = {c.row0, c.row1, c.row2, c.row3};
        for (int row = 0; row < 4; ++row) {
            // The buffer is 200 pixels wide, so row 3 is sampled at index 70 * 200 + 90. Four rows
            // need no scroll bar, which would otherwise cover x 88..100 and hide the background.
            // The mask drops the alpha byte.
            EXPECT_EQ(pixels[(row * 20 + 10) * 200 + 90] & 0xFFFFFF, expected[row]) << "row " << row;
        }
    }
}

TEST_F(ScrollTest, ItemTextsAreTranslatedAndFollowALanguageChange) {
    LOOM::SApplication* app = LOOM::SApplication::GetSingletonPtr();
    LOOM::ITranslatorMgr* made = nullptr;
    ASSERT_TRUE(LOOM::CreateTranslatorMgr(&made));
    LOOM::SRefPtr<LOOM::ITranslatorMgr> mgr;
    mgr.Attach(made);
    // The translator manager is set on the application singleton, so it affects all controls until
    // it is replaced below.
    app->SetTranslator(mgr);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<language name="de" guid="{1C8B6D21-3E4F-4A61-8B2C-3D4E5F6A7B8C}">
      <context name="lists"><message><source>Loading</source><translation>Wird geladen</translation></message>
      </context></language>)"));
    pugi::xml_node language = doc.child("language");
    LOOM::ITranslator* translator = nullptr;
    ASSERT_TRUE(mgr->CreateTranslator(&translator));
    ASSERT_TRUE(translator->Load(&language, 1));
    mgr->SetLanguage(L"de");
    ASSERT_TRUE(mgr->InstallTranslator(translator));
    translator->Release();

    window_test::TestContainer host(200, 200);
    // The context must match the name in the language data and be set before the item is added, or
    // "Loading" would not be looked up under "lists".
    host.context = L"lists";
    SListBox* list = MakeList(host, 0);
    ASSERT_NE(list, nullptr);
    list->AddString(L"Loading");
    EXPECT_EQ(list->GetItemText(0), L"Wird geladen");
    // The second argument asks for the text as it was added, which the list keeps beside the
    // translation.
    EXPECT_EQ(list->GetItemText(0, true), L"Loading");
    // Removing the manager stands in for a language change, and also leaves the singleton without
    // this test's translations.
    app->SetTranslator(nullptr);
    // This message tells the list to work out its texts again. With no translator left, the item
    // falls back to its source text.
    list->SendSwndMessage(LOOM::UM_SETLANGUAGE);
    EXPECT_EQ(list->GetItemText(0), L"Loading");
}

}  // namespace
}  // namespace scroll_test
