/*
 * Checks how a definition resource is turned into fonts, colours, strings, dimensions and styles
 * that callers look up by text. The fixture loads a resource module into a fresh application and
 * makes it register the main test definition, which then becomes the current one. Most checks go
 * through the global resolve functions or the style pool, which read that current definition, so
 * nothing is looked up before the fixture has registered it. The last test builds a second
 * definition beside the current one and must leave the current one in place.
 */
#include "ResourceLoaders.h"
#include "SFontPool.h"
#include "SNamedValueResolve.h"
#include "SStylePool.h"
#include "SUiDef.h"
#include "app_fixture.h"

namespace app_test {
namespace {

using LOOM::ResolveColorValue;
using LOOM::ResolveDimensionValue;
using LOOM::ResolveStringValue;

class UiDefTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(LOOM::CreateResProviderOfType(LOOM::kResProviderModule, &module_));
        module_->Init(0, 0);
        // From here on the global lookups have something to read: the definition fetched on the
        // next line is the one this call registers.
        app_->AddResProvider(module_, L"uidef:xml_init");
        definition_ = LOOM::SUiDef::GetSingletonPtr()->GetUiDef();
        ASSERT_NE(definition_, nullptr);
    }
    void TearDown() override {
        // The test gives up its own reference to the module before the base class deletes the
        // application.
        module_->Release();
        AppTest::TearDown();
    }

    LOOM::IResProvider* module_ = nullptr;
    LOOM::SUiDefInfo* definition_ = nullptr;
};

TEST_F(UiDefTest, AMissingFaceFallsBackAndTheStyleWordIsPacked) {
    EXPECT_FALSE(LOOM::FontExists(L"NoSuchFace Anywhere"));
    // The requested face is not installed, so only the face is replaced. Size 15, charset 134 and
    // the bold bit still come out of the same definition.
    const LOOM::FontInfo& font = definition_->GetDefFontInfo();
    EXPECT_EQ(font.face, LOOM::kDefaultFontFace);
    EXPECT_EQ(font.name, L"default");
    EXPECT_EQ(font.Size(), 15u);
    EXPECT_EQ(font.Charset(), 134u);
    EXPECT_TRUE(font.style & LOOM::FontInfo::kBold);
    EXPECT_FALSE(font.style & LOOM::FontInfo::kItalic);
    // The font pool follows the current definition.
    EXPECT_EQ(LOOM::SFontPool::GetSingletonPtr()->GetDefaultFontInfo().style, font.style);
}

// The result holds alpha, blue, green, red from the high byte down, while the literals put red
// first: #f0f0f0ee ends in alpha ee and gives 0xEEF0F0F0. Without an alpha part the colour is
// opaque. A channel keeps its low eight bits, so 300 becomes 44, or 0x2C. Text that cannot be
// resolved gives 0x00FFFFFF, and a named lookup is sensitive to case in both the prefix and the
// name.
TEST_F(UiDefTest, ColourLiteralsAndNamedColours) {
    struct Case {
        const wchar_t* text;
        DWORD colour;
    } cases[] = {
        {L"#808080", 0xFF808080},         {L"#f0f0f0ee", 0xEEF0F0F0},     {L"rgb(255,0,0)", 0xFF0000FF},
        {L"RGBA(0,0,255,128)", 0x80FF0000}, {L"#fff", 0x00FFFFFF},         {L"rgb(300,0,0)", 0xFF00002C},
        {L"red", 0x00FFFFFF},             {L"", 0x00FFFFFF},              {L"@color/red", 0xFF0000FF},
        {L"@color/Red", 0x00FFFFFF},      {L"@Color/red", 0x00FFFFFF},    {L"@color/translucent", 0xEEF0F0F0},
        {L"@color/shouty", 0x80FF0000},   {L"@color/wrap", 0xFF00002C},   {L"@color/short", 0x00FFFFFF},
        {L"@color/word", 0x00FFFFFF},     {L"@color/", 0x00FFFFFF},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveColorValue(c.text), c.colour) << c.text;
    // The unparsable entries of the table were left out.
    EXPECT_EQ(definition_->GetNamedColor().GetCount(), 6);
}

// Plain text passes through unchanged, a known reference is replaced, and an unknown name under
// the right prefix gives an empty string. A prefix in another case is no reference at all, so that
// text comes back whole.
TEST_F(UiDefTest, StringsAndDimensions) {
    EXPECT_EQ(ResolveStringValue(L"@string/title"), L"Brimsel");
    EXPECT_EQ(ResolveStringValue(L"title"), L"title");
    EXPECT_EQ(ResolveStringValue(L""), L"");
    EXPECT_EQ(ResolveStringValue(L"@string/nosuch"), L"");
    EXPECT_EQ(ResolveStringValue(L"@String/title"), L"@String/title");

    struct Case {
        const wchar_t* text;
        int at100;
        int at200;
    } cases[] = {
        {L"@dim/gap", 8, 16},  {L"@dim/edge", 1, 1}, {L"@dim/wide", 12, 24}, {L"@dim/bad", 0, 0},
        {L"@dim/none", 0, 0},  {L"10dip", 10, 20},   {L"4PX", 4, 4},         {L"1e1px", 10, 10},
    };
    // A dip size grows with the scale, so 10dip is 10 at 100 and 20 at 200, while a px size stays
    // put. The unit ignores case and the number may have an exponent: 1e1px is 10 pixels.
    for (const Case& c : cases) {
        LOOM::SLayoutSize size = ResolveDimensionValue(c.text);
        EXPECT_EQ(size.ToPixels(100), c.at100) << c.text;
        EXPECT_EQ(size.ToPixels(200), c.at200) << c.text;
    }
}

TEST_F(UiDefTest, StylesKeepTheFirstClassOfANameWithoutItsName) {
    pugi::xml_node title = LOOM::SStylePoolMgr::GetSingletonPtr()->FindStyle(L"title");
    ASSERT_TRUE(title);
    EXPECT_STREQ(title.attribute("font").value(), "size:20");
    EXPECT_FALSE(title.attribute("name"));
    EXPECT_FALSE(LOOM::SStylePoolMgr::GetSingletonPtr()->FindStyle(L"nosuch"));
}

TEST_F(UiDefTest, SectionsWhoseSourceCannotBeReadKeepTheirInlineElement) {
    LOOM::SUiDefInfo* inline_ = LOOM::SUiDef::GetSingletonPtr()->BuildDefinition(module_, L"uidef:xml_inline");
    ASSERT_NE(inline_, nullptr);
    EXPECT_EQ(inline_->GetNamedString().Get(L"@string/kept"), L"inline");
    EXPECT_EQ(inline_->GetNamedColor().Get(L"@color/blue"), 0xFFFF0000u);
    // Building one does not change the current definition.
    EXPECT_EQ(LOOM::SUiDef::GetSingletonPtr()->GetUiDef(), definition_);
    // The built definition belongs to the caller, unlike the current one, which the test only
    // borrows.
    inline_->Release();
}

}  // namespace
}  // namespace app_test
