/*
 * Checks conversion between UTF-8 and wide strings, where one wchar_t holds a whole code point.
 * Texts go there and back and must come out unchanged; bad input gives replacement characters or
 * an empty string.
 */
#include <gtest/gtest.h>

#include <string>

#include "SStringConvert.h"

using namespace LOOM;
using SW = TStringT<wchar_t>;
using SA = TStringT<char>;

TEST(StringConvert, Utf8RoundTripsOutsideTheBasicPlane) {
    struct Case {
        const char* utf8;
        const wchar_t* wide;
    } cases[] = {
        {"plain", L"plain"},
        {"caf\xC3\xA9", L"caf\x00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", L"\x4E2D\x6587"},
        {"a\xF0\x9F\x98\x80" "b", L"a\U0001F600b"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    };
    for (const auto& c : cases) {
        SW wide = ConvertMultiByteToWide(SA(c.utf8), CP_UTF8);
        EXPECT_STREQ(wide, c.wide) << c.utf8;
        EXPECT_STREQ(ConvertWideToMultiByte(wide, CP_UTF8), c.utf8);
        EXPECT_STREQ(ConvertMultiByteToWide(SA(c.utf8), CP_ACP), c.wide) << "the ANSI code page is UTF-8";
    }
}

TEST(StringConvert, LongTextsTakeTheExactSizePathAndLoseNothing) {
    std::string utf8;
    std::wstring wide;
    // A round adds 3 wide characters and 1 + 4 + 2 = 7 bytes, so 700 rounds make 2100 characters
    // from 4900 bytes.
    for (int i = 0; i < 700; ++i) {
        utf8 += "x\xF0\x9F\x98\x80\xC3\xA9";
        wide += L"x\U0001F600\x00E9";
    }
    SW converted = ConvertMultiByteToWide(SA(utf8.c_str()), CP_UTF8);
    EXPECT_EQ(converted.GetLength(), 2100);
    EXPECT_EQ(std::wstring(converted), wide);
    SA back = ConvertWideToMultiByte(converted, CP_UTF8);
    EXPECT_EQ(std::string(back), utf8);
}

TEST(StringConvert, EmptyInvalidAndEmbeddedZeros) {
    EXPECT_TRUE(ConvertMultiByteToWide(SA(""), CP_UTF8).IsEmpty());
    EXPECT_TRUE(ConvertWideToMultiByte(SW(L""), CP_UTF8).IsEmpty());
    // The stray byte and the cut sequence of two bytes give one U+FFFD each. The literals are
    // split so that the "b" is not read as another hex digit.
    EXPECT_STREQ(ConvertMultiByteToWide(SA("a\xFF" "b\xE2\x82"), CP_UTF8), L"a\xFFFD" L"b\xFFFD");
    SW withZero(L"a\0b", 3);
    EXPECT_EQ(ConvertWideToMultiByte(withZero, CP_UTF8).GetLength(), 3) << "the stored length is converted";
    EXPECT_TRUE(ConvertMultiByteToWide(SA("abc"), 1252).IsEmpty()) << "an unknown code page fails";
    SW original(L"same");
    // Equal pointers show that the result shares the block of the original.
    EXPECT_EQ(CopyWideString(original, 936).GetData(), original.GetData());
}
