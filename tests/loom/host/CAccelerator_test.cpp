// Key texts: parsing and formatting of accelerators, and the names keys show with.
#include <gtest/gtest.h>

#include <string>

#include "CAccelerator.h"

using LOOM::CAccelerator;

namespace {

// The text is copied into a std::wstring, so EXPECT_EQ compares characters rather than pointers,
// and the result stays valid after a temporary such as FormatKey's return value is gone.
std::wstring Text(const LOOM::TStringT<wchar_t>& s) { return std::wstring(static_cast<const wchar_t*>(s)); }

// A packed key holds the virtual key in the low word and the modifiers above it: 1 is Alt, 2 is
// Ctrl, 4 is Shift. Ctrl+Shift+F5 is therefore 6 << 16 | 116, or 0x60074. Text that names no known
// key still keeps its modifiers, and case does not matter.
TEST(CAcceleratorTest, ParsesKeyTexts) {
    struct Case {
        const wchar_t* text;
        DWORD packed;
    } cases[] = {
        {L"Ctrl+Shift+F5", (2u | 4u) << 16 | 116},
        {L"alt+num 3", 1u << 16 | 99},
        {L"ctrl+shift", 6u << 16},
        {L"ctrl+end", 2u << 16},  // "end" is not a key name
        {L"CTRL+S", 2u << 16 | 'S'},
        {L"esc", VK_ESCAPE},
        {L"shift+/", 4u << 16 | VK_OEM_2},
        {L"ctrl+a+b", 2u << 16 | 'A'},  // the first key ends the parse
        {L"num del", VK_DECIMAL},
        {L"f12", VK_F12},
        {L"", 0},
        {L"nonsense", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CAccelerator::ParseKeyText(c.text), c.packed) << c.text;
    EXPECT_EQ(CAccelerator::ParseKeyText(nullptr), 0u);
    EXPECT_EQ(CAccelerator::ParseKeyText(std::wstring(100, L'a').c_str()), 0u) << "overlong text";
}

// Formatting and parsing must agree on key names, or a key written as text would not come back as
// the same packed value. A packed value of 0 formats as empty text.
TEST(CAcceleratorTest, FormatsWhatItParses) {
    EXPECT_EQ(Text(CAccelerator::FormatKey((2u | 4u) << 16 | 116)), L"Ctrl+Shift+F5");
    EXPECT_EQ(CAccelerator::ParseKeyText(CAccelerator::FormatKey((2u | 4u) << 16 | 116)), (2u | 4u) << 16 | 116);
    EXPECT_EQ(Text(CAccelerator(VK_F4, FALSE, TRUE, FALSE).GetKeyText()), L"Alt+F4");
    EXPECT_EQ(Text(CAccelerator::FormatKey(0)), L"");
}

// These names are for showing and need not parse back: VK_END shows as "End", which ParseKeyText
// does not know. A modifier on its own has no name.
TEST(CAcceleratorTest, NamesKeys) {
    struct Case {
        UINT key;
        const wchar_t* name;
    } cases[] = {
        {VK_ESCAPE, L"ESC"}, {VK_NUMPAD7, L"Num 7"}, {VK_F12, L"F12"}, {VK_OEM_2, L"/"},  {'Q', L"Q"},
        {'3', L"3"},         {VK_ADD, L"Num +"},     {VK_END, L"End"}, {VK_SHIFT, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(CAccelerator::VirtualKeyName(c.key)), c.name) << c.key;
}

}  // namespace
