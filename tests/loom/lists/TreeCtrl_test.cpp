// The tree control: loading nested items, expanding and collapsing with the visible count and
// view size, inserting, tri-state checks, selection and its veto, keeping an item in view, the
// mouse on toggles and check boxes, trees far deeper than the call stack, and its look.
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "control/STreeCtrl.h"
#include "control/TreeCtrlEvents.h"
#include "control_fixture.h"
#include "lists_support.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using lists_test::Mouse;
using lists_test::On;

// Nine items, five of them shown at first because Germany and Asia are collapsed. Japan is not
// collapsed itself but is hidden by Asia. The row numbers and y positions in the tests follow from
// this order, and %s takes extra attributes for the control.
const char kTree[] = R"(<root>
  <treectrl name="tree" pos="0,0,-0,-0" %s>
    <item text="Europe" data="1">
      <item text="France" img="2" selImg="3"/>
      <item text="Germany" expand="0">
        <item text="Berlin"/>
        <item text="Hamburg"/>
      </item>
    </item>
    <item text="Asia" expand="0">
      <item text="Japan">
        <item text="Tokyo"/>
      </item>
    </item>
    <item text="Africa"/>
  </treectrl></root>)";

STreeCtrl* LoadTree(window_test::TestContainer& host, const char* extra = "") {
    char xml[2048];
    // kTree is used as a format string, so a literal percent sign added to it would have to be
    // doubled. Text beyond the buffer is cut off, which would leave broken XML.
    std::snprintf(xml, sizeof xml, kTree, extra);
    ControlTest::Load(host, xml);
    return host.Root()->FindChildByName2<STreeCtrl>(L"tree");
}

// The item with that text, searched depth-first through every item.
HSTREEITEM Node(STreeCtrl* tree, const wchar_t* text) {
    // GetNextItem also goes into collapsed branches, so hidden items are found. The first match
    // wins, so a lookup is only clear while texts are unique; 0 means no match.
    for (HSTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextItem(item)) {
        if (std::wstring(tree->GetItemText(item)) == text) return item;
    }
    return 0;
}

// The texts of the rows shown, top to bottom.
std::wstring Rows(STreeCtrl* tree) {
    // Starts at the first root item and follows only visible items. The comma goes before each
    // text but the first, so a result has one comma fewer than it has rows.
    std::wstring out;
    for (HSTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextVisibleItem(item)) {
        out += (out.empty() ? L"" : L",") + std::wstring(tree->GetItemText(item));
    }
    return out;
}

TEST_F(ControlTest, TreeLoadsNestedItemsWithTheirExpansion) {
    window_test::TestContainer host(200, 200);
    STreeCtrl* tree = LoadTree(host);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Rows(tree), L"Europe,France,Germany,Asia,Africa");
    EXPECT_EQ(tree->GetVisibleCount(), 5);
    EXPECT_EQ(tree->GetViewSize().cy, 5 * 20);
    EXPECT_EQ(tree->GetViewSize().cx, tree->GetContentWidth());
    HSTREEITEM berlin = Node(tree, L"Berlin");
    ASSERT_NE(berlin, 0u);
    // A hidden item exists and can be looked up, but has no row index.
    EXPECT_EQ(tree->GetVisibleIndex(berlin), -1);
    EXPECT_EQ(tree->GetItemRef(berlin)->level, 2);
    // A raw pointer into the tree, usable only while the item exists; nothing is deleted before
    // its last use.
    const TreeItem* france = tree->GetItemRef(Node(tree, L"France")).get();
    EXPECT_EQ(france->image, 2);
    EXPECT_EQ(france->selectedImage, 3);
    EXPECT_EQ(tree->GetItemRef(Node(tree, L"Europe"))->data, 1);
    EXPECT_TRUE(tree->GetItemRef(Node(tree, L"Asia"))->collapsed);
    // collapsed is an item's own flag and says nothing about its ancestors: Japan is open although
    // Asia hides it.
    EXPECT_FALSE(tree->GetItemRef(Node(tree, L"Japan"))->collapsed);
    EXPECT_FALSE(tree->IsItemVisible(Node(tree, L"Tokyo")));
    EXPECT_TRUE(tree->IsItemVisible(Node(tree, L"Germany")));
}

