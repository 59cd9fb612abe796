// The header control: loading its items, hit codes, resizing by the divider, clicking and
// moving headings, hidden headings, and how it looks.
#include <string>
#include <utility>
#include <vector>

#include "control/HeaderEvents.h"
#include "control/SHeaderCtrl.h"
#include "control_fixture.h"
#include "lists_support.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using lists_test::Mouse;
using lists_test::On;

const char kThree[] = R"(<root>
  <header name="hd" pos="0,0,-0,24" %s>
    <items>
      <item width="50">  Name  </item>
      <item width="50" userData="7" sortFlag="1">Size</item>
      <item>Type</item>
    </items>
  </header></root>)";

SHeaderCtrl* LoadHeader(window_test::TestContainer& host, const char* extra = "") {
    char xml[1024];
    std::snprintf(xml, sizeof xml, kThree, extra);
    ControlTest::Load(host, xml);
    return host.Root()->FindChildByName2<SHeaderCtrl>(L"hd");
}

std::wstring Text(SHeaderCtrl* header, int index) {
    HeaderItem item;
    item.mask = SHDI_TEXT;
    header->GetItem(index, &item);
    return std::wstring(item.text.GetText(FALSE));
}

// The headings' texts in display order, joined by commas.
std::wstring Order(SHeaderCtrl* header) {
    std::wstring out;
    for (int i = 0; i < header->GetItemCount(); ++i) out += (i ? L"," : L"") + Text(header, i);
    return out;
}

TEST_F(ControlTest, HeaderLoadsItemsAndRefusesAHeaderWithoutThem) {
    window_test::TestContainer host(200, 100);
    SHeaderCtrl* header = LoadHeader(host);
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->GetItemCount(), 3);
    EXPECT_EQ(Order(header), L"Name,Size,Type");  // texts are trimmed
    HeaderItem item;
    item.mask = SHDI_ALL;
    ASSERT_TRUE(header->GetItem(1, &item));
    EXPECT_EQ(item.userData, 7);
    EXPECT_EQ(item.sortFlag, 1);
    EXPECT_EQ(item.order, 1);
    EXPECT_EQ(header->GetItemWidth(2), 50);  // the default width
    EXPECT_EQ(header->GetTotalWidth(), 150);
    // Outside the items: refused, -1, not visible.
    EXPECT_FALSE(header->GetItem(3, &item));
    EXPECT_FALSE(header->GetItem(-1, &item));
    EXPECT_EQ(header->GetItemWidth(3), -1);
    EXPECT_EQ(header->GetItemWidth(-5), -1);
    EXPECT_FALSE(header->IsItemVisible(3));
    header->SetItemSort(9, 1);  // ignored, no crash
    header->SetItemVisible(-1, false);

    window_test::TestContainer bare(200, 100);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<root><header name="hd" pos="0,0,-0,24"/></root>)"));
    bare.Root()->CreateChildrenFromXml(doc.first_child());
    auto* empty = bare.Root()->FindChildByName2<SHeaderCtrl>(L"hd");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->CreateChildrenFromXml(doc.first_child().first_child()));
    EXPECT_EQ(empty->GetItemCount(), 0);
}

TEST_F(ControlTest, HeaderHitCodes) {
    struct Case {
        const char* extra;
        int x, y;
        DWORD code;
    } cases[] = {
        {"", 3, 10, SHeaderCtrl::MakeHitCode(0, 0)},
        {"", 47, 10, SHeaderCtrl::MakeHitCode(0, 1)},
        {"", 52, 10, SHeaderCtrl::MakeHitCode(0, 1)},
        {"", 75, 10, SHeaderCtrl::MakeHitCode(1, 1)},
        {"", 148, 10, SHeaderCtrl::MakeHitCode(2, 0xFFFF)},
        {"", 160, 10, SHeaderCtrl::kNoHit},  // right of the last item
        {"", 20, 30, SHeaderCtrl::kNoHit},   // below the header
        // Without the sort-header flag the margin is 2 pixels.
        {"sortHeader=\"0\"", 47, 10, SHeaderCtrl::MakeHitCode(0, 0)},
        {"sortHeader=\"0\"", 48, 10, SHeaderCtrl::MakeHitCode(0, 1)},
        {"sortHeader=\"0\"", 52, 10, SHeaderCtrl::MakeHitCode(1, 1)},
    };
    for (const Case& c : cases) {
        window_test::TestContainer host(200, 100);
        SHeaderCtrl* header = LoadHeader(host, c.extra);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->HitTest(POINT{c.x, c.y}), c.code) << c.extra << " x=" << c.x << " y=" << c.y;
    }
}

