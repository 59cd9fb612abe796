/*
 * Checks how a skin pool answers a request for a name at a scale, and how the pool manager
 * searches its stack of pools. A requested scale is first mapped to a step of a fixed table, then
 * looked up by name and step. A missing step is filled by asking a skin of the same name for a
 * copy, which the pool keeps. The counting skin records those requests in static fields, so the
 * tests can tell a kept copy from a new one.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "SSkinColorRect.h"
#include "SSkinPool.h"
#include "SSkinPoolMgr.h"

using namespace LOOM;

namespace {

// A skin that makes its scaled copies itself and counts them.
class CountingSkin : public SSkinColorRect {
public:
    // Static, so copies made inside the pool are counted too. SetUp resets this counter but not
    // lastSourceScale, which has meaning only after a copy was made in the same test.
    static int copies;
    static int lastSourceScale;

    explicit CountingSkin(int scale = 100) { scale_ = scale; }
    ISkinObj* CreateScaled(int scale) const override {
        ++copies;
        lastSourceScale = scale_;
        CountingSkin* copy = new CountingSkin();
        CopyToScaled(copy, scale);
        return copy;
    }
};
int CountingSkin::copies = 0;
int CountingSkin::lastSourceScale = 0;

class SkinPoolTest : public ::testing::Test {
protected:
    void SetUp() override { CountingSkin::copies = 0; }
    void TearDown() override { pool_->Release(); }

    ISkinObj* Add(const wchar_t* name, int scale) {
        CountingSkin* skin = new CountingSkin(scale);
        // Nothing is released after adding, so the pool is left with the reference from new. The
        // returned pointer is borrowed and ends with the pool in TearDown.
        EXPECT_TRUE(pool_->AddKeyObject(SkinKey{name, scale}, skin));
        return skin;
    }

    SSkinPool* pool_ = new SSkinPool();
};

}  // namespace

TEST(SkinScales, NormaliseToTheTable) {
    // Each pair is a request and its step: the largest step not above it, held between 100 and
    // 300. 180 gives 150, as 200 would be too large.
    const int kCases[][2] = {{50, 100}, {99, 100}, {124, 100}, {125, 125}, {149, 125}, {180, 150},
                             {199, 150}, {200, 200}, {249, 200}, {250, 250}, {299, 250}, {400, 300}};
    for (const auto& c : kCases) EXPECT_EQ(NormalizeSkinScale(c[0]), c[1]) << c[0];
}

TEST_F(SkinPoolTest, ScaledCopiesAreMadeOnceAndKept) {
    ISkinObj* btn = Add(L"btn", 100);
    EXPECT_EQ(pool_->GetSkin(L"btn", 100), btn);
    EXPECT_EQ(pool_->GetSkin(L"btn", 90), btn);  // 90 normalises to 100: no copy
    EXPECT_EQ(CountingSkin::copies, 0);
    // 180 becomes 150, which is missing, so one copy is made. 170 and 150 then reach the same key.
    ISkinObj* at150 = pool_->GetSkin(L"btn", 180);
    ASSERT_NE(at150, btn);
    EXPECT_EQ(at150->GetScale(), 150);
    EXPECT_EQ(pool_->GetSkin(L"btn", 170), at150);
    EXPECT_EQ(pool_->GetSkin(L"btn", 150), at150);
    EXPECT_EQ(CountingSkin::copies, 1);
    EXPECT_EQ(pool_->GetSkin(L"btn", 400)->GetScale(), 300);
    EXPECT_EQ(CountingSkin::copies, 2);
    EXPECT_EQ(pool_->GetSkin(L"other", 100), nullptr);
    EXPECT_FALSE(pool_->AddKeyObject(SkinKey{L"btn", 100}, btn));
}

TEST_F(SkinPoolTest, CopiesComeFromTheFirstScaleOfTheTable) {
    Add(L"x", 250);
    Add(L"x", 125);
    ISkinObj* copy = pool_->GetSkin(L"x", 200);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetScale(), 200);
    // The 250 skin was added first and is nearer to 200, yet 125 is the source: table order
    // decides.
    EXPECT_EQ(CountingSkin::lastSourceScale, 125);
}

TEST(SkinPoolMgr, LooksUpFromTheNewestPoolDown) {
    SSkinPoolMgr mgr;
    ASSERT_EQ(SSkinPoolMgr::GetSingletonPtr(), &mgr);
    SSkinPool* uiDef = new SSkinPool();
    SSkinPool* host = new SSkinPool();
    CountingSkin* fromDef = new CountingSkin();
    CountingSkin* fromHost = new CountingSkin();
    uiDef->AddKeyObject(SkinKey{L"x", 100}, fromDef);
    uiDef->AddKeyObject(SkinKey{L"only", 100}, new CountingSkin());
    host->AddKeyObject(SkinKey{L"x", 100}, fromHost);
    CountingSkin* system = new CountingSkin();
    mgr.GetBuiltinPool()->AddKeyObject(SkinKey{kSystemSkinNames[5], 100}, system);

    mgr.PushSkinPool(uiDef);
    mgr.PushSkinPool(host);
    EXPECT_EQ(mgr.GetSkin(L"x", 100), fromHost);
    EXPECT_NE(mgr.GetSkin(L"only", 100), nullptr);
    EXPECT_EQ(mgr.GetSkin(L"none", 100), nullptr);
    EXPECT_EQ(mgr.GetSystemSkin(5, 100), system);
    EXPECT_EQ(mgr.GetSkin(L"_skin.sys.scrollbar", 100), system);
    EXPECT_EQ(mgr.GetSystemSkin(34, 100), nullptr);
    EXPECT_EQ(mgr.GetSystemSkin(-1, 100), nullptr);

    // The built-in pool cannot be removed, and its system skins stay reachable.
    EXPECT_EQ(mgr.RemovePool(mgr.GetBuiltinPool()), nullptr);
    EXPECT_EQ(mgr.GetSystemSkin(5, 100), system);
    EXPECT_EQ(mgr.RemovePool(uiDef), uiDef);  // from the middle of the stack
    EXPECT_EQ(mgr.RemovePool(uiDef), nullptr);
    EXPECT_EQ(mgr.GetSkin(L"only", 100), nullptr);
    // Null names no particular pool: it takes off host, the last one pushed that remains.
    EXPECT_EQ(mgr.RemovePool(nullptr), host);
    EXPECT_EQ(mgr.GetSkin(L"x", 100), nullptr);
    uiDef->Release();
    host->Release();
}