TEST_F(ControlTest, TreeExpandAndCollapseCountRowsAndFireOnlyOnChange) {
    window_test::TestContainer host(200, 200);
    STreeCtrl* tree = LoadTree(host);
    ASSERT_NE(tree, nullptr);
    std::vector<std::pair<std::wstring, BOOL>> fired;
    On<EventTCExpand>(tree, [&](EventTCExpand* e) { fired.emplace_back(tree->GetItemText(e->item_), e->collapsed_); });
    HSTREEITEM europe = Node(tree, L"Europe"), asia = Node(tree, L"Asia"), germany = Node(tree, L"Germany");
    // The steps build on each other, so their order matters. Each gives the expected result of
    // Expand and the rows shown afterwards.
    struct Step {
        HSTREEITEM item;
        UINT code;
        BOOL result;
        const wchar_t* rows;
    } steps[] = {
        {asia, STreeCtrl::kCollapse, FALSE, L"Europe,France,Germany,Asia,Africa"},  // already collapsed
        {asia, STreeCtrl::kExpand, TRUE, L"Europe,France,Germany,Asia,Japan,Tokyo,Africa"},
        {asia, STreeCtrl::kExpand, FALSE, L"Europe,France,Germany,Asia,Japan,Tokyo,Africa"},
        {europe, STreeCtrl::kCollapse, TRUE, L"Europe,Asia,Japan,Tokyo,Africa"},
        // A collapsed child of a collapsed item: its own flag changes, nothing is shown yet.
        {germany, STreeCtrl::kExpand, TRUE, L"Europe,Asia,Japan,Tokyo,Africa"},
        {europe, STreeCtrl::kToggle, TRUE, L"Europe,France,Germany,Berlin,Hamburg,Asia,Japan,Tokyo,Africa"},
        {Node(tree, L"Africa"), STreeCtrl::kToggle, FALSE, L"Europe,France,Germany,Berlin,Hamburg,Asia,Japan,Tokyo,Africa"},
        {0, STreeCtrl::kToggle, FALSE, L"Europe,France,Germany,Berlin,Hamburg,Asia,Japan,Tokyo,Africa"},
    };
    // The rows, the visible count and the view height are checked after each step, also where
    // Expand returns FALSE, to show that a refused call leaves them alone.
    for (const Step& s : steps) {
        EXPECT_EQ(tree->Expand(s.item, s.code), s.result) << s.rows;
        EXPECT_EQ(Rows(tree), s.rows);
        const std::wstring text(s.rows);
        // Four commas mean five rows, and so a view height of 100 px.
        int rows = static_cast<int>(std::count(text.begin(), text.end(), L',')) + 1;
        EXPECT_EQ(tree->GetVisibleCount(), rows) << s.rows;
        EXPECT_EQ(tree->GetViewSize().cy, rows * 20) << s.rows;
    }
    // Four of the eight steps return TRUE and exactly those fire. The leaf Africa, the item 0 and
    // the repeated requests are absent. Germany's event comes although it is hidden at that
    // moment.
    EXPECT_EQ(fired, (std::vector<std::pair<std::wstring, BOOL>>{
                         {L"Asia", FALSE}, {L"Europe", TRUE}, {L"Germany", FALSE}, {L"Europe", FALSE}}));
}