TEST_F(ControlTest, HeaderHiddenItemTakesNoRoomAnywhere) {
    window_test::TestContainer host(200, 100);
    SHeaderCtrl* header = LoadHeader(host);
    ASSERT_NE(header, nullptr);
    std::vector<std::pair<int, int>> changed;
    On<EventHeaderItemChanged>(header, [&](EventHeaderItemChanged* e) { changed.emplace_back(e->item_, e->width_); });
    header->SetItemVisible(1, false);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(header->GetItemWidth(1), 0);
    EXPECT_EQ(header->GetTotalWidth(), 100);
    RECT hidden = header->GetItemRect(1);
    EXPECT_EQ(hidden.right - hidden.left, 0);
    RECT third = header->GetItemRect(2);
    EXPECT_EQ(third.left, 50);
    EXPECT_EQ(third.right, 100);
    // Item 2 now starts at 50: the divider between 0 and 2, then item 2.
    EXPECT_EQ(header->HitTest(POINT{48, 5}), SHeaderCtrl::MakeHitCode(0, 2));
    EXPECT_EQ(header->HitTest(POINT{75, 5}), SHeaderCtrl::MakeHitCode(2, 2));
    EXPECT_EQ(header->HitTest(POINT{120, 5}), SHeaderCtrl::kNoHit);

    // Hidden first item: the first counting item's left edge is inside it.
    header->SetItemVisible(1, true);
    header->SetItemVisible(0, false);
    EXPECT_EQ(header->HitTest(POINT{2, 5}), SHeaderCtrl::MakeHitCode(1, 1));
}

TEST_F(ControlTest, HeaderDividerDragResizesAndNeverGoesNegative) {
    struct Case {
        const char* width;
        int scale;
        int press;  // x of the press on the divider of item 0
        int to;
        int pixels;     // the width fired and reported after the drag
        float stored;   // in the item's own unit
    } cases[] = {
        {"50", 100, 48, 18, 20, 20.0f},
        {"50", 100, 48, -32, 0, 0.0f},    // 80 pixels to the left, even outside the window
        {"50", 100, 48, 300, 302, 302.0f},  // right, beyond the window
        {"50dp", 200, 98, 68, 70, 35.0f},   // dp widths keep their unit
    };
    for (const Case& c : cases) {
        window_test::TestContainer host(200, 100);
        host.scale = c.scale;
        char extra[64];
        std::snprintf(extra, sizeof extra, "itemSwapEnable=\"1\"");
        ControlTest::Load(host, (std::string(R"(<root><header name="hd" pos="0,0,-0,24"><items><item width=")") +
                                 c.width + R"(">A</item><item>B</item></items></header></root>)")
                                    .c_str());
        auto* header = host.Root()->FindChildByName2<SHeaderCtrl>(L"hd");
        ASSERT_NE(header, nullptr);
        std::vector<int> changing, changed;
        On<EventHeaderItemChanging>(header, [&](EventHeaderItemChanging* e) { changing.push_back(e->width_); });
        On<EventHeaderItemChanged>(header, [&](EventHeaderItemChanged* e) { changed.push_back(e->width_); });
        ASSERT_TRUE(SHeaderCtrl::IsDividerHit(header->HitTest(POINT{c.press, 5}))) << c.width;
        Mouse(header, WM_LBUTTONDOWN, c.press, 5, MK_LBUTTON);
        Mouse(header, WM_MOUSEMOVE, (c.press + c.to) / 2, 5, MK_LBUTTON);
        Mouse(header, WM_MOUSEMOVE, c.to, 5, MK_LBUTTON);
        Mouse(header, WM_LBUTTONUP, c.to, 5);
        ASSERT_EQ(changing.size(), 2u) << c.width;
        EXPECT_EQ(changing.back(), c.pixels) << c.width << " to " << c.to;
        EXPECT_EQ(changed, std::vector<int>{c.pixels}) << c.width << " to " << c.to;
        HeaderItem item;
        item.mask = SHDI_WIDTH;
        header->GetItem(0, &item);
        EXPECT_FLOAT_EQ(item.width.GetValue(), c.stored) << c.width;
        EXPECT_EQ(host.GetSwndCapture(), 0u);
        EXPECT_EQ(Count(host, EventHeaderClick::EventID), 0);
    }

    // With fixed widths the divider does not move.
    window_test::TestContainer host(200, 100);
    SHeaderCtrl* header = LoadHeader(host, "fixWidth=\"1\"");
    ASSERT_NE(header, nullptr);
    Mouse(header, WM_LBUTTONDOWN, 48, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 10, 5, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 10, 5);
    EXPECT_EQ(header->GetItemWidth(0), 50);
    EXPECT_EQ(Count(host, EventHeaderItemChanging::EventID), 0);
    EXPECT_FALSE(header->UpdateCursor(POINT{48, 5}));
}

