// Where the tile view puts its tiles: columns from the view's width, tile rectangles, total
// height, the first tile of a position, and the tiles above and below.
#include <gtest/gtest.h>

#include "LvAdatperImpl.h"
#include "control/STileViewItemLocator.h"

namespace {

using namespace LOOM;

// Supplies only a number of items. GetView can stay empty because the locator works from the count
// and the sizes, without windows.
class CountAdapter : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {
public:
    explicit CountAdapter(int count) : count_(count) {}
    int GetCount() override { return count_; }
    void GetView(int, SWindow*, pugi::xml_node) override {}

private:
    int count_;
};

// Tiles of 100 by 80 px with a 10 px margin, so columns repeat every 110 px and rows every 90 px.
// Three columns need 330 px of the default 335; no margin is needed after the last one.
struct Fixture {
    explicit Fixture(int count, int viewWidth = 335, int scale = 100)
        : adapter(new CountAdapter(count)),
          locator(new STileViewItemLocator(SLayoutSize(100, SLayoutSize::px), SLayoutSize(80, SLayoutSize::px),
                                           SLayoutSize(10, SLayoutSize::px))) {
        locator->SetScale(scale);
        locator->SetAdapter(adapter);
        locator->SetViewWidth(viewWidth);
    }
    ~Fixture() {
        // The locator goes first, while the adapter it was given is still held here.
        locator->Release();
        adapter->Release();
    }
    CountAdapter* adapter;
    STileViewItemLocator* locator;
};

TEST(TileLocator, PlacesTilesInRowsOfWhatFits) {
    Fixture f(7);
    EXPECT_EQ(f.locator->GetColumns(), 3);
    RECT rect = f.locator->ItemRect(4);
    // Item 4 is in row 1, column 1: left 10 + 110 = 120, top 10 + 90 = 100.
    EXPECT_EQ(rect.left, 120);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right, 220);
    EXPECT_EQ(rect.bottom, 180);
    // Three rows of 90 px and a closing margin of 10. A row's top includes the margin above its
    // tiles, hence 90 for item 5.
    EXPECT_EQ(f.locator->TotalHeight(), 280);
    EXPECT_EQ(f.locator->GetRowTop(5), 90);
    EXPECT_TRUE(f.locator->IsLastInRow(5));
    // Item 6 is the last item but stands in the first of three columns.
    EXPECT_FALSE(f.locator->IsLastInRow(6));
    struct Position {
        int position, item;
    } positions[] = {{0, 0}, {89, 0}, {90, 3}, {200, 6}, {10000, 7}, {-50, 0}};
    // A position gives the first item of its row: 200 / 90 is row 2, item 6. Past the end the
    // result is the count, 7, and a negative position gives 0.
    for (const Position& p : positions) EXPECT_EQ(f.locator->PositionToItem(p.position), p.item) << p.position;

    // Narrower than one tile: still one column. No items: no height.
    Fixture narrow(3, 40);
    EXPECT_EQ(narrow.locator->GetColumns(), 1);
    EXPECT_EQ(narrow.locator->ItemRect(2).top, 190);
    Fixture none(0);
    EXPECT_EQ(none.locator->TotalHeight(), 0);
    STileViewItemLocator alone(SLayoutSize(10, SLayoutSize::px), SLayoutSize(10, SLayoutSize::px), SLayoutSize());
    // Without an adapter the result is -1, not an item index.
    EXPECT_EQ(alone.PositionToItem(50), -1);
    EXPECT_EQ(alone.TotalHeight(), 0);
    // Sizes in dp follow the scale: at 200 % two tiles of 220 px fit 500 px.
    STileViewItemLocator scaled(SLayoutSize(100, SLayoutSize::dp), SLayoutSize(80, SLayoutSize::dp),
                                SLayoutSize(10, SLayoutSize::dp));
    scaled.SetScale(200);
    scaled.SetViewWidth(500);
    EXPECT_EQ(scaled.GetColumns(), 2);
    // One margin of 20 px plus one step of 220 px.
    EXPECT_EQ(scaled.ItemRect(1).left, 240);
}

TEST(TileLocator, TilesAboveAndBelow) {
    Fixture f(7);  // rows {0 1 2} {3 4 5} {6}
    struct Case {
        int index, above, below;
    } cases[] = {{1, 1, 4}, {4, 1, 6}, {5, 2, 6}, {6, 3, 6}, {3, 0, 6}, {0, 0, 3}};
    // In the top row the tile above is the tile itself. With no tile directly below, the last item
    // is returned, so 4 gives 6.
    for (const Case& c : cases) {
        EXPECT_EQ(f.locator->ItemAbove(c.index), c.above) << c.index;
        EXPECT_EQ(f.locator->ItemBelow(c.index), c.below) << c.index;
    }
}

}  // namespace