TEST_F(ControlTest, TreeInsertsInPlaceAndRefusesAForeignSibling) {
    window_test::TestContainer host(200, 200);
    STreeCtrl* tree = LoadTree(host);
    ASSERT_NE(tree, nullptr);
    HSTREEITEM europe = Node(tree, L"Europe"), france = Node(tree, L"France"), asia = Node(tree, L"Asia");
    // The third argument is the sibling to insert after, or a position such as STVI_FIRST.
    EXPECT_NE(tree->InsertItem(L"Spain", europe, france), 0u);
    EXPECT_NE(tree->InsertItem(L"Iceland", europe, STVI_FIRST), 0u);
    EXPECT_EQ(tree->InsertItem(L"Peru", europe, asia), 0u);  // Asia is no child of Europe
    // A refused insert must not leave the item somewhere else in the tree either.
    EXPECT_EQ(Node(tree, L"Peru"), 0u);
    EXPECT_EQ(Rows(tree), L"Europe,Iceland,France,Spain,Germany,Asia,Africa");
    EXPECT_EQ(tree->GetVisibleCount(), 7);
    // Under a collapsed item the new item is hidden and not counted.
    HSTREEITEM korea = tree->InsertItem(L"Korea", asia);
    ASSERT_NE(korea, 0u);
    EXPECT_EQ(tree->GetVisibleCount(), 7);
    // With ensure-visible it is brought out.
    HSTREEITEM china = tree->InsertItem(L"China", asia, STVI_LAST, TRUE);
    // Asia was collapsed, so Japan, Tokyo and Korea come into view along with China. That makes 11
    // rows, with China at index 9.
    EXPECT_EQ(Rows(tree), L"Europe,Iceland,France,Spain,Germany,Asia,Japan,Tokyo,Korea,China,Africa");
    EXPECT_EQ(tree->GetVisibleIndex(china), 9);
    // A leaf that gets a child becomes a branch with a toggle.
    HSTREEITEM africa = Node(tree, L"Africa");
    EXPECT_FALSE(tree->GetItemRef(africa)->hasChildren);
    // Africa was never collapsed, so its first child is shown at once and the count becomes 12.
    tree->InsertItem(L"Kenya", africa);
    EXPECT_TRUE(tree->GetItemRef(africa)->hasChildren);

    // Removing a branch keeps the count, the view and the selection right.
    ASSERT_TRUE(tree->SelectItem(Node(tree, L"Tokyo")));
    EXPECT_TRUE(tree->DeleteItem(asia));
    EXPECT_EQ(tree->GetSelectedItem(), 0u);
    EXPECT_EQ(Rows(tree), L"Europe,Iceland,France,Spain,Germany,Africa,Kenya");
    // Twelve rows less Asia and its four descendants leave seven.
    EXPECT_EQ(tree->GetVisibleCount(), 7);
    EXPECT_EQ(tree->GetViewSize().cy, 7 * 20);
    EXPECT_FALSE(tree->DeleteItem(0));
}

