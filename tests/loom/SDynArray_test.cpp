/*
 * Checks the growable array: how capacity rises, how indexes are checked, and whether elements
 * keep their value, order and ownership when storage moves. Most tests use int, where only
 * positions matter. Those with strings read the reference count of the shared text to see that
 * copies are taken and released, and one with pointers guards their width.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "SDynArray.h"
#include "TStringT.h"

using LOOM::SDynArray;
using SW = LOOM::TStringT<wchar_t>;

namespace {

// Fills an automatic-growth array until it is full at count elements.
void FillFull(SDynArray<int>& a, int count) {
    // The first allocation must be exactly count, otherwise the array is not full afterwards and
    // the next Add would not grow it. The ASSERT macros here leave only this helper, not the
    // calling test.
    ASSERT_TRUE(a.EnsureCapacity(count));
    while (a.GetCount() < count) a.Add(a.GetCount());
    ASSERT_EQ(a.GetCapacity(), count);
}

}  // namespace

TEST(SDynArray, AutomaticGrowthSteps) {
    // The expected steps follow an eighth of the count, held between 4 and 1024. 31 / 8 is 3 and
    // is raised to 4, 40 / 8 gives 5, and 10000 / 8 is 1250 and is cut to 1024.
    struct Case {
        int count;
        int step;
    } cases[] = {{10, 4}, {31, 4}, {40, 5}, {8199, 1024}, {10000, 1024}};
    for (const Case& c : cases) {
        SDynArray<int> a;
        FillFull(a, c.count);
        a.Add(-1);
        EXPECT_EQ(a.GetCapacity(), c.count + c.step) << "count " << c.count;
        EXPECT_EQ(a[c.count - 1], c.count - 1) << "elements survive the move";
    }
}

TEST(SDynArray, FirstStorageIsExactWithoutAGrowthStep) {
    SDynArray<int> automatic;
    automatic.Add(1);
    EXPECT_EQ(automatic.GetCapacity(), 1);
    SDynArray<int> stepped(16);
    stepped.Add(1);
    EXPECT_EQ(stepped.GetCapacity(), 16);
    // With a fixed step of 16, capacity goes up in whole steps, so a request for 17 gives 32.
    stepped.EnsureCapacity(17);
    EXPECT_EQ(stepped.GetCapacity(), 32);
}

TEST(SDynArray, IndexingIsChecked) {
    SDynArray<int> a;
    a.Add(5);
    EXPECT_EQ(a[0], 5);
    EXPECT_THROW(a[1], std::out_of_range);
    EXPECT_THROW(a[-1], std::out_of_range);
    // Position 3 lies past the end of a one-element array. Unlike indexing, a bad insert or
    // removal reports FALSE and changes nothing.
    EXPECT_FALSE(a.InsertAt(3, 1));
    EXPECT_FALSE(a.RemoveAt(0, 2));
    EXPECT_FALSE(a.RemoveAt(-1));
    EXPECT_EQ(a.GetCount(), 1);
}

TEST(SDynArray, InsertAndRemoveKeepOrder) {
    SDynArray<int> a;
    for (int v : {1, 3, 4}) a.Add(v);
    EXPECT_TRUE(a.InsertAt(1, 2));
    EXPECT_TRUE(a.InsertAt(0, 0));
    // An index equal to the count is allowed and appends.
    EXPECT_TRUE(a.InsertAt(5, 5));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], i);
    EXPECT_TRUE(a.RemoveAt(1, 2));
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a[1], 3);
}

TEST(SDynArray, StringElementsAreReleasedWithTheArray) {
    SW kept(L"shared");
    {
        SDynArray<SW> a;
        a.Add(kept);
        a.Add(nullptr);
        // One reference belongs to kept and one to the array element, since adding shares the
        // text.
        EXPECT_EQ(kept.GetData()->refs_, 2);
        EXPECT_TRUE(a[1].IsEmpty());
        a.RemoveAt(1);
    }
    EXPECT_EQ(kept.GetData()->refs_, 1);
}

TEST(SDynArray, CopyElementsRefusesNullWithEinval) {
    int src[2] = {1, 2};
    int dst[2] = {0, 0};
    // Successful calls need not clear errno, so it is reset here to make the later check
    // meaningful.
    errno = 0;
    EXPECT_TRUE(SDynArray<int>::CopyElements(dst, src, 0));
    EXPECT_FALSE(SDynArray<int>::CopyElements(nullptr, src, 2));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(SDynArray<int>::CopyElements(dst, src, 2));
    EXPECT_EQ(dst[1], 2);
}

TEST(SDynArray, PointerElementsKeepTheirFullWidth) {
    SDynArray<void*> a;
    // The address needs more than 32 bits, so storage or copying through a 32-bit type would cut
    // it. Forty additions also carry it through several moves.
    void* p = reinterpret_cast<void*>(0x123456789ABCull);
    for (int i = 0; i < 40; ++i) a.Add(p);
    EXPECT_EQ(a[39], p);
}

TEST(SDynArray, AddingAnElementOfTheArrayItselfSurvivesGrowth) {
    SDynArray<SW> a;
    a.Add(L"first");
    // The argument lives in the array's own storage, which growth may move or free before the new
    // element is built. Twenty additions make that happen more than once.
    for (int i = 0; i < 20; ++i) ASSERT_GE(a.Add(a[0]), 0);
    // Inserting at the front also shifts the source element while it is being copied.
    ASSERT_TRUE(a.InsertAt(0, a[a.GetCount() - 1]));
    EXPECT_STREQ(a[0], L"first");
    EXPECT_STREQ(a[21], L"first");
}
