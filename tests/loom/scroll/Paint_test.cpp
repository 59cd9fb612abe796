// The scroll containers painted headless and compared with committed pictures.
#include <string>

#include "control/SListBox.h"
#include "control/SScrollView.h"
#include "reference_image.h"
#include "scroll_fixture.h"

namespace scroll_test {
namespace {

using window_test::TestContainer;

// One picture covers three ways of showing a bar: a view that scrolls in both directions, a panel
// whose own vertical bar is switched off, and a stand-alone horizontal bar. A change to how any of
// them paints makes the comparison fail.
TEST_F(ScrollTest, AScrolledViewPaintsAsTheReference) {
    TestContainer host(240, 170);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#0F172A", TRUE);
    Load(host, R"(<root>
      <scrollview name="view" pos="10,10,@160,@120" viewSize="300,400" colorBkgnd="#1E293B" colorBorder="#334155"
                  margin="1,1,1,1">
        <text pos="8,8,@200,@20" colorText="#E2E8F0">The first line of the view</text>
        <window pos="8,40,@120,@60" colorBkgnd="#3B82F6"/>
        <window pos="150,120,@120,@60" colorBkgnd="#F97316"/>
        <text pos="8,370,@280,@20" colorText="#E2E8F0">The last line of the view</text>
      </scrollview>
      <div name="panel" pos="180,10,@50,@120" sbWid="12" colorBkgnd="#1E293B"/>
      <scrollbar name="bar" pos="10,140,@160,@14" vertical="0" min="0" max="99" page="25" value="40"/>
    </root>)");
    auto* view = Find<LOOM::SScrollView>(host, L"view");
    ASSERT_NE(view, nullptr);
    // The content moves 60 pixels left and 90 up. The block laid out at x 8..128 and y 40..100
    // lands at x -52..68 and y -50..10, so just a strip of it stays in sight, and both lines of
    // text fall outside the view.
    view->SetViewOrigin(60, 90);
    auto* panel = Find<LOOM::SPanel>(host, L"panel");
    panel->ShowScrollBar(LOOM::SSB_VERT, TRUE);
    panel->SetScrollRange(TRUE, 0, 99, FALSE);
    panel->EnableScrollBar(LOOM::SSB_VERT, FALSE);
    // Every pixel gets a known value before painting, so a spot that nothing paints gives the same
    // result on each run.
    host.FillPixels(0xFF2A170F);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    // The width and height must repeat the size given to the container, since the pixels go in as
    // a bare pointer.
    loom_test::CompareWithReference(pixels.data(), 240, 170, std::string(HARLUNE_SCROLL_REFERENCE_DIR) + "/scrollview.png");
}

// Seven rows of 36 pixels make 252, more than the 130-pixel box holds, so the picture also
// contains a scroll bar.
TEST_F(ScrollTest, AListBoxPaintsAsTheReference) {
    TestContainer host(200, 150);
    host.Root()->ApplyAttribute(L"colorBkgnd", L"#0F172A", TRUE);
    Load(host, R"(<root>
      <listbox name="list" pos="10,10,@180,@130" itemHeight="36" colorBkgnd="#1E293B" colorText="#E2E8F0"
               colorSelText="#FFFFFF" colorItemBkgnd2="#243247" iconSkin="_skin.sys.icons" hotTrack="1"
               colorBorder="#334155" margin="1,1,1,1">
        <items>
          <item text="Frankfurt" icon="0"/><item text="Tokyo" icon="1"/><item text="Singapore" icon="2"/>
          <item text="Without an icon"/><item text="Sydney" icon="3"/><item text="Toronto" icon="0"/>
          <item text="Amsterdam" icon="1"/>
        </items>
      </listbox>
    </root>)");
    auto* list = Find<LOOM::SListBox>(host, L"list");
    ASSERT_NE(list, nullptr);
    list->SetCurSel(2);
    // Less the list's top at 10 and its margin of 1, y 120 becomes 109, and 109 / 36 gives row 3,
    // the item without an icon.
    list->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(40, 120));  // the hot row below the selection
    host.FillPixels(0xFF2A170F);
    host.PaintAll();
    std::vector<uint32_t> pixels = host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 200, 150, std::string(HARLUNE_SCROLL_REFERENCE_DIR) + "/listbox.png");
}

}  // namespace
}  // namespace scroll_test