TEST_F(ControlTest, TreeTriStateChecks) {
    window_test::TestContainer host(200, 200);
    STreeCtrl* tree = LoadTree(host, R"(checkBox="1")");
    ASSERT_NE(tree, nullptr);
    // Europe{France, Germany{Berlin, Hamburg}}: states as "Europe France Germany Berlin Hamburg".
    auto states = [&] {
        // One digit per item: 0 is unchecked, 1 checked and 2 partly checked.
        std::string out;
        for (const wchar_t* name : {L"Europe", L"France", L"Germany", L"Berlin", L"Hamburg"})
            out += static_cast<char>('0' + tree->GetCheckState(Node(tree, name)));
        return out;
    };
    // Each step starts from the states the one before it left. Checking Berlin gives Germany one
    // checked and one unchecked child, so it becomes 2; Europe, above France at 0 and Germany at
    // 2, becomes 2 as well.
    struct Step {
        const wchar_t* item;
        BOOL checked;
        const char* states;
    } steps[] = {
        {L"Berlin", TRUE, "20210"},   // siblings differ: the parent and all above are partly checked
        {L"Hamburg", TRUE, "20111"},  // all children checked: Germany too; France still differs
        {L"France", TRUE, "11111"},
        {L"Hamburg", FALSE, "21210"},
        {L"Germany", FALSE, "21000"},  // a branch takes the state into every descendant
        {L"Europe", TRUE, "11111"},
        {L"Hamburg", FALSE, "21210"},
    };
    for (const Step& s : steps) {
        tree->SetCheckState(Node(tree, s.item), s.checked);
        // Copies the wide name character by character for the message, which works because these
        // names are plain ASCII.
        EXPECT_EQ(states(), s.states) << "after " << (s.checked ? "checking " : "unchecking ") << std::string(s.item, s.item + wcslen(s.item));
    }
    // Deleting the only unchecked child leaves its branch checked.
    EXPECT_TRUE(tree->DeleteItem(Node(tree, L"Hamburg")));
    // Berlin is Germany's only remaining child and is checked, so Germany turns from 2 to 1.
    // Europe must be worked out again too, as France is also checked.
    EXPECT_EQ(tree->GetCheckState(Node(tree, L"Germany")), 1);
    EXPECT_EQ(tree->GetCheckState(Node(tree, L"Europe")), 1);
    // Without check boxes nothing changes.
    window_test::TestContainer plain(200, 200);
    STreeCtrl* other = LoadTree(plain);
    other->SetCheckState(Node(other, L"Berlin"), TRUE);
    EXPECT_EQ(other->GetCheckState(Node(other, L"Berlin")), 0);
}

// Rows, indexes, hit tests, visibility and the content width against a plain walk over the
// items after every step of a long run of random inserts, expansions and deletions.
TEST_F(ControlTest, TreeCountsAgreeWithAWalkAfterEveryChange) {
    window_test::TestContainer host(200, 200);
    ControlTest::Load(host, R"(<root><treectrl name="tree" pos="0,0,-0,-0"/></root>)");
    auto* tree = host.Root()->FindChildByName2<STreeCtrl>(L"tree");
    ASSERT_NE(tree, nullptr);
    // The fixed seed makes a failing step come back at the same number when the same build runs
    // again.
    std::mt19937 random(18);
    // A mirror of the handles alive in the tree, including hidden ones. It has to change with each
    // insert and delete, or later picks would use handles that are gone.
    std::vector<HSTREEITEM> items;
    // Must not be called on an empty list, since the remainder by a size of 0 is undefined; the
    // first branch below inserts whenever the list is empty.
    auto pick = [&] { return items[random() % items.size()]; };
    const wchar_t* texts[] = {L"a", L"a longer text", L"mid text"};
    for (int step = 0; step < 1500; ++step) {
        const unsigned op = random() % 10;
        // Of ten draws four insert, five toggle and one deletes. From 150 items on, the insert
        // draws toggle instead, which bounds the cost of the checks after each step.
        if (items.empty() || (op < 4 && items.size() < 150)) {
            // About one insert in five goes to the root level, the others under a random item,
            // which may be hidden or collapsed.
            HSTREEITEM parent = items.empty() || random() % 5 == 0 ? STVI_ROOT : pick();
            HSTREEITEM made = tree->InsertItem(texts[random() % 3], parent, random() % 2 ? STVI_LAST : STVI_FIRST);
            ASSERT_NE(made, 0u);
            items.push_back(made);
        } else if (op < 9) {
            // The pick may be a leaf, where a toggle changes nothing; the checks below must hold
            // then as well.
            tree->Expand(pick(), STreeCtrl::kToggle);
        } else {
            HSTREEITEM gone = pick();
            // The branch is listed before the delete, because its items cannot be walked
            // afterwards. It runs from the item up to the next one outside its descendants, which
            // is 0 at the end of the tree.
            std::vector<HSTREEITEM> branch;
            HSTREEITEM end = tree->GetNextItemSkippingChildren(gone);
            for (HSTREEITEM node = gone; node != end; node = tree->GetNextItem(node)) branch.push_back(node);
            ASSERT_TRUE(tree->DeleteItem(gone));
            for (HSTREEITEM node : branch) items.erase(std::find(items.begin(), items.end(), node));
        }
        std::vector<HSTREEITEM> shown;
        int widest = 0;
        for (HSTREEITEM node = tree->GetRootItem(); node; node = tree->GetNextVisibleItem(node)) {
            shown.push_back(node);
            // An item's right edge is 16 px of indent per level plus its own width. Only shown
            // rows count, so collapsing the branch with the widest item must make the content
            // narrower.
            widest = std::max(widest, 16 * tree->GetItemRef(node)->level + tree->GetItemRef(node)->width);
        }
        ASSERT_EQ(tree->GetVisibleCount(), static_cast<int>(shown.size())) << "step " << step;
        ASSERT_EQ(tree->GetViewSize().cy, 20 * static_cast<int>(shown.size())) << "step " << step;
        ASSERT_EQ(tree->GetContentWidth(), widest) << "step " << step;
        // Goes over hidden items too. One that is not among the shown rows is found at the end
        // position, which is turned into the -1 expected from GetVisibleIndex.
        for (HSTREEITEM node : items) {
            int row = static_cast<int>(std::find(shown.begin(), shown.end(), node) - shown.begin());
            if (row == static_cast<int>(shown.size())) row = -1;
            ASSERT_EQ(tree->GetVisibleIndex(node), row) << "step " << step;
            ASSERT_EQ(tree->IsItemVisible(node), row >= 0) << "step " << step;
        }
        // Hit testing scrolls to each row in turn, so it is done only at every fiftieth step.
        if (step % 50 != 0) continue;
        RECT client = tree->GetClientArea();
        for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
            tree->SetViewOrigin(0, row * 20);
            // Uses the origin read back from the tree instead of assuming row * 20, so y is right
            // even where a row near the end cannot be scrolled to the top. The added 10 aims at
            // the middle of the row.
            int y = client.top + row * 20 - tree->GetViewOrigin().y + 10;
            ASSERT_EQ(tree->HitTest(POINT{client.left + 100, y}), shown[row]) << "step " << step << " row " << row;
        }
        // Puts the view back at the top, so the next steps do not start from a scrolled tree.
        tree->SetViewOrigin(0, 0);
    }
}

