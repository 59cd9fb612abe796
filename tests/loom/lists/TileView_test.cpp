// The tile view: tiles placed in rows of what fits, only the tiles in view made, arrow keys
// through rows and columns, clicks with the selection events and veto, and its look.
#include <string>
#include <utility>
#include <vector>

#include "LvAdatperImpl.h"
#include "control/ListViewEvents.h"
#include "control/SItemPanel.h"
#include "control/STileView.h"
#include "control_fixture.h"
#include "lists_support.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using lists_test::Mouse;
using lists_test::On;

// Tiles labelled with their index; an empty row is built from the template.
class TileAdapter : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    explicit TileAdapter(int count) : count_(count) {}
    int GetCount() override { return count_; }
    void GetView(int position, SWindow* item, pugi::xml_node itemTemplate) override {
        ++filled;
        if (item->GetChildCount() == 0) {
            item->ApplyAttribute(L"colorSelected", L"#CCE0FF", TRUE);
            item->ApplyAttribute(L"colorNormal", L"#F0F0F0", TRUE);
            item->CreateChildrenFromXml(itemTemplate);
        }
        if (SWindow* label = item->FindChildByName(L"label")) label->SetWindowText(std::to_wstring(position).c_str());
    }
    int filled = 0;

private:
    int count_;
};

struct TileFixture {
    TileFixture(int count, int width = 335, int height = 200) : host(width, height) {
        ControlTest::Load(host, R"(<root><tileview name="tiles" pos="0,0,-0,-0" marginSize="10">
            <template itemWidth="100" itemHeight="80"><text name="label" pos="0,0,-0,-0" align="center" valign="middle"/></template>
          </tileview></root>)");
        view = host.Root()->FindChildByName2<STileView>(L"tiles");
        adapter = new TileAdapter(count);
        if (view) view->SetAdapter(adapter);
    }
    ~TileFixture() { adapter->Release(); }
    window_test::TestContainer host;
    STileView* view = nullptr;
    TileAdapter* adapter;
};

TEST_F(ControlTest, TileViewMakesOnlyTheTilesInView) {
    TileFixture f(20);
    ASSERT_NE(f.view, nullptr);
    // 335 px wide (less a bar when the tiles do not fit): still 3 columns of 110.
    EXPECT_EQ(f.view->GetItemLocator()->GetColumns(), 3);
    EXPECT_EQ(f.view->GetFirstVisibleItem(), 0);
    EXPECT_EQ(f.view->GetVisibleItemCount(), 9);  // rows at 0, 90 and 180 meet the 200 px page
    RECT rect = f.view->GetItemRect(4);
    RECT client = f.view->GetClientArea();
    EXPECT_EQ(rect.left - client.left, 120);
    EXPECT_EQ(rect.top - client.top, 100);
    EXPECT_EQ(rect.right - rect.left, 100);
    EXPECT_EQ(rect.bottom - rect.top, 80);
    EXPECT_TRUE(f.view->HasScrollBar(TRUE));
    // One row down: the first tile is 3, and the tiles that stay keep their panels.
    SItemPanel* five = f.view->FindItemPanel(5);
    f.view->SetScrollPos(TRUE, 90, TRUE);
    EXPECT_EQ(f.view->GetFirstVisibleItem(), 3);
    EXPECT_EQ(f.view->FindItemPanel(5), five);
    EXPECT_EQ(f.view->FindItemPanel(0), nullptr);
    // A view narrower than one tile still shows one column.
    TileFixture narrow(5, 60);
    EXPECT_EQ(narrow.view->GetItemLocator()->GetColumns(), 1);
}

TEST_F(ControlTest, TileViewArrowKeysMoveThroughRowsAndColumns) {
    TileFixture f(7, 335, 400);  // rows {0 1 2} {3 4 5} {6}
    ASSERT_NE(f.view, nullptr);
    struct Step {
        int from;
        UINT key;
        int to;
    } steps[] = {
        {1, VK_UP, 1},    {1, VK_DOWN, 4},  {4, VK_DOWN, 6},   // no tile below 4: the last one
        {6, VK_DOWN, 6},  {6, VK_UP, 3},    {2, VK_RIGHT, 3},  // right runs on into the next row
        {0, VK_LEFT, 0},  {6, VK_RIGHT, 6}, {5, VK_DOWN, 6},
    };
    int events = 0;
    On<EventLVSelChanged>(f.view, [&](EventLVSelChanged*) { ++events; });
    for (const Step& s : steps) {
        f.view->SelectItem(s.from, false);
        f.view->SendSwndMessage(WM_KEYDOWN, s.key, 0);
        EXPECT_EQ(f.view->GetSel(), s.to) << "from " << s.from << " key " << s.key;
    }
    EXPECT_EQ(events, 0);  // keys select without events
}

TEST_F(ControlTest, TileViewClickSelectsWithEventsAndVeto) {
    TileFixture f(7, 335, 400);
    ASSERT_NE(f.view, nullptr);
    bool veto = false;
    std::vector<std::pair<int, int>> changed;
    On<EventLVSelChanging>(f.view, [&](EventLVSelChanging* e) { e->cancel_ = veto; });
    On<EventLVSelChanged>(f.view, [&](EventLVSelChanged* e) { changed.emplace_back(e->oldSel_, e->newSel_); });
    Mouse(f.view, WM_LBUTTONDOWN, 150, 130, MK_LBUTTON);  // tile 4
    Mouse(f.view, WM_LBUTTONUP, 150, 130);
    EXPECT_EQ(f.view->GetSel(), 4);
    EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{-1, 4}}));
    veto = true;
    Mouse(f.view, WM_LBUTTONDOWN, 40, 40, MK_LBUTTON);  // tile 0
    Mouse(f.view, WM_LBUTTONUP, 40, 40);
    EXPECT_EQ(f.view->GetSel(), 4);
    EXPECT_EQ(changed.size(), 1u);
    // In the margin between tiles nothing is hit.
    veto = false;
    Mouse(f.view, WM_LBUTTONDOWN, 115, 40, MK_LBUTTON);
    Mouse(f.view, WM_LBUTTONUP, 115, 40);
    EXPECT_EQ(f.view->GetSel(), 4);
    // A view without adapter takes none without a template.
    window_test::TestContainer bare(100, 100);
    ControlTest::Load(bare, R"(<root><tileview name="tiles" pos="0,0,-0,-0"/></root>)");
    auto* plain = bare.Root()->FindChildByName2<STileView>(L"tiles");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->SetAdapter(f.adapter));
}

TEST_F(ControlTest, TileViewLooksLikeTiles) {
    TileFixture f(7, 335, 200);
    ASSERT_NE(f.view, nullptr);
    f.host.Root()->ApplyAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    f.view->SelectItem(4, false);
    f.host.FillPixels(0xFFFFFFFF);
    f.host.PaintAll();
    std::vector<uint32_t> pixels = f.host.Pixels();
    loom_test::CompareWithReference(pixels.data(), 335, 200, std::string(HARLUNE_LISTS_REFERENCE_DIR) + "/tileview.png");
}

}  // namespace
}  // namespace control_test
