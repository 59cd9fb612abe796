/*
 * Checks the hash map, its key hashing, and the map built on it that calls back when a value
 * leaves. The map tests follow its storage through its life: bins appear with the first insertion,
 * their number changes when the element count crosses a limit, and node blocks go when the last
 * element is removed. Further tests fix exact hash values for strings and object keys. The final
 * one shows that the callback sees each stored value once.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "SCmnMap.h"
#include "SHashMap.h"
#include "SObjectInfo.h"

using LOOM::SCmnMap;
using LOOM::SHashMap;
using LOOM::SObjectInfo;
using SW = LOOM::TStringT<wchar_t>;

TEST(SHashMap, BinsAreAllocatedOnTheFirstInsertion) {
    SHashMap<UINT, int> map;
    EXPECT_EQ(map.GetBinCount(), 17u);
    EXPECT_FALSE(map.HasBins());
    // The upper limit is 2.25 elements per bin, rounded down: 17 bins give 38 and 53 give 119. The
    // lower limit stays 0 at these small sizes, so they never shrink.
    EXPECT_EQ(map.GetUpperLimit(), 38u);
    EXPECT_EQ(map.GetLowerLimit(), 0u);
    map.ValueAt(5) = 50;
    EXPECT_TRUE(map.HasBins());
    EXPECT_EQ(map.Lookup(5)->value_, 50);
    // 22 % 17 is 5, so keys 22 and 5 share a bin and the key itself must be compared.
    EXPECT_EQ(map.Lookup(22), nullptr) << "same bin, other key";
}

TEST(SHashMap, GrowsAtTheUpperLimitAndShrinksAtTheLowerOne) {
    SHashMap<UINT, int> map;
    for (UINT i = 0; i < 38; ++i) map.ValueAt(i) = static_cast<int>(i);
    EXPECT_EQ(map.GetBinCount(), 17u);
    // The 39th element exceeds the limit of 38 and triggers the move to 53 bins. The loop below
    // checks that no element is lost on the way.
    map.ValueAt(38) = 38;
    EXPECT_EQ(map.GetBinCount(), 53u);
    EXPECT_EQ(map.GetUpperLimit(), 119u);
    EXPECT_EQ(map.GetLowerLimit(), 0u);
    for (UINT i = 0; i < 39; ++i) ASSERT_EQ(map.Lookup(i)->value_, static_cast<int>(i));

    SHashMap<UINT, int> big(131);
    // For 131 bins a quarter is 32.75, rounded down to 32. Shrinking starts below that number, not
    // at it.
    EXPECT_EQ(big.GetLowerLimit(), 32u);
    for (UINT i = 0; i < 40; ++i) big.ValueAt(i) = 1;
    while (big.GetCount() > 32) big.RemoveKey(big.GetCount() - 1);
    EXPECT_EQ(big.GetBinCount(), 131u);
    // This leaves 31 elements, one under the limit. At 0.75 elements per bin, 31 asks for 41 bins.
    big.RemoveKey(31);
    EXPECT_EQ(big.GetBinCount(), 41u);
    for (UINT i = 0; i < 31; ++i) EXPECT_NE(big.Lookup(i), nullptr);
}

TEST(SHashMap, PickSize) {
    SHashMap<UINT, int> map;
    struct Case {
        UINT count;
        UINT bins;
    } cases[] = {{0, 17}, {10, 17}, {39, 53}, {100, 163}, {20000000, 26666666}};
    // The bin count is at least the element count divided by 0.75, taken up to a listed size: 39
    // needs 52 and gets 53. For 20000000 the quotient 26666666 is used directly.
    for (const Case& c : cases) EXPECT_EQ(map.PickSize(c.count), c.bins) << c.count;
}

TEST(SHashMap, RemovingTheLastElementFreesNodeBlocks) {
    SHashMap<UINT, int> map;
    map.ValueAt(1) = 1;
    map.ValueAt(2) = 2;
    EXPECT_TRUE(map.HasNodeBlocks());
    EXPECT_TRUE(map.RemoveKey(1));
    EXPECT_FALSE(map.RemoveKey(1));
    // One element is left, so the node blocks stay, and they go only with the last one.
    EXPECT_TRUE(map.HasNodeBlocks());
    map.RemoveKey(2);
    EXPECT_FALSE(map.HasNodeBlocks());
    map.ValueAt(3) = 3;
    EXPECT_TRUE(map.HasNodeBlocks());
}

TEST(SHashMap, IterationVisitsEveryNodeOnce) {
    SHashMap<UINT, int> map;
    for (UINT i = 0; i < 100; ++i) map.ValueAt(i * 7) = 1;
    // A multiset keeps duplicates, so a node visited twice would raise its size above 100. The set
    // then shows that the 100 keys differ.
    std::multiset<UINT> seen;
    for (auto* node = map.FirstNode(); node; node = map.NextNode(node)) seen.insert(node->key_);
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(std::set<UINT>(seen.begin(), seen.end()).size(), 100u);
    ASSERT_EQ(map.GetBinCount(), 53u);
    map.RemoveAll();
    EXPECT_EQ(map.FirstNode(), nullptr);
    EXPECT_FALSE(map.HasBins());
    EXPECT_EQ(map.GetBinCount(), 53u) << "RemoveAll keeps the bin count and never rehashes";
}

TEST(SHashMap, StringKeysHashOverUtf16Units) {
    using Traits = LOOM::SHashTraits<SW>;
    // Each UTF-16 unit is added after multiplying the hash so far by 33.
    EXPECT_EQ(Traits::Hash(SW(L"ab")), 97u * 33 + 98);
    EXPECT_EQ(Traits::Hash(SW(L"\U0001F600")), 0xD83Du * 33 + 0xDE00) << "the two surrogates of U+1F600";
    SHashMap<SW, int> map;
    map.ValueAt(L"Name") = 1;
    EXPECT_NE(map.Lookup(L"Name"), nullptr);
    EXPECT_EQ(map.Lookup(L"name"), nullptr);
}

TEST(SHashMap, ObjectInfoKeysIgnoreCaseOfTheTag) {
    SObjectInfo a(L"ListView", 1);
    SObjectInfo b(L"listview", 1);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == SObjectInfo(L"listview", 2));
    // The hash is built from the lower-cased tag, so keys that compare equal also hash equal. The
    // id is then added after a shift by five bits.
    EXPECT_EQ(LOOM::SHashTraits<SObjectInfo>::Hash(a), LOOM::SHashTraits<SW>::HashText(L"listview") * 32 + 1);
    SW original(L"MixedCase");
    SObjectInfo c(original, 3);
    EXPECT_STREQ(original, L"MixedCase") << "the key lower-cases a private copy";
    EXPECT_STREQ(c.GetName(), L"mixedcase");
}

namespace {

// The callback receives only the value and no context, so it has to record into a global.
std::vector<int> g_removed;
void RecordRemoval(int* value) { g_removed.push_back(*value); }

}  // namespace

TEST(SCmnMap, TheCallbackSeesEveryValueLeavingOnce) {
    g_removed.clear();
    {
        // The template takes the value type first and the key type second, while AddKeyObject
        // takes the key first.
        SCmnMap<int, UINT> map(RecordRemoval);
        EXPECT_TRUE(map.AddKeyObject(1, 10));
        EXPECT_FALSE(map.AddKeyObject(1, 11));
        EXPECT_TRUE(g_removed.empty()) << "a refused duplicate reaches no callback";
        EXPECT_EQ(map.GetMap()->Lookup(1)->value_, 10);
        map.AddKeyObject(2, 20);
        map.AddKeyObject(3, 30);
        EXPECT_TRUE(map.RemoveKeyObject(2));
        EXPECT_FALSE(map.RemoveKeyObject(2));
        EXPECT_EQ(g_removed, std::vector<int>{20});
    }
    // 20 left by removal, and 10 and 30 leave when the map is destroyed. They are compared as a
    // multiset because the order of that last step is not fixed.
    std::multiset<int> all(g_removed.begin(), g_removed.end());
    EXPECT_EQ(all, (std::multiset<int>{10, 20, 30}));
}