// Items are as wide as their text in the font they are painted with, which the control may
// take from an ancestor.
TEST_F(ControlTest, TreeMeasuresItemsInTheFontTheyArePaintedWith) {
    // Builds a separate window for each font and returns just the measured width. The font is set
    // on the surrounding window and not on the tree, so the tree has to take it from there. A
    // missing tree gives -1, which fails the first check below.
    auto widthIn = [](const char* font) {
        window_test::TestContainer host(300, 100);
        std::string xml = std::string(R"(<root><window pos="0,0,-0,-0" font=")") + font +
                          R"("><treectrl name="tree" pos="0,0,-0,-0"><item text="Amsterdam"/></treectrl></window></root>)";
        ControlTest::Load(host, xml.c_str());
        auto* tree = host.Root()->FindChildByName2<STreeCtrl>(L"tree");
        return tree ? tree->GetItemRef(tree->GetRootItem())->width : -1;
    };
    const int small = widthIn("size:10"), large = widthIn("size:30");
    EXPECT_GT(small, 0);
    // Three times the font size must make a clear difference; a gap of more than 40 px cannot come
    // from rounding.
    EXPECT_GT(large, small + 40);
}

TEST_F(ControlTest, TreeSelectionEventsAndVeto) {
    window_test::TestContainer host(200, 200);
    STreeCtrl* tree = LoadTree(host);
    ASSERT_NE(tree, nullptr);
    HSTREEITEM france = Node(tree, L"France"), africa = Node(tree, L"Africa");
    bool veto = false;
    std::vector<std::pair<HSTREEITEM, HSTREEITEM>> changed;
    // The handler reads veto by reference, so the test can switch refusal on and off without
    // subscribing again.
    On<EventTCSelChanging>(tree, [&](EventTCSelChanging* e) { e->cancel_ = veto; });
    On<EventTCSelChanged>(tree, [&](EventTCSelChanged* e) { changed.emplace_back(e->oldSel_, e->newSel_); });
    EXPECT_TRUE(tree->SelectItem(france));
    EXPECT_TRUE(tree->SelectItem(africa));
    // The old selection is 0 when nothing was selected before.
    EXPECT_EQ(changed, (std::vector<std::pair<HSTREEITEM, HSTREEITEM>>{{0, france}, {france, africa}}));
    veto = true;
    // A vetoed change returns FALSE, keeps the old selection and sends no changed event.
    EXPECT_FALSE(tree->SelectItem(france));
    EXPECT_EQ(tree->GetSelectedItem(), africa);
    EXPECT_EQ(changed.size(), 2u);
    veto = false;
    // The veto is off again, so this refusal is due to the item itself.
    EXPECT_FALSE(tree->SelectItem(0));
    window_test::TestContainer otherHost(200, 200);
    STreeCtrl* other = LoadTree(otherHost);
    // This handle is not 0 and belongs to a live item, so checking for 0 alone would not be enough
    // to refuse it.
    EXPECT_FALSE(tree->SelectItem(Node(other, L"France")));  // an item of another tree
    EXPECT_EQ(tree->GetSelectedItem(), africa);
}

