// The date-time picker's drop-down calendar in a host: the button opens it right-aligned
// under the picker, a day closes it with the date, the month buttons keep it open, and Escape
// or a click elsewhere closes it without a change.
#include <platform/user_hooks.h>

#include <vector>

#include "control/SCalendarEx.h"
#include "control/SDateTimePicker.h"
#include "control/SDropDownWnd.h"
#include "menu_fixture.h"

using namespace LOOM;

namespace menu_test {
namespace {

// Drives the picker with real clicks and keys in a host window and reads back its text, its button
// state and the events that reach the host. SetUp gives it a known date and time, and OpenCalendar
// fixes today and clicks the button, so each test starts from the same open calendar. The host's
// handler counts the picker's own changes apart from calendar events, which should not arrive
// there.
class SDateTimePickerTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        hwnd_ = host_.Create(nullptr, 200, 100, 320, 80);
        ASSERT_NE(hwnd_, nullptr);
        ShowWindow(hwnd_, SW_SHOW);
        SetForegroundWindow(hwnd_);
        Pump();
        picker_ = host_.FindChildByName2<SDateTimePicker>(L"picker");
        ASSERT_NE(picker_, nullptr);
        SYSTEMTIME t{};
        t.wYear = 2024;
        t.wMonth = 3;
        t.wDay = 5;
        t.wHour = 7;
        picker_->SetTime(t);
        host_.onEvent = [this](EventArgs* args) {
            if (args->GetID() == EventDateTimeChanged::EventID) ++changes_;
            if (args->GetID() == EventCalendarExChanged::EventID) ++leaked_;
            return FALSE;
        };
    }
    void TearDown() override {
        host_.DestroyWindow();
        MenuTest::TearDown();
    }
    void OpenCalendar() {
        SYSTEMTIME today{};
        today.wYear = 2024;
        today.wMonth = 3;
        today.wDay = 14;
        // Today is fixed before the calendar opens, so the picture taken of it does not depend on
        // the day of the run.
        picker_->GetCalendar()->SetToday(today);
        RECT rc = picker_->GetWindowRect();
        // Eight pixels in from the right edge and halfway down lies on the drop-down button.
        Click(hwnd_, rc.right - 8, (rc.top + rc.bottom) / 2);
        ASSERT_NE(picker_->GetDropDown(), nullptr) << "the button opens the calendar";
    }
    // A click at a point of the calendar, in its window's coordinates.
    void ClickCalendar(POINT at) {
        HWND popup = picker_->GetDropDown()->GetHwnd();
        Click(popup, at.x, at.y);
    }
    std::wstring Text() const { return std::wstring(static_cast<const wchar_t*>(picker_->GetWindowText())); }

    host_test::RecordingHost host_{L"LAYOUT:picker"};
    HWND hwnd_ = nullptr;
    SDateTimePicker* picker_ = nullptr;
    int changes_ = 0;
    int leaked_ = 0;
};

TEST_F(SDateTimePickerTest, ADayClosesTheCalendarWithTheDate) {
    OpenCalendar();
    SDropDownWnd* dropDown = picker_->GetDropDown();
    RECT popup{};
    GetWindowRect(dropDown->GetHwnd(), &popup);
    // Host position plus the picker's offset and width: the right edge is at 460, and with a width
    // of 220 the popup starts at 240, not at the picker's left edge of 220.
    EXPECT_EQ(popup.right, 200 + 20 + 240) << "right-aligned with the picker";
    EXPECT_EQ(popup.top, 100 + 20 + 28) << "below it";
    EXPECT_EQ(popup.right - popup.left, 220);
    EXPECT_EQ(popup.bottom - popup.top, 176);
    EXPECT_EQ(picker_->GetButtonState(), SDateTimePicker::kBtnPushed);
    SCalendarEx* calendar = picker_->GetCalendar();
    EXPECT_EQ(calendar->GetMonth(), 3);
    dropDown->UpdateWindow();
    ExpectCacheLooksLike(*dropDown, "picker_calendar.png");

    RECT cal = calendar->GetWindowRect();
    ClickCalendar(POINT{cal.right - 10, cal.top + 10});  // the next month: stays open
    ASSERT_NE(picker_->GetDropDown(), nullptr);
    // Changing the month selects its first day and already counts as a change; the hour set in
    // SetUp is kept.
    EXPECT_EQ(Text(), L"2024-04-01 07:00:00");
    // The second row, Wednesday: 10 April 2024.
    const int width = (cal.right - cal.left) / 7;
    // Column 3 is Wednesday when weeks start on Sunday. 1 April 2024 is a Monday, so the second
    // row runs from the 7th to the 13th and its Wednesday is the 10th. The offset skips 30 + 20
    // pixels of headings and one of six day rows.
    ClickCalendar(POINT{cal.left + 3 * width + width / 2, cal.top + 30 + 20 + (cal.bottom - cal.top - 70) / 6 + 5});
    Pump();
    EXPECT_EQ(picker_->GetDropDown(), nullptr) << "a day closes it";
    EXPECT_EQ(Text(), L"2024-04-10 07:00:00");
    // One change for the month button and one for the day.
    EXPECT_EQ(changes_, 2);
    EXPECT_EQ(leaked_, 0) << "the calendar's own events stay with the picker";
    EXPECT_EQ(picker_->GetButtonState(), SDateTimePicker::kBtnNormal);
    EXPECT_EQ(calendar->GetParent(), nullptr) << "the calendar came back";
}

TEST_F(SDateTimePickerTest, EscapeOrAClickElsewhereClosesWithoutAChange) {
    OpenCalendar();
    Key(VK_ESCAPE);
    EXPECT_EQ(picker_->GetDropDown(), nullptr);
    OpenCalendar();
    // The picker ends at x = 20 + 240 = 260, so 280 is inside the host but beside the picker.
    Click(hwnd_, 280, 30);
    Pump();
    EXPECT_EQ(picker_->GetDropDown(), nullptr);
    EXPECT_EQ(Text(), L"2024-03-05 07:00:00");
    EXPECT_EQ(changes_, 0);
    OpenCalendar();
    // TearDown calls DestroyWindow again afterwards, so a second call has to be harmless.
    host_.DestroyWindow();  // the owner going away ends it too
    Pump();
}

}  // namespace
}  // namespace menu_test
