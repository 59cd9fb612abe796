// The item locators: the worked numbers of both, the index the measured locator builds, and
// adapters that report counts no list can hold.
#include <climits>
#include <vector>

#include "LvAdatperImpl.h"
#include "control/SListViewItemLocator.h"
#include "control_fixture.h"

namespace listview_test {
namespace {

using namespace LOOM;

// Checks the two item locators, which turn an item index into a scroll position and back, against
// numbers worked by hand. CountAdapter supplies only a count, and Locator() joins it to a locator
// of the fixed or the measured kind, so no window is needed. Both kinds are driven through one
// interface, except in the shape test, which casts to the measured class to walk its branches.
// They answer differently at row boundaries and past the ends, so expectations for one do not
// carry over to the other.
class CountAdapter : public LvAdatperImpl<TObjRefImpl<ILvAdapter>> {
public:
    explicit CountAdapter(int count) : count_(count) {}
    int GetCount() override { return count_; }
    void GetView(int, SWindow*, pugi::xml_node) override {}

private:
    int count_;
};

// The scale goes in before the adapter, so the locator has its final row sizes when the count
// arrives. A dp size grows with the scale and a bare number does not: 40dp and 1 at 150 give 60 +
// 1 = 61.
SRefPtr<IListViewItemLocator> Locator(bool fixed, int count, const wchar_t* height, const wchar_t* divider,
                                      int scale = 100) {
    SRefPtr<IListViewItemLocator> locator;
    SLayoutSize h, d;
    h.Parse(height);
    d.Parse(divider);
    if (fixed) locator.Attach(new SListViewItemLocatorFix(h, d));
    else locator.Attach(new SListViewItemLocatorFlex(h, d));
    locator->SetScale(scale);
    SRefPtr<ILvAdapter> adapter;
    adapter.Attach(new CountAdapter(count));
    locator->SetAdapter(adapter);
    return locator;
}

// Counts of the direct children only, in sibling order; a leaf gives an empty vector. The node
// must not be null.
std::vector<int> ChildCounts(const SListViewItemLocatorFlex::Branch* node) {
    std::vector<int> counts;
    for (auto* child = node->firstChild; child; child = child->nextSibling) counts.push_back(child->value.count);
    return counts;
}

TEST(LocatorTest, WorkedNumbers) {
    const struct {
        bool fixed;
        int count;
        const wchar_t* height;
        const wchar_t* divider;
        int scale;
        // line is a row with its divider, and total leaves out the divider after the last row: 10
        // * 41 - 1 = 409. itemAtLine asks about the position where item 1 starts, which the fixed
        // locator gives to item 1 and the measured one to item 0.
        int line, total, startOf3, itemAt123, itemAt122, itemAtLine;
    } cases[] = {
        // 40 dp rows with a 1 px divider: the fixed example.
        {true, 10, L"40dp", L"1", 100, 41, 409, 123, 3, 2, 1},
        {true, 10, L"40dp", L"1", 150, 61, 609, 183, 2, 2, 1},
        {true, 0, L"40dp", L"1", 100, 41, 0, 123, 0, 0, 0},
        // Measured rows start at the default height; a boundary belongs to the item ending there.
        {false, 10, L"40dp", L"1", 100, 41, 409, 123, 2, 2, 0},
        {false, 10, L"30dp", L"0", 100, 30, 300, 90, 4, 4, 0},
        {false, 0, L"30dp", L"0", 100, 30, 0, 0, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SRefPtr<IListViewItemLocator> locator = Locator(c.fixed, c.count, c.height, c.divider, c.scale);
        SCOPED_TRACE(testing::Message() << (c.fixed ? "fixed " : "flex ") << c.count << " x " << c.height << " @"
                                        << c.scale);
        EXPECT_EQ(locator->GetLineSize(), c.line);
        EXPECT_EQ(locator->GetTotalHeight(), c.total);
        EXPECT_EQ(locator->ItemToPosition(3), c.startOf3);
        EXPECT_EQ(locator->PositionToItem(123), c.itemAt123);
        EXPECT_EQ(locator->PositionToItem(122), c.itemAt122);
        EXPECT_EQ(locator->PositionToItem(c.line), c.itemAtLine);
    }
}

TEST(LocatorTest, FixedEnds) {
    SRefPtr<IListViewItemLocator> locator = Locator(true, 10, L"40dp", L"1");
    // The fixed locator clamps to the range from 0 to the count. 409 / 41 is still 9, 410 / 41 is
    // 10, and 100000 is cut to the same 10, so callers must expect an index equal to the count.
    EXPECT_EQ(locator->PositionToItem(-5), 0);
    EXPECT_EQ(locator->PositionToItem(409), 9);
    EXPECT_EQ(locator->PositionToItem(410), 10) << "one past the last item may come back";
    EXPECT_EQ(locator->PositionToItem(100000), 10);
    locator->SetAdapter(nullptr);
    // Without an adapter the answer is -1, whereas an adapter with no items gives 0 in the table
    // above.
    EXPECT_EQ(locator->PositionToItem(0), -1);
    EXPECT_EQ(locator->GetTotalHeight(), 0);
}

TEST(LocatorTest, MeasuredRowMovesEverythingBelow) {
    SRefPtr<IListViewItemLocator> locator = Locator(false, 5001, L"30dp", L"1");
    ASSERT_EQ(locator->GetTotalHeight(), 5001 * 31 - 1);
    locator->SetItemHeight(10, 60);  // 30 taller than the default
    EXPECT_EQ(locator->GetItemHeight(10), 60);
    EXPECT_EQ(locator->GetItemHeight(11), 30);
    EXPECT_EQ(locator->GetTotalHeight(), 5001 * 31 - 1 + 30);
    EXPECT_EQ(locator->ItemToPosition(10), 310);
    EXPECT_EQ(locator->ItemToPosition(11), 310 + 61);
    EXPECT_EQ(locator->ItemToPosition(5000), 5000 * 31 + 30);
    // Every item starts one pixel after the position that maps to the item above it.
    for (int i : {1, 10, 11, 49, 50, 51, 499, 500, 4999, 5000}) {
        const int start = locator->ItemToPosition(i);
        EXPECT_EQ(locator->PositionToItem(start), i - 1) << i;
        EXPECT_EQ(locator->PositionToItem(start + 1), i) << i;
    }
    EXPECT_EQ(locator->PositionToItem(locator->GetTotalHeight() - 1), 5000);
    // No clamping here, unlike the fixed locator: the total height itself is already outside the
    // list.
    EXPECT_EQ(locator->PositionToItem(locator->GetTotalHeight()), -1);
    EXPECT_EQ(locator->PositionToItem(-1), -1);
    locator->SetItemHeight(10, 30);
    EXPECT_EQ(locator->GetTotalHeight(), 5001 * 31 - 1) << "measuring back to the default gives the height back";
    locator->SetScale(200);
    // The default is now 30 * 2 = 60, while a measurement kept from before would still answer 30.
    EXPECT_EQ(locator->GetItemHeight(10), 60) << "a new scale forgets the measurements";
    EXPECT_EQ(locator->GetTotalHeight(), 5001 * 61 - 1);
}

TEST(LocatorTest, MeasuredIndexShape) {
    {
        SRefPtr<IListViewItemLocator> locator = Locator(false, 120, L"30dp", L"0");
        auto* flex = static_cast<SListViewItemLocatorFlex*>(locator.Get());
        ASSERT_NE(flex->GetTopBranch(), nullptr);
        EXPECT_EQ(flex->GetTopBranch()->nextSibling, nullptr);
        EXPECT_EQ(ChildCounts(flex->GetTopBranch()), (std::vector<int>{50, 50, 20}));
        EXPECT_EQ(flex->GetSegmentCount(), 3);
    }
    {
        SRefPtr<IListViewItemLocator> locator = Locator(false, 5001, L"30dp", L"0");
        auto* flex = static_cast<SListViewItemLocatorFlex*>(locator.Get());
        const auto* top = flex->GetTopBranch();
        // Groups hold up to 50, 500 and 5000 items from the bottom up, so 5001 splits into a full
        // 5000 and a remainder of 1. Segments are the leaves: 5000 / 50 = 100, plus the single
        // last item, makes 101.
        EXPECT_EQ(ChildCounts(top), (std::vector<int>{5000, 1}));
        EXPECT_EQ(ChildCounts(top->firstChild), std::vector<int>(10, 500));
        EXPECT_EQ(ChildCounts(top->firstChild->firstChild), std::vector<int>(10, 50));
        EXPECT_EQ(top->lastChild->firstChild, nullptr) << "the last item is a leaf of its own";
        EXPECT_EQ(flex->GetSegmentCount(), 101);
    }
    {
        SRefPtr<IListViewItemLocator> locator = Locator(false, 50, L"30dp", L"0");
        auto* flex = static_cast<SListViewItemLocatorFlex*>(locator.Get());
        EXPECT_EQ(flex->GetTopBranch()->firstChild, nullptr) << "fifty items fit one segment";
        EXPECT_EQ(flex->GetSegmentCount(), 1);
    }
}

TEST(LocatorTest, AbsurdCountsStayPlaceable) {
    for (bool fixed : {true, false}) {
        // INT_MAX rows of 41 pixels overflow an int when simply multiplied, which would show as a
        // wrong or negative total. A negative count has to behave as an empty list.
        for (int count : {INT_MAX, -7}) {
            SRefPtr<IListViewItemLocator> locator = Locator(fixed, count, L"40dp", L"1");
            SCOPED_TRACE(testing::Message() << (fixed ? "fixed " : "flex ") << count);
            const int total = locator->GetTotalHeight();
            EXPECT_GE(total, 0);
            if (count < 0) {
                EXPECT_EQ(total, 0);
                continue;
            }
            // The reachable items end within the scroll range, and the last position maps to one.
            const int last = locator->PositionToItem(total - 1);
            EXPECT_GT(last, 1000000);
            EXPECT_LE(locator->ItemToPosition(last), total);
            EXPECT_GE(locator->ItemToPosition(last) + locator->GetItemHeight(last), total - 1);
        }
    }
}

}  // namespace
}  // namespace listview_test
