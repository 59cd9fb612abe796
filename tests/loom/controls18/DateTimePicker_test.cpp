// The date-time picker's fields: its text, fields chosen by click and arrow keys, stepping
// with wrap-round and the month's last day, typed digits field by field, and how it looks.
#include <string>
#include <vector>

#include "control/SDateTimePicker.h"
#include "control_fixture.h"
#include "reference_image.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// The default time uses three different one-digit values, so the expected text 07:08:09 shows both
// the zero padding and any mix-up of the fields.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 7, WORD minute = 8, WORD second = 9) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t;
}

class PickerTest : public ControlTest {
protected:
    // Has to come first in a test: picker_ is null until then, and the other helpers use it
    // unchecked. Extra attributes go into a buffer of 256 characters, and snprintf would cut off
    // longer XML.
    SDateTimePicker* Make(const char* attrs = "") {
        char xml[256];
        std::snprintf(xml, sizeof xml,
                      R"(<root><dateTimePicker name="p" pos="0,0,@220,@26" colorBkgnd="#ffffff" colorText="#1e293b" %s/></root>)", attrs);
        Load(host_, xml);
        picker_ = Find<SDateTimePicker>(host_, L"p");
        return picker_;
    }
    std::wstring Text() const { return std::wstring(static_cast<const wchar_t*>(picker_->GetWindowText())); }
    // Reaches a field by keys from any starting state. Six presses of left are enough to arrive at
    // the first of the six fields; if nothing was selected they select nothing, and one press of
    // right then picks the year. From there one press per field follows, so the day takes two.
    void Select(int field) {
        for (int i = 0; i < 6; ++i) picker_->SendSwndMessage(WM_KEYDOWN, VK_LEFT);
        if (picker_->GetSelectedField() == SDateTimePicker::kNone) picker_->SendSwndMessage(WM_KEYDOWN, VK_RIGHT);
        for (int i = SDateTimePicker::kYear; i < field; ++i) picker_->SendSwndMessage(WM_KEYDOWN, VK_RIGHT);
        ASSERT_EQ(picker_->GetSelectedField(), field);
    }
    // Sends each digit as a character message, so it goes to whichever field is selected at that
    // moment.
    void Type(const char* digits) {
        for (const char* c = digits; *c; ++c) picker_->SendSwndMessage(WM_CHAR, static_cast<WPARAM>(*c));
    }
    TestContainer host_{300, 60};
    SDateTimePicker* picker_ = nullptr;
};

TEST_F(PickerTest, TextWithAndWithoutTheTime) {
    ASSERT_NE(Make(), nullptr);
    picker_->SetTime(Date(2024, 3, 5));
    EXPECT_EQ(Text(), L"2024-03-05 07:08:09");
    // A second container keeps the date-only picker apart from the first, which has the same name.
    TestContainer other(300, 60);
    Load(other, R"(<root><dateTimePicker name="p" timeEnable="0" pos="0,0,@220,@26"/></root>)");
    auto* dateOnly = Find<SDateTimePicker>(other, L"p");
    ASSERT_NE(dateOnly, nullptr);
    dateOnly->SetTime(Date(2024, 3, 5));
    EXPECT_EQ(dateOnly->GetWindowText(), L"2024-03-05");
    ASSERT_NE(dateOnly->GetCalendar(), nullptr) << "the calendar is made with the picker";
}

TEST_F(PickerTest, StepsWrapAndKeepTheDateValid) {
    ASSERT_NE(Make(), nullptr);
    // Up raises and down lowers the selected field, which wraps within its own range and never
    // carries: December plus one is January of the same year, and minute 59 becomes 00 with the
    // hour unchanged. When the month or year changes, the day is cut to the new month's length, so
    // 31 March goes to 29 or 28 February. The year does not wrap but stays at 0 and 65535.
    // February 1599 still ends on the 28th, though it lies before the known years.
    struct Case {
        SYSTEMTIME start;
        int field;
        UINT key;
        const wchar_t* text;
    } cases[] = {
        {Date(2024, 1, 1), SDateTimePicker::kMonth, VK_DOWN, L"2024-12-01 07:08:09"},
        {Date(2024, 12, 1), SDateTimePicker::kMonth, VK_UP, L"2024-01-01 07:08:09"},
        {Date(2024, 4, 1), SDateTimePicker::kDay, VK_DOWN, L"2024-04-30 07:08:09"},
        {Date(2024, 4, 30), SDateTimePicker::kDay, VK_UP, L"2024-04-01 07:08:09"},
        {Date(2024, 3, 31), SDateTimePicker::kMonth, VK_DOWN, L"2024-02-29 07:08:09"},
        {Date(2023, 3, 31), SDateTimePicker::kMonth, VK_DOWN, L"2023-02-28 07:08:09"},
        {Date(2024, 2, 29), SDateTimePicker::kYear, VK_UP, L"2025-02-28 07:08:09"},
        {Date(2024, 1, 1, 0, 0, 0), SDateTimePicker::kHour, VK_DOWN, L"2024-01-01 23:00:00"},
        {Date(2024, 1, 1, 0, 59, 0), SDateTimePicker::kMinute, VK_UP, L"2024-01-01 00:00:00"},
        {Date(2024, 1, 1, 0, 0, 0), SDateTimePicker::kSecond, VK_DOWN, L"2024-01-01 00:00:59"},
        {Date(1599, 2, 1), SDateTimePicker::kDay, VK_DOWN, L"1599-02-28 07:08:09"},
        {Date(0, 1, 1), SDateTimePicker::kYear, VK_DOWN, L"0000-01-01 07:08:09"},
        {Date(65535, 1, 1), SDateTimePicker::kYear, VK_UP, L"65535-01-01 07:08:09"},
    };
    for (const Case& c : cases) {
        // All cases share one picker, so the date and then the field are set anew before each key.
        picker_->SetTime(c.start);
        Select(c.field);
        picker_->SendSwndMessage(WM_KEYDOWN, c.key);
        EXPECT_EQ(Text(), c.text) << c.field;
    }
    picker_->SetTime(Date(2024, 1, 1, 1, 1, 1));
    Select(SDateTimePicker::kDay);
    // Two steps up and one down: the day goes from 1 to 3 and back to 2.
    picker_->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    picker_->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    picker_->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
    EXPECT_EQ(Text(), L"2024-01-02 01:01:01") << "the wheel steps as the arrows do";
    // The container has gathered events since the picker was made, so the count covers the key
    // presses of every case above as well.
    EXPECT_EQ(Count(host_, EventDateTimeChanged::EventID), 0) << "keys and wheel fire nothing";
}

TEST_F(PickerTest, DigitsTypedFieldByField) {
    ASSERT_NE(Make(), nullptr);
    // Typed digits gather into a number. In the year they replace the last digits of the old one:
    // over 2024, typing 2, 0, 2, 5 shows 2022, 2020, 2202 and 2025, while the final 1234 is not
    // taken and leaves 2123. In a two-digit field, a second digit that would make an impossible
    // value starts a new number instead: day 35 ends as 05 and month 14 as 04, with the 31st cut
    // to 30 April.
    struct Case {
        SYSTEMTIME start;
        int field;
        const char* digits;
        // Needs one entry per character of digits, because the check below takes its length from
        // here and uses it to index both. Characters that change nothing, such as the x or a
        // leading 0 for the day, repeat the previous text.
        std::vector<const wchar_t*> after;  // the text after each digit
    } cases[] = {
        {Date(2024, 3, 5), SDateTimePicker::kYear, "2025",
         {L"2022-03-05 07:08:09", L"2020-03-05 07:08:09", L"2202-03-05 07:08:09", L"2025-03-05 07:08:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kYear, "1234",
         {L"2021-03-05 07:08:09", L"2012-03-05 07:08:09", L"2123-03-05 07:08:09", L"2123-03-05 07:08:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kDay, "35", {L"2024-03-03 07:08:09", L"2024-03-05 07:08:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kDay, "00", {L"2024-03-05 07:08:09", L"2024-03-05 07:08:09"}},
        {Date(2024, 3, 31), SDateTimePicker::kMonth, "14",
         {L"2024-01-31 07:08:09", L"2024-04-30 07:08:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kMonth, "20", {L"2024-02-05 07:08:09", L"2024-02-05 07:08:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kHour, "25", {L"2024-03-05 02:08:09", L"2024-03-05 05:08:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kMinute, "597", {L"2024-03-05 07:05:09", L"2024-03-05 07:59:09", L"2024-03-05 07:07:09"}},
        {Date(2024, 3, 5), SDateTimePicker::kSecond, "x6", {L"2024-03-05 07:08:09", L"2024-03-05 07:08:06"}},
    };
    for (const Case& c : cases) {
        picker_->SetTime(c.start);
        Select(c.field);
        for (size_t i = 0; i < c.after.size(); ++i) {
            picker_->SendSwndMessage(WM_CHAR, static_cast<WPARAM>(c.digits[i]));
            EXPECT_EQ(Text(), c.after[i]) << c.digits << " after " << i + 1;
        }
    }
    picker_->SetTime(Date(2024, 3, 5));
    Select(SDateTimePicker::kYear);
    // The first four digits give 2025; the fifth starts over and replaces only the last digit,
    // which gives 2021.
    Type("20251");
    EXPECT_EQ(Text(), L"2021-03-05 07:08:09") << "past four digits a new number begins";
}

TEST_F(PickerTest, FieldsUnderTheMouseAndArrowsThatStopAtTheEnds) {
    ASSERT_NE(Make(), nullptr);
    host_.PaintAll();  // measures the digits
    picker_->SetTime(Date(2024, 3, 5));
    const RECT text = picker_->GetTextArea();
    SIZE digit{0, 0}, dash{0, 0};
    host_.Target()->MeasureText(L"5", 1, &digit);
    host_.Target()->MeasureText(L"-", 1, &dash);
    // Each x lies one pixel into its field, measured from the left of the text. The month follows
    // four digits and one separator. The space and the colons are counted as wide as a dash, so
    // the second starts after twelve digits and five separators.
    struct Click {
        int x, field;
    } clicks[] = {{1, SDateTimePicker::kYear}, {int(4 * digit.cx + dash.cx + 1), SDateTimePicker::kMonth},
                  {int(6 * digit.cx + 2 * dash.cx + 1), SDateTimePicker::kDay},
                  {int(8 * digit.cx + 3 * dash.cx + 1), SDateTimePicker::kHour},
                  {int(12 * digit.cx + 5 * dash.cx + 1), SDateTimePicker::kSecond}};
    for (const Click& c : clicks) {
        picker_->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(text.left + c.x, 10));
        picker_->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(text.left + c.x, 10));
        EXPECT_EQ(picker_->GetSelectedField(), c.field) << c.x;
    }
    // The last click left the second selected, so a further step right has nowhere to go.
    picker_->SendSwndMessage(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(picker_->GetSelectedField(), SDateTimePicker::kSecond) << "the second is the last";
    Select(SDateTimePicker::kYear);
    picker_->SendSwndMessage(WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(picker_->GetSelectedField(), SDateTimePicker::kYear) << "the year is the first";
    // Moves on to the month, where the 7 turns March into July; the next step right leaves the day
    // selected. The reference picture is therefore of 5 July with the day marked.
    picker_->SendSwndMessage(WM_KEYDOWN, VK_RIGHT);
    Type("7");
    picker_->SendSwndMessage(WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(picker_->GetSelectedField(), SDateTimePicker::kDay);
    host_.PaintAll();
    loom_test::CompareWithReference(host_.Pixels().data(), 300, 60, HARLUNE_CONTROLS18_REFERENCE_DIR "/picker.png");
}

TEST_F(PickerTest, NearTheBottomTheCalendarDropsAboveRightAligned) {
    // The container is as high as the screen, so a picker placed from its bottom edge is also near
    // the end of the room for a drop-down.
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    TestContainer tall(400, screenHeight);
    char xml[256];
    // The low picker spans screenHeight - 40 to screenHeight - 14, which leaves 14 pixels beneath
    // it for a calendar 176 high. The high one ends at 10 + 26 = 36 and has the room.
    std::snprintf(xml, sizeof xml, R"(<root><dateTimePicker name="low" pos="100,%d,@220,@26"/><dateTimePicker name="high" pos="100,10,@220,@26"/></root>)",
                  screenHeight - 40);
    Load(tall, xml);
    auto* low = Find<SDateTimePicker>(tall, L"low");
    auto* high = Find<SDateTimePicker>(tall, L"high");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    const RECT above = low->ComputeDropDownRect();
    // Both pickers start at 100 and are 220 wide, so the shared right edge is 320, whichever way
    // the calendar opens.
    EXPECT_EQ(above.right, 320);
    EXPECT_EQ(above.right - above.left, 220);
    // The calendar's bottom touches the picker's top, which puts its own top at screenHeight -
    // 216.
    EXPECT_EQ(above.bottom, screenHeight - 40) << "above the picker";
    EXPECT_EQ(above.bottom - above.top, 176);
    const RECT below = high->ComputeDropDownRect();
    // Below, the calendar starts directly at the picker's bottom edge, without a gap.
    EXPECT_EQ(below.top, 36);
    EXPECT_EQ(below.right, 320);
}

}  // namespace
}  // namespace control_test