TEST_F(ControlTest, TreeEnsureVisibleExpandsAndScrolls) {
    window_test::TestContainer host(200, 60);  // three rows
    STreeCtrl* tree = LoadTree(host);
    ASSERT_NE(tree, nullptr);
    HSTREEITEM tokyo = Node(tree, L"Tokyo");
    // Tokyo is hidden by Asia, so the branch has to be opened before there is a row to scroll to.
    EXPECT_TRUE(tree->EnsureVisible(tokyo));
    EXPECT_FALSE(tree->GetItemRef(Node(tree, L"Asia"))->collapsed);
    int row = tree->GetVisibleIndex(tokyo);
    // The rows are then Europe, France, Germany, Asia, Japan, Tokyo.
    EXPECT_EQ(row, 5);
    RECT client = tree->GetClientArea();
    int height = client.bottom - client.top;
    // The view moves only as far as needed: with a height of 60 px, 6 * 20 - 60 = 60. The height
    // is read from the client area, so a scroll bar that takes space is allowed for.
    EXPECT_EQ(tree->GetViewOrigin().y, (row + 1) * 20 - height);  // its bottom at the view's bottom
    RECT rect;
    ASSERT_TRUE(tree->GetItemRect(tokyo, &rect));
    EXPECT_EQ(rect.bottom, client.bottom);
    EXPECT_EQ(tree->HitTest(POINT{60, client.bottom - 5}), tokyo);
    // Back up to the first item: the origin becomes its top.
    EXPECT_TRUE(tree->EnsureVisible(Node(tree, L"Europe")));
    EXPECT_EQ(tree->GetViewOrigin().y, 0);
    EXPECT_TRUE(tree->EnsureVisible(Node(tree, L"Hamburg")));
    // Opening Germany puts Berlin at 3 and Hamburg at 4.
    EXPECT_EQ(tree->GetVisibleIndex(Node(tree, L"Hamburg")), 4);
}