TEST_F(ControlTest, HeaderClickAndSwap) {
    window_test::TestContainer host(200, 100);
    SHeaderCtrl* header = LoadHeader(host);
    ASSERT_NE(header, nullptr);
    std::vector<int> clicks;
    std::vector<std::pair<int, int>> swaps;
    On<EventHeaderClick>(header, [&](EventHeaderClick* e) { clicks.push_back(e->item_); });
    On<EventHeaderItemSwap>(header, [&](EventHeaderItemSwap* e) { swaps.emplace_back(e->oldIndex_, e->newIndex_); });

    // A click without moving: only the click, and the heading is left hovered.
    Mouse(header, WM_LBUTTONDOWN, 70, 5, MK_LBUTTON);
    HeaderItem item;
    Mouse(header, WM_LBUTTONUP, 70, 5);
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_TRUE(swaps.empty());

    // Dragging "Name" over "Type" moves it there; the order value goes with it.
    Mouse(header, WM_LBUTTONDOWN, 20, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 60, 5, MK_LBUTTON);
    EXPECT_TRUE(header->IsDragging());
    Mouse(header, WM_MOUSEMOVE, 120, 5, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 120, 5);
    EXPECT_FALSE(header->IsDragging());
    EXPECT_EQ(Order(header), L"Size,Type,Name");
    EXPECT_EQ(swaps, (std::vector<std::pair<int, int>>{{0, 2}}));
    item.mask = SHDI_ORDER;
    header->GetItem(2, &item);
    EXPECT_EQ(item.order, 0);
    EXPECT_EQ(clicks.size(), 1u);  // a drag is no click

    // A drag that leaves the window keeps the last place inside it; one back onto itself
    // moves nothing.
    Mouse(header, WM_LBUTTONDOWN, 120, 5, MK_LBUTTON);  // "Name", now last
    Mouse(header, WM_MOUSEMOVE, 20, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, -40, 60, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, -40, 60);
    EXPECT_EQ(Order(header), L"Name,Size,Type");
    Mouse(header, WM_LBUTTONDOWN, 20, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 70, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 20, 5, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 20, 5);
    EXPECT_EQ(Order(header), L"Name,Size,Type");
    EXPECT_EQ(swaps.size(), 2u);

    // An application switch mid-drag ends it with nothing moved and no capture left.
    Mouse(header, WM_LBUTTONDOWN, 20, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 120, 5, MK_LBUTTON);
    header->SendSwndMessage(WM_ACTIVATEAPP, 0, 0);
    EXPECT_FALSE(header->IsDragging());
    EXPECT_EQ(host.GetSwndCapture(), 0u);
    Mouse(header, WM_LBUTTONUP, 120, 5);
    EXPECT_EQ(Order(header), L"Name,Size,Type");
    EXPECT_EQ(swaps.size(), 2u);
}

TEST_F(ControlTest, HeaderWithoutSwappingDragsNothingAndClicksNothing) {
    window_test::TestContainer host(200, 100);
    SHeaderCtrl* header = LoadHeader(host, "itemSwapEnable=\"0\"");
    ASSERT_NE(header, nullptr);
    Mouse(header, WM_LBUTTONDOWN, 20, 5, MK_LBUTTON);
    Mouse(header, WM_MOUSEMOVE, 120, 5, MK_LBUTTON);
    Mouse(header, WM_LBUTTONUP, 120, 5);
    EXPECT_EQ(Order(header), L"Name,Size,Type");
    EXPECT_EQ(Count(host, EventHeaderClick::EventID), 0);
    EXPECT_EQ(Count(host, EventHeaderItemSwap::EventID), 0);
    // The heading does not stay drawn pressed once the button is up.
    host.PaintAll();
    std::vector<uint32_t> released = host.Pixels();
    window_test::TestContainer fresh(200, 100);
    LoadHeader(fresh, "itemSwapEnable=\"0\"");
    fresh.PaintAll();
    EXPECT_EQ(released, fresh.Pixels());
}

TEST_F(ControlTest, HeaderLooksLikeHeadings) {
    window_test::TestContainer host(200, 40);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    SHeaderCtrl* header = LoadHeader(host);
    ASSERT_NE(header, nullptr);
    Mouse(header, WM_MOUSEMOVE, 70, 5);  // "Size" hovered
    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 200, 40, std::string(HARLUNE_LISTS_REFERENCE_DIR) + "/header.png");
}

}  // namespace
}  // namespace control_test
