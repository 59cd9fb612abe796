// The window style and the font pool.
#include "SFontPool.h"
#include "ScreenBound.h"
#include "SwndStyle.h"
#include "window_fixture.h"
#include "xml_writer_buff.h"

namespace window_test {
namespace {

using namespace LOOM;

TEST_F(WindowTest, StyleAttributesAndDerivedValues) {
    SwndStyle style;
    EXPECT_EQ(style.GetStates(), 1);
    EXPECT_EQ(style.GetTextFormat(), static_cast<UINT>(DT_CENTER | DT_VCENTER | DT_SINGLELINE));
    EXPECT_STREQ(style.GetCursorName(), L"arrow");
    EXPECT_TRUE(style.IsBkgndBlend());

    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT result;
    } cases[] = {
        {L"align", L"right", S_OK},     {L"align", L"Center", E_FAIL}, {L"valign", L"bottom", S_OK},
        {L"colorText", L"#ff0000", S_OK}, {L"colorText", L"", E_FAIL}, {L"colorBkgnd", L"", E_FAIL},
        {L"margin", L"1,2,3", S_FALSE},   {L"padding", L"4", S_FALSE}, {L"dotted", L"3", S_FALSE},
        {L"cursor", L"hand", S_FALSE},    {L"weight", L"1", E_NOTIMPL},
    };
    // The cases run in order on one style, and a rejected value leaves the earlier one standing:
    // "Center" fails on its capital letter and the alignment stays right, and the empty colorText
    // keeps the red.
    for (const Case& c : cases) EXPECT_EQ(style.ApplyAttribute(c.name, c.value, TRUE), c.result) << c.name;
    EXPECT_EQ(style.GetTextFormat(), static_cast<UINT>(DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS));
    EXPECT_EQ(style.GetMarginRect().left, 0);  // three pieces change nothing
    // A single piece applies to all sides.
    EXPECT_EQ(style.GetPadding().right, 4);
    // Two pieces are the horizontal and the vertical value: 4 goes to left and right, 5 to top and
    // bottom.
    EXPECT_EQ(style.ApplyAttribute(L"margin", L"4,5", FALSE), S_OK);
    RECT margin = style.GetMarginRect();
    EXPECT_EQ(margin.left, 4);
    EXPECT_EQ(margin.top, 5);
    EXPECT_EQ(margin.right, 4);
    EXPECT_EQ(margin.bottom, 5);
    // The value is not read as a plain boolean, since 2 switches the dots off.
    style.ApplyAttribute(L"dotted", L"2", TRUE);
    EXPECT_FALSE(style.IsDotted());

    // Only the normal colour: every state shows it, and the style has one look.
    EXPECT_EQ(style.GetStates(), 1);
    // Style colours hold red in the lowest byte, so #ff0000 becomes 0xFF0000FF, the reverse of the
    // order in the target's pixels.
    EXPECT_EQ(style.GetTextColor(SwndStyle::kHover), 0xFF0000FFu);
    style.ApplyAttribute(L"colorTextHover", L"#00ff00", TRUE);
    // A hover colour of its own gives the style a second look and ends the fallback to the normal
    // colour.
    EXPECT_EQ(style.GetStates(), 2);
    EXPECT_EQ(style.GetTextColor(SwndStyle::kHover), 0xFF00FF00u);
}

TEST_F(WindowTest, FontPoolSharesFontsByKey) {
    SFontPool* pool = SFontPool::GetSingletonPtr();
    ASSERT_NE(pool, nullptr);
    IFont* arial = pool->FindOrCreateFont(L"face:arial,size:12", 100);
    ASSERT_NE(arial, nullptr);
    // Neither the order of the properties nor their case makes a different font; the same pointer
    // comes back.
    EXPECT_EQ(pool->FindOrCreateFont(L"SIZE:12,FACE:ARIAL", 100), arial);
    // A negative height is the LOGFONT way of giving the character height without the internal
    // leading.
    EXPECT_EQ(arial->GetHeight(), -12);
    IFont* first = pool->FindOrCreateFont(L"face:arial,size:12,size:20", 100);
    EXPECT_EQ(first, arial);  // the first size decides
    // Pixels stay pixels; other units follow the scale.
    EXPECT_EQ(pool->FindOrCreateFont(L"face:arial,size:12", 150), arial);
    // 12 * 150 / 100 = 18.
    EXPECT_EQ(pool->FindOrCreateFont(L"face:arial,size:12dp", 150)->GetHeight(), -18);
    // A property the pool does not know still counts in the key, so this is a separate font.
    IFont* extra = pool->FindOrCreateFont(L"face:arial,size:12,foo:bar", 100);
    EXPECT_NE(extra, arial);
    IFont* weighted = pool->FindOrCreateFont(L"face:arial,size:12,weight:700", 100);
    EXPECT_EQ(weighted->GetLogFont()->lfWeight, 700);
    // A weight of 0 leaves the choice to bold, which gives 700.
    IFont* bold = pool->FindOrCreateFont(L"face:arial,size:12,bold:1,weight:0", 100);
    EXPECT_EQ(bold->GetLogFont()->lfWeight, 700);
    EXPECT_TRUE(pool->FindOrCreateFont(L"face:arial,size:12,italic:1", 100)->IsItalic());
    // A size larger than any text is cut to the largest text there is, not wrapped.
    EXPECT_EQ(pool->FindOrCreateFont(L"face:arial,size:100000", 100)->GetHeight(), -kLargestFontSize);
    // The default size follows the scale: 15 at 150% is 22.
    FontInfo saved = pool->GetDefaultFontInfo();
    FontInfo def = saved;
    // The size sits in bits 20 and up of the style word. The mask keeps the 20 bits below it, so
    // only the size changes.
    def.style = (15u << 20) | (def.style & 0xFFFFF);
    pool->SetDefaultFontInfo(def);
    // The description names no size, so the default applies: 15 * 1.5 = 22.5, and the fraction is
    // dropped.
    EXPECT_EQ(pool->FindOrCreateFont(L"bold:1", 150)->GetHeight(), -22);
    pool->SetDefaultFontInfo(saved);
}

}  // namespace
}  // namespace window_test