TEST_F(ControlTest, TreeMouseOnTogglesChecksAndRows) {
    window_test::TestContainer host(200, 200);
    STreeCtrl* tree = LoadTree(host, R"(checkBox="1" rightClickSel="1")");
    ASSERT_NE(tree, nullptr);
    HSTREEITEM europe = Node(tree, L"Europe"), germany = Node(tree, L"Germany"), asia = Node(tree, L"Asia");
    std::vector<UINT> checks;
    On<EventTCCheckState>(tree, [&](EventTCCheckState* e) { checks.push_back(e->buttonState_); });
    // Row 2 is Germany (level 1, indent 16): toggle at 16..29, check box at 29..42.
    int part = -1;
    // y 50 falls in row 2, which covers 40 to 60. Only x changes in the next tests, to move from
    // one part of the row to another.
    EXPECT_EQ(tree->HitTest(POINT{20, 50}, &part), germany);
    EXPECT_EQ(part, STreeCtrl::kPartToggle);
    EXPECT_EQ(tree->HitTest(POINT{35, 50}, &part), germany);
    EXPECT_EQ(part, STreeCtrl::kPartCheckBox);
    EXPECT_EQ(tree->HitTest(POINT{80, 50}, &part), germany);
    EXPECT_EQ(part, STreeCtrl::kPartNone);
    EXPECT_EQ(tree->HitTest(POINT{5, 150}), 0u);  // below the rows
    EXPECT_EQ(tree->HitTest(POINT{5, -3}), 0u);   // above the control

    Mouse(tree, WM_LBUTTONDOWN, 20, 50, MK_LBUTTON);  // Germany's toggle
    // One press on the toggle both selects the item and opens its branch.
    EXPECT_EQ(tree->GetSelectedItem(), germany);
    EXPECT_EQ(Rows(tree), L"Europe,France,Germany,Berlin,Hamburg,Asia,Africa");
    EXPECT_EQ(tree->GetItemRef(germany)->toggleState & STreeCtrl::kButtonPushed, STreeCtrl::kButtonPushed);
    Mouse(tree, WM_LBUTTONUP, 20, 50);
    // The pushed bit is set from the press to the release, and a press on the toggle must not
    // count as one on the check box.
    EXPECT_EQ(tree->GetItemRef(germany)->toggleState & STreeCtrl::kButtonPushed, 0u);
    EXPECT_TRUE(checks.empty());

    Mouse(tree, WM_LBUTTONDOWN, 22, 10, MK_LBUTTON);  // Europe's check box (level 0: 13..26)
    // The state changes on the press, before the button is released, and reaches the descendants.
    EXPECT_EQ(tree->GetCheckState(europe), 1);
    EXPECT_EQ(tree->GetCheckState(Node(tree, L"Hamburg")), 1);
    Mouse(tree, WM_LBUTTONUP, 22, 10);
    // The recorded value is 0 although Europe is now checked, so buttonState_ is not the item's
    // new check state.
    EXPECT_EQ(checks, std::vector<UINT>{0});
    Mouse(tree, WM_LBUTTONDOWN, 22, 10, MK_LBUTTON);
    Mouse(tree, WM_LBUTTONUP, 200, 300);  // released outside: still the pressed item's box
    EXPECT_EQ(tree->GetCheckState(europe), 0);
    EXPECT_EQ(checks.size(), 2u);

    // A double click toggles the row's branch unless a subscriber cancels it.
    bool cancel = false;
    On<EventTCDbClick>(tree, [&](EventTCDbClick* e) { e->cancel_ = cancel; });
    // Germany was opened above, so Berlin and Hamburg push Asia down from row 3 to row 5.
    Mouse(tree, WM_LBUTTONDBLCLK, 80, 5 * 20 + 10);  // Asia
    EXPECT_FALSE(tree->GetItemRef(asia)->collapsed);
    cancel = true;
    Mouse(tree, WM_LBUTTONDBLCLK, 80, 5 * 20 + 10);
    // Asia is still open; a second double click that was not cancelled would have closed it.
    EXPECT_FALSE(tree->GetItemRef(asia)->collapsed);

    // A right press selects with "rightClickSel".
    Mouse(tree, WM_RBUTTONDOWN, 80, 10);
    EXPECT_EQ(tree->GetSelectedItem(), europe);
    // A press below the rows changes nothing.
    Mouse(tree, WM_LBUTTONDOWN, 80, 195, MK_LBUTTON);
    Mouse(tree, WM_LBUTTONUP, 80, 195);
    // Nine rows are shown by now and end at 180 px, so the press at 195 meets none of them and the
    // selection stays.
    EXPECT_EQ(tree->GetSelectedItem(), europe);
}

