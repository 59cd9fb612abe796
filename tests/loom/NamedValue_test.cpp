/*
 * Checks colour parsing and the tables that map names from XML to colours, strings and dimensions.
 * Each table is filled by Init from the children of one element, which sorts the entries by name,
 * and is then queried with Get, using a reference such as "@color/red" or a literal. The tests pin
 * down which entries are dropped while loading and what a failed lookup returns.
 */
#include <gtest/gtest.h>

#include "ParseColor.h"
#include "SNamedValue.h"

using namespace LOOM;

namespace {

// The returned node points into doc, so doc must outlive it. EXPECT is used because the ASSERT
// macros return without a value and cannot be used in a function that returns one.
pugi::xml_node Load(SXmlDoc& doc, const char* xml) {
    EXPECT_TRUE(doc.LoadBuffer(xml, strlen(xml)));
    return doc.first_child();
}

}  // namespace

// Results hold alpha in the top byte, then blue, green and red. "#f0f0f0ee" names alpha last, and
// it ends up on top as 0xEE. An oversized component keeps its low eight bits: 300 is 0x12C, so red
// becomes 0x2C and nothing spills into green.
TEST(ParseColor, Literals) {
    struct Case {
        const wchar_t* text;
        bool ok;
        DWORD colour;
    } cases[] = {
        {L"#808080", true, 0xFF808080},     {L"#f0f0f0ee", true, 0xEEF0F0F0},
        {L"rgb(255,0,0)", true, 0xFF0000FF}, {L"RGBA(0,0,255,128)", true, 0x80FF0000},
        {L"#fff", false, 0},                {L"rgb(300,0,0)", true, 0xFF00002C},
        {L"rgb(1, 2, 3)", true, 0xFF030201}, {L"rgb(1,2)", false, 0},
        {L"red", false, 0},                 {L"", false, 0},
    };
    for (const auto& c : cases) {
        // The preset value shows that a refused text leaves the output untouched.
        DWORD out = 0x12345678;
        EXPECT_EQ(ParseColor(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.colour : 0x12345678u) << c.text;
    }
}

TEST(SNamedValue, ColourTableDropsUnparsableEntriesAndSorts) {
    SXmlDoc doc;
    SNamedColor colours;
    EXPECT_FALSE(colours.Init(pugi::xml_node()));
    ASSERT_TRUE(colours.Init(Load(doc,
                                  "<color><red value=\"rgb(255,0,0)\"/><gray VALUE=\"#808080\"/>"
                                  "<lightGrayTrans value=\"#f0f0f0ee\"/><c1 value=\"nope\"/></color>")));
    // "nope" is no colour, so c1 is left out and three of the four entries remain. gray is kept
    // although its attribute is written VALUE, so the attribute name is matched without regard to
    // case.
    ASSERT_EQ(colours.GetCount(), 3);
    EXPECT_STREQ(colours.GetEntry(0).name_, L"gray");
    EXPECT_STREQ(colours.GetEntry(1).name_, L"lightGrayTrans");
    EXPECT_STREQ(colours.GetEntry(2).name_, L"red");

    EXPECT_EQ(colours.Get(L"@color/red"), 0xFF0000FFu);
    // Both the prefix and the name are case-sensitive in a lookup, although the attribute name was
    // not when loading.
    EXPECT_EQ(colours.Get(L"@color/Red"), kNoColor);
    EXPECT_EQ(colours.Get(L"@COLOR/red"), kNoColor);
    EXPECT_EQ(colours.Get(L"#000000"), 0xFF000000u);
    EXPECT_EQ(colours.Get(L"c1"), kNoColor);
}

TEST(SNamedValue, StringsAndDimensions) {
    SXmlDoc doc;
    pugi::xml_node root = Load(doc,
                               "<values><string><title value=\"Brimsel\"/><ref value=\"@string/title\"/></string>"
                               "<dim><pad value=\"4dp\"/><bad value=\"x\"/></dim></values>");
    SNamedString strings;
    ASSERT_TRUE(strings.Init(root.child("string")));
    EXPECT_STREQ(strings.Get(L"@string/title"), L"Brimsel");
    EXPECT_STREQ(strings.Get(L"@string/ref"), L"@string/title") << "no reference is resolved at load time";
    // Text without the "@string/" prefix is returned as it stands, even when an entry of that name
    // exists. Only a prefixed name that is not found gives an empty string.
    EXPECT_STREQ(strings.Get(L"title"), L"title");
    EXPECT_STREQ(strings.Get(L""), L"");
    EXPECT_TRUE(strings.Get(L"@string/none").IsEmpty());

    SNamedDimension dims;
    ASSERT_TRUE(dims.Init(root.child("dim")));
    EXPECT_EQ(dims.GetCount(), 2) << "every dimension entry is kept";
    // 4 dp at 150 percent is 6 pixels.
    EXPECT_EQ(dims.Get(L"@dim/pad").ToPixels(150), 6);
    // Unlike the colour table, this one keeps an entry whose value does not parse. "x" reads as
    // size 0, so a lookup cannot tell it from a real zero.
    EXPECT_TRUE(dims.Get(L"@dim/bad").IsZero());
    EXPECT_EQ(dims.Get(L"8px").ToPixels(100), 8);
}

TEST(SNamedValue, NamesLongerThanTheFieldAreLeftOut) {
    // 49 characters is the longest name that is kept. At 50 the whole entry is dropped, not
    // shortened, which is why the count below is 1.
    std::string name49(49, 'n');
    std::string name50(50, 'm');
    std::string xml = "<string><" + name49 + " value=\"a\"/><" + name50 + " value=\"b\"/></string>";
    SXmlDoc doc;
    SNamedString strings;
    ASSERT_TRUE(strings.Init(Load(doc, xml.c_str())));
    EXPECT_EQ(strings.GetCount(), 1);
    std::wstring wide49(49, L'n');
    EXPECT_STREQ(strings.Get((L"@string/" + wide49).c_str()), L"a");
}

TEST(SNamedValue, SortsInUtf16Order) {
    // U+FF21 sorts after U+1F600 in UTF-16 order (0xFF21 > 0xD83D), before it in code points.
    SXmlDoc doc;
    SNamedString strings;
    ASSERT_TRUE(strings.Init(Load(doc, "<s><\xEF\xBC\xA1 value=\"w\"/><\xF0\x9F\x98\x80 value=\"e\"/></s>")));
    ASSERT_EQ(strings.GetCount(), 2);
    EXPECT_STREQ(strings.GetEntry(0).name_, L"\U0001F600");
    EXPECT_STREQ(strings.Get(L"@string/\xFF21"), L"w");
    EXPECT_STREQ(strings.Get(L"@string/\U0001F600"), L"e");
}
