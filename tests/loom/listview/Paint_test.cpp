// The list view painted headless: rows with their state colours and dividers, scrolled by part
// of a row, compared with a committed picture.
#include <string>

#include "control/SListView.h"
#include "control_fixture.h"
#include "list_adapter.h"
#include "listview_fixture.h"
#include "reference_image.h"

namespace listview_test {
namespace {

using namespace LOOM;

// Paints a list of 20 rows into a memory bitmap and checks it twice: a few single pixels that name
// the part that went wrong, then the whole picture. Scrolling, selection and mouse position are
// all set before the one paint, so the picture shows them together.
class ListViewPaintTest : public control_test::ControlTest {};

TEST_F(ListViewPaintTest, ScrolledListPaintsAsTheReference) {
    window_test::TestContainer host(220, 200);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#E2E8F0", TRUE);
    Load(host, R"(<root>
      <listview name="lv" pos="10,10,-10,-10" colorBkgnd="#FFFFFF" dividerSize="2" dividerSkin="prog.bkgnd">
        <template itemHeight="34" colorHover="#DBEAFE" colorSelected="#2563EB">
          <text name="label" pos="8,0,-70,-0" valign="middle" colorText="#0F172A"/>
          <button name="buy" skin="btn" pos="-62,5,@54,@24">Buy</button>
        </template>
      </listview></root>)");
    auto* view = Find<SListView>(host, L"lv");
    ASSERT_NE(view, nullptr);
    SRefPtr<RowAdapter> adapter;
    adapter.Attach(new RowAdapter(20));
    ASSERT_TRUE(view->SetAdapter(adapter));
    view->OnScroll(TRUE, SB_THUMBPOSITION, 12);
    view->SelectItem(2);
    view->SendSwndMessage(WM_MOUSEMOVE, 0, At(30, 10 + 4 * 36 - 12 + 10));  // over row 4

    host.FillPixels(0xFFFFFFFF);
    host.PaintAll();
    const std::vector<uint32_t> pixels = host.Pixels();
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 220 + x]; };
    // Rows repeat every 34 + 2 = 36 pixels, the view starts at 10 and is scrolled by 12, so row 2
    // starts at 70 and row 4 at 142. The expected colours are the template's with the bytes
    // reversed, because a COLORREF keeps red lowest: #2563EB is 0xEB6325.
    const int rowTop2 = 10 + 2 * 36 - 12, rowTop4 = 10 + 4 * 36 - 12;
    EXPECT_EQ(at(100, rowTop2 + 3), PixelOf(0xEB6325)) << "selected row";
    EXPECT_EQ(at(100, rowTop4 + 3), PixelOf(0xFEEADB)) << "row under the mouse";
    EXPECT_EQ(at(100, rowTop2 + 30), PixelOf(0xEB6325)) << "still the selected row";
    // Offsets 0 to 33 are the row and 34 to 35 its divider.
    EXPECT_NE(at(100, rowTop2 + 35), PixelOf(0xEB6325)) << "the divider below it";
    EXPECT_EQ(at(100, 5), PixelOf(0xF0E8E2)) << "nothing drawn above the view";
    loom_test::CompareWithReference(pixels.data(), 220, 200, std::string(HARLUNE_LISTVIEW_REFERENCE_DIR) + "/listview.png");
}

}  // namespace
}  // namespace listview_test