// Runs inserting, checking, collapsing, revealing, deleting and loading on a single chain of
// items. Code that calls itself once per level would risk running out of stack here, so the tree's
// walks have to be loops.
TEST_F(ControlTest, TreeFarDeeperThanTheStackIsSafe) {
    constexpr int kDepth = 200000;
    window_test::TestContainer host(200, 200);
    ControlTest::Load(host, R"(<root><treectrl name="tree" pos="0,0,-0,-0" checkBox="1"/></root>)");
    auto* tree = host.Root()->FindChildByName2<STreeCtrl>(L"tree");
    ASSERT_NE(tree, nullptr);
    HSTREEITEM parent = STVI_ROOT, deepest = 0;
    // Each new item becomes the parent of the next, which gives one item per level, all of them
    // open.
    for (int i = 0; i < kDepth; ++i) parent = deepest = tree->InsertItem(L"x", parent);
    EXPECT_EQ(tree->GetVisibleCount(), kDepth);
    tree->SetCheckState(deepest, TRUE);
    // Each parent has a single child, so checking the deepest item makes its ancestors fully
    // checked, not partly, all the way up to the root.
    EXPECT_EQ(tree->GetCheckState(tree->GetRootItem()), 1);
    HSTREEITEM top = tree->GetRootItem();
    EXPECT_TRUE(tree->Expand(top, STreeCtrl::kCollapse));
    EXPECT_EQ(tree->GetVisibleCount(), 1);
    EXPECT_TRUE(tree->EnsureVisible(deepest));
    // Only the top item was collapsed, so opening it brings back the whole chain.
    EXPECT_EQ(tree->GetVisibleCount(), kDepth);
    // Removes the other 199999 items with one call and leaves the top item alone.
    EXPECT_TRUE(tree->DeleteItem(tree->GetChildItem(top)));
    EXPECT_EQ(tree->GetVisibleCount(), 1);
    // The layout form of such a tree loads as deep, and everything is freed with the window.
    std::string xml = R"(<root><treectrl name="deep" pos="0,0,-0,-0">)";
    // The XML chain is shorter than the one built by inserts but still 20000 levels deep.
    constexpr int kXmlDepth = 20000;
    for (int i = 0; i < kXmlDepth; ++i) xml += R"(<item text="d">)";
    for (int i = 0; i < kXmlDepth; ++i) xml += "</item>";
    xml += "</treectrl></root>";
    window_test::TestContainer other(200, 200);
    ControlTest::Load(other, xml.c_str());
    auto* deep = other.Root()->FindChildByName2<STreeCtrl>(L"deep");
    ASSERT_NE(deep, nullptr);
    // No item has expand="0", so each level is a visible row.
    EXPECT_EQ(deep->GetVisibleCount(), kXmlDepth);
}

TEST_F(ControlTest, TreeLooksLikeATree) {
    window_test::TestContainer host(200, 140);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    STreeCtrl* tree = LoadTree(host, R"(checkBox="1")");
    ASSERT_NE(tree, nullptr);
    // Checking only France leaves Germany unchecked and Europe partly checked, so the picture
    // holds all three kinds of check box.
    tree->SetCheckState(Node(tree, L"France"), TRUE);
    tree->SelectItem(Node(tree, L"Germany"));
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 200, 140, std::string(HARLUNE_LISTS_REFERENCE_DIR) + "/treectrl.png");
}

}  // namespace
}  // namespace control_test
