/*
 * Checks how LoomLayout turns pos, size, width, height and offset strings into child rectangles.
 * Most tests add children to a FakeHost, then call Arrange and compare the placed rectangles, or
 * call Measure and compare the wanted size. Others work on the parameter objects and sizes
 * directly, to cover refused values, limits and the questions asked per orientation. Expected
 * rectangles are written relative to the parent's content area and moved by its corner before they
 * are compared, so a layout that forgot the corner would fail.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "AnchorResolver.h"
#include "LoomLayout.h"
#include "layout_fixture.h"

using namespace LOOM;
using layout_test::Attrs;
using layout_test::FakeHost;
using layout_test::RectIs;

namespace {

// The parent's content area: 200 x 100 at (10, 5). Expected rectangles are inside it.
constexpr RECT kContent{10, 5, 210, 105};
// A child that cannot be placed.
constexpr RECT kUnplaced{kCoordUnresolved, kCoordUnresolved, kCoordUnresolved, kCoordUnresolved};

// One child as a test states it: its attributes, the size its content asks for, the id siblings
// refer to it by, and its expected rectangle. An id of 0 leaves it without a usable name, since a
// reference to sibling 0 is refused.
struct ChildCase {
    Attrs attrs;
    SIZE content;
    int id;
    RECT expected;
};

// The order of the children matters, because flow and the [, { and ] forms refer to the neighbour
// before or after.
struct AnchorCase {
    const char* what;
    std::vector<ChildCase> children;
};

// In a 200 x 100 parent, |-85 counts from the centre: 100 - 85 = 15 across and 50 - 85 = -35 down,
// so children may reach outside. %25 and %-25 give 50 and 150. An offset is a share of the child's
// own size: |0 with -0.5 and width 30 gives 100 - 15 = 85. [10 after a sibling ending at 20 gives
// 30, and ]-5 before one starting at 50 gives 45. sib.bottom@4:-2 with a bottom of 50 gives 48,
// though that sibling is listed later.
const std::vector<AnchorCase> kCases = {
    {"children without pos flow from left to right, top-aligned",
     {{{}, {20, 10}, 0, {0, 0, 20, 10}}, {{}, {20, 10}, 0, {20, 0, 40, 10}}, {{}, {20, 10}, 0, {40, 0, 60, 10}}}},
    {"0,0,-0,-0 fills the parent", {{{{L"pos", L"0,0,-0,-0"}}, {5, 5}, 0, {0, 0, 200, 100}}}},
    {"percentages fill the parent", {{{{L"pos", L"0,0,%100,%100"}}, {5, 5}, 0, {0, 0, 200, 100}}}},
    {"0,0,-1,-1 leaves a pixel", {{{{L"pos", L"0,0,-1,-1"}}, {5, 5}, 0, {0, 0, 199, 99}}}},
    {"centred 170 x 170", {{{{L"pos", L"|-85,|-85,@170,@170"}}, {5, 5}, 0, {15, -35, 185, 135}}}},
    {"centred by offset", {{{{L"pos", L"|0,|0"}, {L"offset", L"-0.5,-0.5"}}, {30, 20}, 0, {85, 40, 115, 60}}}},
    {"quarter to three quarters, 30 high", {{{{L"pos", L"%25,0,%-25,@30"}}, {5, 5}, 0, {50, 0, 150, 30}}}},
    {"[10,{0 after a sibling",
     {{{}, {20, 10}, 0, {0, 0, 20, 10}}, {{{L"pos", L"[10,{0"}}, {30, 20}, 0, {30, 0, 60, 20}}}},
    {"[10,{0 as the first child", {{{{L"pos", L"[10,{0"}}, {30, 20}, 0, {10, 0, 40, 20}}}},
    {"35 before the far edge", {{{{L"pos", L"-35,7,@30,@30"}}, {5, 5}, 0, {165, 7, 195, 37}}}},
    {"]-5 on the last child counts from the far edge",
     {{{{L"pos", L"]-5,0,@20,@20"}}, {5, 5}, 0, {195, 0, 215, 20}}}},
    {"]-5 before the next sibling",
     {{{{L"pos", L"]-5,0,@20,@20"}}, {5, 5}, 0, {45, 0, 65, 20}},
      {{{L"pos", L"50,0,@10,@10"}}, {5, 5}, 0, {50, 0, 60, 10}}}},
    {"sib.left of a missing id counts from 0", {{{{L"pos", L"sib.left@7:10,0,@20,@20"}}, {5, 5}, 0, {10, 0, 30, 20}}}},
    {"sib.right of a missing id counts from the width",
     {{{{L"pos", L"sib.right@7:10,0,@20,@20"}}, {5, 5}, 0, {210, 0, 230, 20}}}},
    {"sib references to earlier and later siblings",
     {{{{L"pos", L"40,20,@30,@10"}}, {5, 5}, 3, {40, 20, 70, 30}},
      {{{L"pos", L"sib.right@3:5,sib.top@3:0,@10,@10"}}, {5, 5}, 0, {75, 20, 85, 30}},
      {{{L"pos", L"sib.left@4:0,sib.bottom@4:-2,@10,@10"}}, {5, 5}, 0, {60, 48, 70, 58}},
      {{{L"pos", L"60,30,@20,@20"}}, {5, 5}, 4, {60, 30, 80, 50}}}},
    {"a reference cycle leaves both unplaced",
     {{{{L"pos", L"sib.right@2:0,0,@10,@10"}}, {5, 5}, 1, kUnplaced},
      {{{L"pos", L"sib.right@1:0,0,@10,@10"}}, {5, 5}, 2, kUnplaced},
      {{{L"pos", L"5,60,@10,@10"}}, {5, 5}, 3, {5, 60, 15, 70}}}},
    {"a child that references itself is unplaced", {{{{L"pos", L"sib.left@5:1,0,@10,@10"}}, {5, 5}, 5, kUnplaced}}},
    {"-10,-10 sizes by content", {{{{L"pos", L"-10,-10"}}, {30, 20}, 0, {190, 90, 220, 110}}}},
    {"explicit size after pos", {{{{L"pos", L"4,6"}, {L"size", L"12,8"}}, {30, 20}, 0, {4, 6, 16, 14}}}},
    {"fill width, content height", {{{{L"pos", L"0,10"}, {L"width", L"full"}}, {30, 20}, 0, {0, 10, 200, 30}}}},
    {"offset waits for the size, then the next sibling follows",
     {{{{L"pos", L"100,0"}, {L"offset", L"-1,0"}}, {40, 10}, 0, {60, 0, 100, 10}},
      {{{L"pos", L"[0,{0,@10,@10"}}, {5, 5}, 0, {100, 0, 110, 10}}}},
};

RECT Shifted(RECT r, const RECT& by) {
    if (EqualRect(&r, &kUnplaced)) return RECT{r.left + by.left, r.top + by.top, r.right + by.left, r.bottom + by.top};
    return RECT{r.left + by.left, r.top + by.top, r.right + by.left, r.bottom + by.top};
}

}  // namespace

TEST(AnchorLayout, PlacesEveryCaseOfTheTable) {
    // One layout serves all cases, which also shows that it carries nothing over from one host to
    // the next.
    LoomLayout layout;
    for (const AnchorCase& c : kCases) {
        SCOPED_TRACE(c.what);
        FakeHost host(layout, kContent);
        // The children are all added before Arrange, since some positions depend on siblings that
        // come later.
        for (const ChildCase& child : c.children) host.Add(child.attrs, child.content, child.id);
        host.Arrange();
        for (size_t i = 0; i < c.children.size(); ++i) {
            EXPECT_TRUE(RectIs(host.At(static_cast<int>(i)).placed, Shifted(c.children[i].expected, kContent)))
                << "child " << i;
        }
    }
}

TEST(AnchorLayout, MeasuresWhatTheChildrenNeed) {
    LoomLayout layout;
    FakeHost flow(layout, kContent);
    for (int i = 0; i < 3; ++i) flow.Add({}, {20, 10});
    // The limit is far above the need, so the result is the children's own: 3 * 20 across, and the
    // tallest child, 10, down.
    SIZE size = flow.Measure(0x7FFFFF, 0x7FFFFF);
    EXPECT_EQ(size.cx, 60);
    EXPECT_EQ(size.cy, 10);

    // A right edge 10 before the far edge asks for 10 more than the edge.
    FakeHost inset(layout, kContent);
    inset.Add({{L"pos", L"0,0,-10,@20"}}, {5, 5});
    size = inset.Measure(100, 50);
    // With 100 available the right edge lies at 90, and the 10 kept free beyond it bring the need
    // back to 100. The height is simply the @20.
    EXPECT_EQ(size.cx, 100);
    EXPECT_EQ(size.cy, 20);

    // Unplaceable children ask for nothing.
    FakeHost cycle(layout, kContent);
    cycle.Add({{L"pos", L"sib.right@2:0,0,@10,@10"}}, {5, 5}, 1);
    cycle.Add({{L"pos", L"sib.right@1:0,0,@10,@10"}}, {5, 5}, 2);
    size = cycle.Measure(100, 50);
    EXPECT_EQ(size.cx, 0);
    // The cycle is in the horizontal positions alone. The axes are resolved separately, so 0 plus
    // @10 still asks for 10 down.
    EXPECT_EQ(size.cy, 10);
}

TEST(AnchorLayout, BadValuesAreRefusedAndTheChildStaysUsable) {
    struct Bad {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT expected;
    };
    // The error code depends on the attribute: a wrong count of numbers is E_INVALIDARG for pos
    // but E_FAIL for size and offset. An attribute these parameters do not know, such as weight,
    // gives E_NOTIMPL. Numbers followed by other letters, out of range or not finite are refused
    // as well.
    const Bad kBad[] = {
        {L"pos", L"1,2,3", E_INVALIDARG},          {L"pos", L"", E_INVALIDARG},
        {L"pos", L"@10,0", E_INVALIDARG},          {L"pos", L"abc,0", E_INVALIDARG},
        {L"pos", L"5,,", E_INVALIDARG},            {L"pos", L"--5,0", E_INVALIDARG},
        {L"pos", L"sib.left@0:5,0", E_INVALIDARG}, {L"pos", L"sib.left@3,0", E_INVALIDARG},
        {L"pos", L"sib.mid@3:4,0", E_INVALIDARG},  {L"pos", L"sib.left@x:4,0", E_INVALIDARG},
        {L"pos", L"1e30,0", E_INVALIDARG},         {L"pos", L"10qq,0", E_INVALIDARG},
        {L"size", L"10", E_FAIL},                  {L"size", L"1,2,3", E_FAIL},
        {L"width", L"-50", E_INVALIDARG},          {L"height", L"99999999", E_INVALIDARG},
        {L"width", L"wide", E_INVALIDARG},         {L"offset", L"0.5", E_FAIL},
        {L"offset", L"nan,0", E_INVALIDARG},       {L"weight", L"1", E_NOTIMPL},
    };
    LoomLayout layout;
    FakeHost host(layout, kContent);
    FakeHost::Child& child = host.Add({{L"pos", L"5,6,@30,@20"}, {L"offset", L"0,0"}}, {5, 5});
    // Every bad value goes to the same child, and the layout runs just once afterwards. Had any of
    // them been stored even in part, the child would not end at its first position, 5 + 30 = 35
    // and 6 + 20 = 26.
    for (const Bad& b : kBad) {
        SCOPED_TRACE(testing::Message() << "attribute " << b.name);
        EXPECT_EQ(child.param->ApplyAttribute(b.name, b.value, FALSE), b.expected);
    }
    host.Arrange();
    EXPECT_TRUE(RectIs(child.placed, Shifted(RECT{5, 6, 35, 26}, kContent)));
    // Spaces and tabs around the numbers are allowed. The good value replaces the old one: 7 + 4 =
    // 11 and 8 + 4 = 12.
    EXPECT_EQ(child.param->ApplyAttribute(L"pos", L" 7 ,\t8 , @4 , @4 ", FALSE), S_OK);
    host.Arrange();
    EXPECT_TRUE(RectIs(child.placed, Shifted(RECT{7, 8, 11, 12}, kContent)));
}

TEST(AnchorLayout, HugeSizesStayInsideTheCoordinateRange) {
    LoomLayout layout;
    FakeHost host(layout, kContent);
    // The children flow from left to right, so plain addition would put the last one at
    // 312,000,000 to 320,000,000.
    for (int i = 0; i < 40; ++i) host.Add({{L"size", L"8000000,8000000"}}, {5, 5});
    host.Arrange();
    const RECT& last = host.At(39).placed;
    EXPECT_GT(last.left, 0);
    // A real coordinate has to stay below this constant, or it could not be told from a position
    // that has no value yet.
    EXPECT_LT(last.right, kCoordNotComputed);
    // Limiting the edges may leave the child empty, but must not turn it inside out.
    EXPECT_LE(last.left, last.right);
}

TEST(AnchorLayout, SizesBeyondAnyScreenConvertToBoundedPixels) {
    // More digits than a float holds: infinity, which no integer can take.
    const std::wstring endless = L"4" + std::wstring(120, L'4');
    for (const wchar_t* unit : {L"", L"dp"}) {
        SLayoutSize size;
        size.Parse((endless + unit).c_str());
        // The limit is 2 to the power of 24 and holds for the final pixels: the scale of 150 does
        // not lift a dp size above it.
        EXPECT_EQ(size.ToPixels(150), 16777216) << unit;
    }
}

TEST(AnchorLayout, ParametersAnswerByOrientation) {
    LoomLayout layout;
    SRefPtr<ILayoutParam> p;
    // Attach takes over the reference that CreateLayoutParam hands out, so the pointer releases it
    // at the end of the test.
    p.Attach(layout.CreateLayoutParam());
    ASSERT_TRUE(layout.AcceptsParam(p));
    // Cleared: both axes follow the content.
    EXPECT_TRUE(p->IsWrapContent(kLayoutBoth));
    EXPECT_EQ(p->ApplyAttribute(L"width", L"matchParent", TRUE), S_OK);
    EXPECT_TRUE(p->IsMatchParent(kLayoutHorz));
    // kLayoutAny asks whether at least one axis fits and kLayoutBoth whether the two do. With the
    // width filling and the height still following the content, each kind is true for "any" and
    // false for "both".
    EXPECT_TRUE(p->IsMatchParent(kLayoutAny));
    EXPECT_FALSE(p->IsMatchParent(kLayoutBoth));
    EXPECT_FALSE(p->IsWrapContent(kLayoutBoth));
    EXPECT_TRUE(p->IsWrapContent(kLayoutAny));
    EXPECT_EQ(p->ApplyAttribute(L"height", L"12dp", TRUE), S_OK);
    EXPECT_TRUE(p->HasExplicitSize(kLayoutVert));
    // The size keeps the unit it was written in; turning it into pixels is left to ToPixels.
    EXPECT_EQ(p->GetExplicitSize(kLayoutVert).GetUnit(), SLayoutSize::dp);
    // "Either" is no orientation to set.
    p->SetWrapContent(kLayoutAny);
    // The width still fills the parent, so the call above changed nothing.
    EXPECT_TRUE(p->IsMatchParent(kLayoutHorz));
    p->SetWrapContent(kLayoutBoth);
    EXPECT_TRUE(p->IsWrapContent(kLayoutBoth));
    // Four positions derive the sizes: -0 fill, @ size, otherwise from the positions.
    EXPECT_EQ(p->ApplyAttribute(L"pos", L"0,0,-0,@-1", TRUE), S_OK);
    // The minus sign counts even before a zero: -0 is the far edge, and from 0 to there means
    // filling. @-1 asks for the content's size.
    EXPECT_TRUE(p->IsMatchParent(kLayoutHorz));
    EXPECT_TRUE(p->IsWrapContent(kLayoutVert));
    EXPECT_EQ(p->ApplyAttribute(L"pos", L"1,2,3,4", TRUE), S_OK);
    // Plain positions fix both edges, so the size is their difference, 3 - 1 and 4 - 2. It counts
    // neither as wrapped nor as explicit.
    EXPECT_FALSE(p->IsWrapContent(kLayoutAny));
    EXPECT_FALSE(p->HasExplicitSize(kLayoutAny));
    p->Clear();
    EXPECT_TRUE(p->IsWrapContent(kLayoutBoth));
    // Clear drops the stored positions as well; otherwise the old pos would go on deciding the
    // sizes.
    EXPECT_EQ(static_cast<LoomLayoutParamStruct*>(p->GetParamData())->count, 0);
}
