/*
 * Checks how the linear and grid layouts size and place children, and which attribute values they
 * accept, without creating a window. A test sets attributes on a layout, wraps it in a FakeHost
 * with a content rectangle, adds children with their own attributes and content sizes, then calls
 * Measure or Arrange and compares the outcome with numbers worked out by hand. Children must be
 * added before either call, because the layout asks the host for them while it runs. The attribute
 * tests mostly look at returned codes and at the state left behind.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "LoomLayout.h"
#include "SGridLayout.h"
#include "SLinearLayout.h"
#include "layout_fixture.h"

using namespace LOOM;
using layout_test::FakeHost;
using layout_test::RectIs;

namespace {

// With an origin away from (0, 0), a layout that ignored the content area's left and top would
// miss the expected rectangles.
constexpr RECT kContent{10, 5, 210, 205};  // 200 x 200

// Turns a rectangle relative to the content area into host coordinates; the 10 and 5 must stay
// equal to kContent's left and top. At(0, 0, 50, 63) gives (10, 5, 60, 68).
RECT At(LONG l, LONG t, LONG r, LONG b) { return RECT{l + 10, t + 5, r + 10, b + 5}; }

}  // namespace

TEST(LinearLayout, SharesSpareRoomByWeight) {
    SVBox box;
    FakeHost host(box, kContent);
    host.Add({{L"height", L"30"}, {L"weight", L"1"}}, {50, 5});
    host.Add({{L"height", L"40"}, {L"weight", L"3"}}, {60, 5});
    host.Arrange();
    // The spare 130: trunc(130 x 1 / 4 + 0.5) = 33, then trunc(97 x 3 / 3 + 0.5) = 97.
    EXPECT_TRUE(RectIs(host.At(0).placed, At(0, 0, 50, 63)));
    // The two shares use up the spare room exactly, so the heights 30 + 33 = 63 and 40 + 97 = 137
    // end at 200 with no pixel lost to rounding.
    EXPECT_TRUE(RectIs(host.At(1).placed, At(0, 63, 60, 200)));
}

TEST(LinearLayout, GravityAndExtends) {
    SVBox box;
    FakeHost host(box, kContent);
    host.Add({{L"width", L"50"}, {L"layout_gravity", L"center"}}, {5, 20});
    host.Add({{L"width", L"50"}, {L"layout_gravity", L"right"}}, {5, 20});
    host.Add({{L"width", L"40"}, {L"extend", L"5"}}, {5, 20});
    host.Add({{L"width", L"40"}, {L"extend", L"1,2,3,4"}}, {5, 20});
    host.Arrange();
    // Centred across the column: (200 - 50) / 2 = 75. The right-aligned child below starts at 200
    // - 50 = 150.
    EXPECT_TRUE(RectIs(host.At(0).placed, At(75, 0, 125, 20)));
    EXPECT_TRUE(RectIs(host.At(1).placed, At(150, 20, 200, 40)));
    // A 50-wide slot, the child 40 wide and 5 pixels in on every side.
    EXPECT_TRUE(RectIs(host.At(2).placed, At(5, 45, 45, 65)));
    // The slot above runs from 40 to 70, its extends included, so 1 in from the left and 2 down
    // give (1, 72).
    EXPECT_TRUE(RectIs(host.At(3).placed, At(1, 72, 41, 92)));

    // The layout's gravity serves children without their own.
    SHBox row;
    ASSERT_EQ(row.ApplyAttribute(L"gravity", L"bottom", FALSE), S_FALSE);
    FakeHost bottom(row, kContent);
    bottom.Add({{L"height", L"30"}}, {20, 5});
    // matchParent takes the row's full height of 200, which leaves the bottom gravity nothing to
    // shift.
    bottom.Add({{L"height", L"matchParent"}}, {20, 5});
    bottom.Arrange();
    EXPECT_TRUE(RectIs(bottom.At(0).placed, At(0, 170, 20, 200)));
    EXPECT_TRUE(RectIs(bottom.At(1).placed, At(20, 0, 40, 200)));
}

TEST(LinearLayout, MeasuresTheStack) {
    SHBox row;
    FakeHost host(row, kContent);
    host.Add({{L"width", L"30"}, {L"extend_left", L"2"}}, {5, 12});
    host.Add({}, {25, 18});
    SIZE size = host.Measure(200, 200);
    // Along the row the sizes add up, extend included: 2 + 30 + 25. Across it the tallest child
    // decides, 18 over 12.
    EXPECT_EQ(size.cx, 57);
    EXPECT_EQ(size.cy, 18);
    SVBox column;
    FakeHost empty(column, kContent);
    size = empty.Measure(200, 200);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
}

TEST(LinearLayout, AttributesAndPresets) {
    SHBox box;
    EXPECT_TRUE(box.IsClassName(L"hbox"));
    EXPECT_TRUE(box.IsClassName(L"linearLayout"));
    EXPECT_EQ(box.GetOrientation(), 0);
    // The hbox name gives a starting direction that the attribute can still change.
    EXPECT_EQ(box.ApplyAttribute(L"orientation", L"vertical", TRUE), S_FALSE);
    EXPECT_EQ(box.GetOrientation(), 1);
    // Keywords are case-sensitive, and a refused value leaves the earlier orientation in force.
    EXPECT_EQ(box.ApplyAttribute(L"orientation", L"Vertical", TRUE), E_FAIL);
    EXPECT_EQ(box.GetOrientation(), 1);
    EXPECT_EQ(box.ApplyAttribute(L"gravity", L"middle", TRUE), E_FAIL);
    // A weight is an attribute of a child's parameters, as in the tests above, not of the box.
    EXPECT_EQ(box.ApplyAttribute(L"weight", L"1", TRUE), E_NOTIMPL);

    SRefPtr<ILayoutParam> p;
    p.Attach(box.CreateLayoutParam());
    EXPECT_TRUE(box.AcceptsParam(p));
    EXPECT_EQ(p->ApplyAttribute(L"width", L"full", TRUE), E_INVALIDARG);  // no synonym here
    EXPECT_EQ(p->ApplyAttribute(L"extend", L"1,2,3", TRUE), E_INVALIDARG);
    EXPECT_EQ(p->ApplyAttribute(L"extend", L"-4", TRUE), E_INVALIDARG);
    EXPECT_EQ(p->ApplyAttribute(L"weight", L"heavy", TRUE), E_FAIL);
    EXPECT_EQ(p->ApplyAttribute(L"layout_gravity", L"Center", TRUE), E_FAIL);
    EXPECT_EQ(p->ApplyAttribute(L"pos", L"0,0", TRUE), E_NOTIMPL);
    // The refused width must not leave a size behind on either axis.
    EXPECT_TRUE(p->GetExplicitSize(kLayoutBoth).IsZero());

    LoomLayout anchor;
    SRefPtr<ILayoutParam> anchored;
    anchored.Attach(anchor.CreateLayoutParam());
    // Parameters made by another kind of layout are turned down, although both share the
    // ILayoutParam interface.
    EXPECT_FALSE(box.AcceptsParam(anchored));
}

// With just the column count set, the rows follow from the children: 7 in 3 columns need 3 rows,
// so 60 by 30. Cells fill row by row, which puts index 5 at the end of row 1 and index 6 at the
// start of row 2.
TEST(GridLayout, SevenChildrenInThreeColumns) {
    SGridLayout grid;
    ASSERT_EQ(grid.ApplyAttribute(L"columnCount", L"3", TRUE), S_OK);
    FakeHost host(grid, kContent);
    for (int i = 0; i < 7; ++i) host.Add({}, {20, 10});
    SIZE size = host.Measure(0, 0);
    EXPECT_EQ(size.cx, 60);
    EXPECT_EQ(size.cy, 30);
    host.Arrange();
    EXPECT_TRUE(RectIs(host.At(6).placed, At(0, 20, 20, 30)));
    EXPECT_TRUE(RectIs(host.At(5).placed, At(40, 10, 60, 20)));
}

TEST(GridLayout, SpansAreCutToTheGridAndToTakenCells) {
    SGridLayout grid;
    ASSERT_EQ(grid.ApplyAttribute(L"columnCount", L"3", TRUE), S_OK);
    ASSERT_EQ(grid.ApplyAttribute(L"xGravity", L"fill", TRUE), S_OK);
    FakeHost host(grid, RECT{0, 0, 90, 100});
    host.Add({{L"rowSpan", L"2"}}, {30, 20});       // column 0, rows 0-1
    host.Add({}, {30, 10});                          // column 1
    host.Add({{L"columnSpan", L"2"}}, {30, 10});    // last column: cut to one
    // The first child still holds column 0 of this row, so placement moves on to column 1. The
    // span also shows that hexadecimal text is read as a number.
    host.Add({{L"columnSpan", L"0x2"}}, {60, 10});  // row 1, columns 1-2
    host.Arrange();
    // Three 30-wide columns; rows 10 and 10 high, the cells centred vertically.
    EXPECT_TRUE(RectIs(host.At(0).placed, RECT{0, 0, 30, 20}));
    EXPECT_TRUE(RectIs(host.At(2).placed, RECT{60, 0, 90, 10}));
    EXPECT_TRUE(RectIs(host.At(3).placed, RECT{30, 10, 90, 20}));
}

TEST(GridLayout, WeightsIntervalsAndGravity) {
    SGridLayout grid;
    ASSERT_EQ(grid.ApplyAttribute(L"columnCount", L"2", TRUE), S_OK);
    ASSERT_EQ(grid.ApplyAttribute(L"interval", L"10", TRUE), S_OK);
    FakeHost host(grid, RECT{0, 0, 200, 100});
    host.Add({{L"columnWeight", L"1"}}, {40, 20});
    host.Add({{L"columnWeight", L"3"}, {L"layout_xGravity", L"right"}, {L"layout_yGravity", L"top"}}, {20, 10});
    host.Add({{L"layout_xGravity", L"fill"}}, {10, 30});
    // The interval counts once between two columns or rows and not at the outer edges. The third
    // child's width of 10 does not widen column 0, which stays at 40.
    EXPECT_EQ(host.Measure(0, 0).cx, 40 + 20 + 10);
    EXPECT_EQ(host.Measure(0, 0).cy, 20 + 30 + 10);
    host.Arrange();
    // Spare width 200 - 10 - 60 = 130: 33 to column 0 (73 wide), 97 to column 1 (117 wide).
    // Rows: 20 and 30 high, no weight; the cells centre vertically by default.
    EXPECT_TRUE(RectIs(host.At(0).placed, RECT{16, 0, 56, 20}));
    // Column 1 starts at 73 + 10 = 83 and ends at 200, so the 20-wide child sits at 180. Child 0
    // is centred in its column: (73 - 40) / 2 is cut to 16.
    EXPECT_TRUE(RectIs(host.At(1).placed, RECT{180, 0, 200, 10}));
    EXPECT_TRUE(RectIs(host.At(2).placed, RECT{0, 30, 73, 60}));
}

TEST(GridLayout, WithoutCountsLaysOutNothing) {
    SGridLayout grid;
    FakeHost host(grid, kContent);
    host.Add({}, {20, 10});
    SIZE size = host.Measure(100, 100);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    host.Arrange();
    // -1 is the fixture's starting value, so the child was never placed; the zero count below
    // shows it was not even measured.
    EXPECT_EQ(host.At(0).placed.left, -1);
    EXPECT_EQ(host.At(0).measured, 0);
}

TEST(GridLayout, MoreChildrenThanCellsPlacesTheFirstOnes) {
    SGridLayout grid;
    ASSERT_EQ(grid.ApplyAttribute(L"columnCount", L"2", TRUE), S_OK);
    ASSERT_EQ(grid.ApplyAttribute(L"rowCount", L"1", TRUE), S_OK);
    FakeHost host(grid, kContent);
    for (int i = 0; i < 3; ++i) host.Add({}, {20, 10});
    host.Arrange();
    EXPECT_NE(host.At(1).placed.left, -1);
    // Two columns by one row give two cells; the third child gets none and keeps its starting
    // rectangle.
    EXPECT_EQ(host.At(2).placed.left, -1);
}

TEST(GridLayout, BadCountsAndSpansAreRefused) {
    SGridLayout grid;
    const wchar_t* const kBadCounts[] = {L"0", L"-2", L"abc", L"100000", L""};
    for (const wchar_t* v : kBadCounts) {
        EXPECT_EQ(grid.ApplyAttribute(L"columnCount", v, TRUE), E_INVALIDARG) << "count " << v;
    }
    EXPECT_EQ(grid.ApplyAttribute(L"interval", L"-3", TRUE), E_INVALIDARG);
    EXPECT_EQ(grid.ApplyAttribute(L"rows", L"3", TRUE), E_NOTIMPL);
    // Unlike -2 above, -1 is accepted, and it leaves the grid without a usable count, as the last
    // check confirms.
    EXPECT_EQ(grid.ApplyAttribute(L"rowCount", L"-1", TRUE), S_OK);
    SRefPtr<ILayoutParam> p;
    p.Attach(grid.CreateLayoutParam());
    EXPECT_EQ(p->ApplyAttribute(L"columnSpan", L"0", TRUE), E_INVALIDARG);
    EXPECT_EQ(p->ApplyAttribute(L"rowSpan", L"2000000000", TRUE), E_INVALIDARG);
    EXPECT_EQ(p->ApplyAttribute(L"columnWeight", L"inf", TRUE), E_INVALIDARG);
    // An unknown gravity keyword means the layout's.
    EXPECT_EQ(p->ApplyAttribute(L"layout_xGravity", L"sideways", TRUE), S_OK);
    // The cast relies on the parameters coming from this grid's own CreateLayoutParam. -1 is how
    // "use the layout's gravity" is stored.
    EXPECT_EQ(static_cast<SGridLayoutParamStruct*>(p->GetParamData())->xGravity, -1);
    // Still a grid without counts: nothing is laid out.
    FakeHost host(grid, kContent);
    host.Add({}, {20, 10});
    EXPECT_EQ(host.Measure(0, 0).cx, 0);
}
