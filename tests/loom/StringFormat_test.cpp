/*
 * Checks printf-style formatting into wide and narrow strings, with the Windows meaning of the
 * format letters. The tables compare finished strings; the later tests cover what Format does to
 * its own string, invalid formats, very long results, and the two relatives AppendFormatted and
 * AllocFormatted. An invalid format yields nothing at all, not the part before the fault.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "TStringT.h"

using SW = LOOM::TStringT<wchar_t>;
using SA = LOOM::TStringT<char>;


// Each row formats its own arguments; the table keeps the cases side by side.
TEST(StringFormat, WideFormatsKeepTheWindowsMeaning) {
    // In a wide format %s takes wide text and %S narrow, while %hs and %ls fix the width whatever
    // the format. The precision of %S counts wide characters made, not bytes read: "%.2S" of a
    // four-byte emoji and "xyz" gives the emoji and "x". Short sizes wrap: 70000 as %hd is 70000 -
    // 65536 = 4464, and 300 as %hhu is 300 - 256 = 44. A negative * width aligns left.
    struct Case {
        SW result;
        const wchar_t* expected;
    } cases[] = {
        {SW().Format(L"%d", 42), L"42"},
        {SW().Format(L"%5d|%-5d|%05d", 42, 42, 42), L"   42|42   |00042"},
        {SW().Format(L"%+d % d %d", 5, 5, -5), L"+5  5 -5"},
        {SW().Format(L"%.3d %.0d|", 7, 0), L"007 |"},
        {SW().Format(L"%*d|%-*d|", 4, 7, -3, 7), L"   7|7  |"},
        {SW().Format(L"%u", 4294967295u), L"4294967295"},
        {SW().Format(L"%x %X %#x %#X", 255, 255, 255, 0), L"ff FF 0xff 0"},
        {SW().Format(L"%o %#o", 8, 8), L"10 010"},
        {SW().Format(L"%s", L"wide"), L"wide"},
        {SW().Format(L"%S", "narrow"), L"narrow"},
        {SW().Format(L"%hs|%ls|%ws", "n", L"w", L"w"), L"n|w|w"},
        {SW().Format(L"%.3s|%8.3s|%-6s|", L"abcdef", L"abcdef", L"ab"), L"abc|     abc|ab    |"},
        {SW().Format(L"%s %S", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)),
         L"(null) (null)"},
        {SW().Format(L"%c%C%hc%lc", L'\x00E9', 'A', 'b', L'\x4E2D'), L"\x00E9" L"Ab\x4E2D"},
        {SW().Format(L"%S", "a\xF0\x9F\x98\x80z"), L"a\U0001F600z"},
        {SW().Format(L"%.2S", "\xF0\x9F\x98\x80xyz"), L"\U0001F600x"},
        {SW().Format(L"%S", "bad\xFFz"), L"bad\xFFFDz"},
        {SW().Format(L"%p", reinterpret_cast<void*>(0x1234)), L"0000000000001234"},
        {SW().Format(L"%I64d %lld", -9000000000LL, LLONG_MIN), L"-9000000000 -9223372036854775808"},
        {SW().Format(L"%I64u %I64X", ULLONG_MAX, 0xABCDEF0123ULL), L"18446744073709551615 ABCDEF0123"},
        {SW().Format(L"%ld %lu", -5, 7u), L"-5 7"},
        {SW().Format(L"%Iu %zu", static_cast<size_t>(1) << 40, static_cast<size_t>(3)), L"1099511627776 3"},
        {SW().Format(L"%hd %hhu", 70000, 300), L"4464 44"},
        {SW().Format(L"%f|%.2f|%8.3f|%-7.1f|", 3.5, 3.14159, 3.14159, 2.0), L"3.500000|3.14|   3.142|2.0    |"},
        {SW().Format(L"%e %g", 12345.678, 0.0001), L"1.234568e+04 0.0001"},
        {SW().Format(L"100%% %d%%", 5), L"100% 5%"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected);
}

TEST(StringFormat, NarrowFormatsMirrorTheWideOnes) {
    // Here %s is narrow and %S wide. Precision counts bytes of output and does not split a
    // character: "%.3S" of "a" and an emoji has 1 byte used and 2 left, too few for the emoji's 4,
    // so just "a" comes out.
    struct Case {
        SA result;
        const char* expected;
    } cases[] = {
        {SA().Format("%s=%d", "n", 3), "n=3"},
        {SA().Format("%S", L"\x00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80"},
        {SA().Format("%ls|%hs", L"w", "n"), "w|n"},
        {SA().Format("%.3S|", L"a\U0001F600"), "a|"},
        {SA().Format("%c%C", 'x', L'\x00E9'), "x\xC3\xA9"},
        {SA().Format("%I64d", 1LL << 40), "1099511627776"},
        {SA().Format("[MainWnd] Selected index: %d", 4), "[MainWnd] Selected index: 4"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result, c.expected);
}

TEST(StringFormat, FormatReplacesTheStringAndReturnsASharedCopy) {
    SW s(L"old");
    SW r = s.Format(L"%d", 42);
    EXPECT_STREQ(s, L"42");
    // The returned string points at the same block as s, so returning it copies no characters.
    EXPECT_EQ(r.GetData(), s.GetData());
}

TEST(StringFormat, EmptyNullAndInvalidFormatsGiveTheEmptyString) {
    const wchar_t* invalid[] = {L"%n", L"%y", L"abc%", L"%I6d", L"%Z"};
    for (const wchar_t* format : invalid) {
        SW s(L"old");
        // Passed as the argument of every format, so that a %n which was carried out would show as
        // a changed value.
        int ignored = 0;
        s.Format(format, &ignored);
        EXPECT_TRUE(s.IsEmpty()) << "format " << std::wstring(format).size();
        EXPECT_EQ(ignored, 0);
    }
    SW a(L"x");
    a.Format(L"");
    EXPECT_TRUE(a.IsEmpty());
    SW b(L"x");
    b.Format(nullptr);
    EXPECT_TRUE(b.IsEmpty());
    SW c(L"x");
    c.Format(L"%s", L"");
    EXPECT_TRUE(c.IsEmpty());
}

TEST(StringFormat, LongResultsAreMeasuredNotCut) {
    std::wstring big(100000, L'q');
    SW s;
    // 100000 characters and the two brackets make 100002; a fixed-size buffer would cut this.
    s.Format(L"<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 100002);
    // The width alone makes the length: 99999 spaces, then the digit at index 99999.
    s.Format(L"%100000d", 1);
    EXPECT_EQ(s.GetLength(), 100000);
    EXPECT_EQ(static_cast<const wchar_t*>(s)[99999], L'1');
    // "1." and 300 decimals make 302 characters.
    s.Format(L"%.300f", 1.0);
    EXPECT_EQ(s.GetLength(), 302);
}

TEST(StringFormat, PrecisionReadsNoFurtherThanItAllows) {
    // There is no terminator, so the formatter has to stop at the precision; taking the length
    // first would read past the array.
    const wchar_t unterminated[3] = {L'a', L'b', L'c'};
    SW s;
    s.Format(L"%.3s", unterminated);
    EXPECT_STREQ(s, L"abc");
}

TEST(StringFormat, AppendFormattedAppendsToNarrowStrings) {
    SA s("log:");
    SA r = s.AppendFormatted(" %d", 7);
    EXPECT_STREQ(s, "log: 7");
    EXPECT_EQ(r.GetData(), s.GetData());
    // The null would be written through if %n were carried out.
    s.AppendFormatted("%n", nullptr);
    EXPECT_STREQ(s, "log: 7") << "an invalid format appends nothing";
}

TEST(StringFormat, AllocFormattedMeasuresThenAllocates) {
    // AllocFormatted takes a va_list, which needs a variadic function to make one; va_end follows
    // once the call has used it.
    auto call = [](wchar_t** out, const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        int n = LOOM::AllocFormatted(out, format, args);
        va_end(args);
        return n;
    };
    wchar_t* out = nullptr;
    EXPECT_EQ(call(&out, L"%s-%d", L"x", 12), 4);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, L"x-12");
    // The result belongs to the caller and is released with free, not delete. The 4 returned
    // counts the characters without the terminator.
    free(out);
    // Starts as a non-null value, so the null seen afterwards was written by the call. An empty
    // result leaves nothing to free.
    wchar_t* none = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(call(&none, L"%s", L""), 0);
    EXPECT_EQ(none, nullptr);
}
