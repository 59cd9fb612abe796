/*
 * Runs StrToIntExW over a table of texts, with and without hexadecimal support, and checks both
 * its verdict and the number it stores.
 */
#include <gtest/gtest.h>
#include <shlwapi.h>

namespace {

struct Case {
    const wchar_t* text;
    DWORD flags;
    BOOL ok;
    int value;
};

// Without STIF_SUPPORT_HEX "0x1F" stops at the x and gives 0; with it 0xFFFFFFFF wraps to -1.
TEST(StrToIntExW, ReadsDecimalAndPrefixedHexadecimal) {
    const Case cases[] = {
        {L"42", STIF_DEFAULT, TRUE, 42},
        {L"  -17abc", STIF_DEFAULT, TRUE, -17},
        {L"+8", STIF_DEFAULT, TRUE, 8},
        {L"0x1F", STIF_SUPPORT_HEX, TRUE, 31},
        {L"0X1f", STIF_SUPPORT_HEX, TRUE, 31},
        {L"-0x10", STIF_SUPPORT_HEX, TRUE, -16},
        {L"0x1F", STIF_DEFAULT, TRUE, 0},
        {L"0xg", STIF_SUPPORT_HEX, TRUE, 0},
        {L"0xFFFFFFFF", STIF_SUPPORT_HEX, TRUE, -1},
        {L"", STIF_SUPPORT_HEX, FALSE, 0},
        {L"abc", STIF_SUPPORT_HEX, FALSE, 0},
        {L"-", STIF_DEFAULT, FALSE, 0},
    };
    for (const Case& c : cases) {
        // A start value found in no row shows that failing calls store 0 as well.
        int value = 12345;
        EXPECT_EQ(StrToIntExW(c.text, c.flags, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    EXPECT_FALSE(StrToIntExW(nullptr, 0, nullptr));
}

}  // namespace
