/*
 * Converts text between UTF-8 and wide characters in both directions and checks counts,
 * replacements and error codes. A wchar_t holds a whole code point here, so a character above
 * U+FFFF fills one element although UTF-16 needs two units. Size queries count units and
 * conversions count elements, so the two results can differ for the same text. The two constants
 * hold one text in both forms and serve as input and expected output.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <stringapiset.h>

#include <string>

namespace {

// Takes 1 + 2 + 3 + 4 = 10 bytes, 11 with the terminator, and four wide elements.
const char kMixed[] = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, e-acute, a CJK character, U+1F600
const wchar_t kMixedWide[] = L"a\x00E9\x4E2D\U0001F600";

}  // namespace

TEST(MultiByteToWideChar, SizeQueryCountsUtf16UnitsAndConversionCountsElements) {
    struct Case {
        const char* text;
        int bytes;
        int queried;
        int written;
    } cases[] = {
        {kMixed, -1, 6, 5},                 // 1 + 1 + 1 + 2 units, terminator included
        {kMixed, 10, 5, 4},                 // explicit length: no terminator
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8, 4, 2},
        {"plain", -1, 6, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text, c.bytes, nullptr, 0), c.queried);
        wchar_t buffer[16] = {};
        // Passes the queried size as the capacity, as a caller would. The query may exceed what is
        // written, never the reverse in these rows, so the text's length must come from this
        // second result.
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, c.text, c.bytes, buffer, c.queried), c.written);
    }
    wchar_t buffer[8];
    // CP_ACP decodes the same bytes as UTF-8.
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, kMixed, -1, buffer, 8), 5);
    EXPECT_STREQ(buffer, kMixedWide);
}

// With -1 the terminator needs a fifth element and the call fails; with an explicit 10 bytes the
// four characters just fit and no terminator is written.
TEST(MultiByteToWideChar, BufferTooSmall) {
    wchar_t buffer[4];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, kMixed, -1, buffer, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, kMixed, 10, buffer, 4), 4) << "exactly enough elements";
}

// Each text is converted twice: without flags bad bytes become U+FFFD, with MB_ERR_INVALID_CHARS
// the whole call fails. Literals are split after an escape such as \xFF because a following "b"
// would be read as another hex digit.
TEST(MultiByteToWideChar, InvalidInput) {
    struct Case {
        const char* text;
        int bytes;
        const wchar_t* replaced;
    } cases[] = {
        {"a\xFF" "b", 3, L"a\xFFFD" L"b"},
        {"\xE4\xB8" "x", 3, L"\xFFFD" L"x"},         // a truncated sequence is one replacement
        {"\xC0\xAF", 2, L"\xFFFD\xFFFD"},            // overlong forms are not accepted
        {"\xED\xA0\x80", 3, L"\xFFFD\xFFFD\xFFFD"},  // neither are encoded surrogates
        {"\xF0\x9F\x98", 3, L"\xFFFD"},
    };
    for (const auto& c : cases) {
        wchar_t buffer[8] = {};
        int n = MultiByteToWideChar(CP_UTF8, 0, c.text, c.bytes, buffer, 8);
        // Building the string from n checks the returned count together with the content.
        EXPECT_EQ(std::wstring(buffer, n), c.replaced);
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.text, c.bytes, buffer, 8), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

// Each row spoils one argument of a call that would otherwise work. A length of 0 or -2 is
// refused, while -1 means up to the terminator.
TEST(MultiByteToWideChar, BadArguments) {
    wchar_t buffer[4];
    struct Case {
        UINT cp;
        DWORD flags;
        const char* text;
        int bytes;
        wchar_t* out;
        int size;
        DWORD error;
    } cases[] = {
        {CP_UTF8, 0, "a", 0, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, nullptr, 1, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "a", -2, buffer, 4, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "a", 1, nullptr, 4, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_PRECOMPOSED, "a", 1, buffer, 4, ERROR_INVALID_FLAGS},
        {1252, 0, "a", 1, buffer, 4, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.text, c.bytes, c.out, c.size), 0);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // The flag refused for CP_UTF8 is accepted for CP_ACP.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "a", 1, buffer, 4), 1);
}

TEST(WideCharToMultiByte, CountsBytesAndJoinsSurrogatePairs) {
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedWide, -1, nullptr, 0, nullptr, nullptr), 11);
    char buffer[16];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedWide, -1, buffer, 16, nullptr, nullptr), 11);
    EXPECT_STREQ(buffer, kMixed);

    // The halves join as 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes four bytes and not
    // three for each half.
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};  // UTF-16 data kept in wchar_t
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, pair, 2, buffer, 16, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(buffer, 4), "\xF0\x9F\x98\x80");

    SetLastError(0);
    // Ten bytes would hold the text but not its terminator, so the call fails instead of cutting
    // it short.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedWide, -1, buffer, 10, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, unless WC_ERR_INVALID_CHARS
// asks for failure.
TEST(WideCharToMultiByte, LoneSurrogatesAndDefaultCharacters) {
    const wchar_t lone[] = {L'a', 0xD800, L'b', 0};
    char buffer[16];
    int n = WideCharToMultiByte(CP_UTF8, 0, lone, 3, buffer, 16, nullptr, nullptr);
    EXPECT_EQ(std::string(buffer, n), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, buffer, 16, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));

    // Starts as TRUE so that the last check shows the CP_ACP call cleared it. With CP_UTF8 merely
    // passing this pointer is an error.
    BOOL used = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, buffer, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"a", 1, buffer, 16, "?", &used), 1);
    EXPECT_FALSE(used);
}

TEST(lstrlen, CountsElements) {
    EXPECT_EQ(lstrlenW(kMixedWide), 4);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(lstrlenA(kMixed), 10);
    EXPECT_EQ(lstrlenA(nullptr), 0);
}
