// The month calendar: its captions, the cells of a month, the day under a point (the title,
// the footer, the blank cells and the strip right of the grid belong to none), clicks and
// their events, and how it looks.
#include "control/SCalendar.h"
#include "control_fixture.h"
#include "reference_image.h"
#include "window_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// 7 columns of 30 and 6 rows of 20 between a 20-pixel title and a 20-pixel footer.
const char kCalendar[] = R"(<root><calendar name="cal" pos="0,0,@214,@160" title-2="Mo" colorBkgnd="#ffffff" colorText="#1e293b"/></root>)";

// Packs x into the low word and y into the high word, as mouse messages carry them.
LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

class CalendarTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        Load(host_, kCalendar);
        cal_ = Find<SCalendar>(host_, L"cal");
        ASSERT_NE(cal_, nullptr);
    }
    TestContainer host_{240, 170};
    SCalendar* cal_ = nullptr;
};

// The attribute title-2 counts from 1 while GetCaption counts from 0, so it sets caption 1. The
// captions the layout does not name, checked here at both ends of the week, keep their defaults.
TEST_F(CalendarTest, CaptionsFromTheLayoutOutliveCreation) {
    EXPECT_EQ(cal_->GetCaption(0), L"日");
    EXPECT_EQ(cal_->GetCaption(1), L"Mo");
    EXPECT_EQ(cal_->GetCaption(6), L"六");
}

TEST_F(CalendarTest, CellsAndTheDayUnderAPoint) {
    // March 2025 starts on a Saturday and has 31 days: all six rows.
    cal_->SetDate(2025, 3, 15, FALSE);
    // The 1st falls in column 6, so day d has index 6 + d - 1. The 31st has index 36, which is row
    // 5, column 1: left 1 * 30 = 30 and top 20 + 5 * 20 = 120.
    struct Cell {
        WORD day;
        RECT rect;
    } cells[] = {{1, {180, 20, 210, 40}}, {2, {0, 40, 30, 60}}, {31, {30, 120, 60, 140}}};
    for (const Cell& c : cells) {
        RECT rc = cal_->GetDayRect(c.day);
        EXPECT_TRUE(EqualRect(&rc, &c.rect)) << c.day << ": " << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
    // Right and bottom edges are exclusive: (59, 139) is the last pixel of the 31st, whose
    // rectangle ends at 60 and 140. The point at x = -3 matters because integer division turns -3
    // / 30 into 0, which would pass for the first column. The answer 0 means no day.
    struct Hit {
        int x, y;
        WORD day;
        const char* where;
    } hits[] = {{195, 30, 1, "the 1st"},         {5, 45, 2, "the 2nd"},          {59, 139, 31, "the 31st"},
                {5, 30, 0, "blank before the 1st"}, {65, 125, 0, "blank after the 31st"}, {100, 10, 0, "the title"},
                {100, 145, 0, "the footer"},     {212, 45, 0, "right of the grid"}, {-3, 45, 0, "left of the window"},
                {100, 400, 0, "far below"}};
    for (const Hit& h : hits) EXPECT_EQ(cal_->HitTest(POINT{h.x, h.y}), h.day) << h.where;
}

TEST_F(CalendarTest, DatesItCannotShowSelectNothingAndNeverFail) {
    // The selected day and the visible grid are separate results. 31 April shows April with
    // nothing selected, while 31 December 1599 is kept as day 31 although no days are shown for
    // that year.
    struct Case {
        WORD year, month, day, selected;
        bool shown;
    } cases[] = {{2024, 4, 31, 0, true},  {2024, 4, 30, 30, true},  {2024, 2, 29, 29, true},
                 {2023, 2, 29, 0, true},  {2024, 13, 1, 0, false},  {2024, 0, 1, 0, false},
                 {1599, 12, 31, 31, false}, {1599, 1, 1, 0, false}, {65535, 65535, 65535, 0, false}};
    for (const Case& c : cases) {
        EXPECT_TRUE(cal_->SetDate(c.year, c.month, c.day, FALSE));
        EXPECT_EQ(cal_->GetDay(), c.selected) << c.year << "-" << c.month << "-" << c.day;
        // The point lies in row 3, column 3, index 24. Whatever weekday the month starts on, that
        // is a day from 19 to 25, which every month has, so a 0 can only mean an empty grid.
        EXPECT_EQ(cal_->HitTest(POINT{100, 80}) != 0, c.shown) << "days only inside the known calendar";
        // Painting follows each date, so that the months without a grid pass through the drawing
        // code too.
        host_.PaintAll();
    }
    // The earlier calls all passed FALSE, so the single event must come from this one.
    cal_->SetDate(2024, 4, 30, TRUE);
    EXPECT_EQ(Count(host_, EventCalendarSetDate::EventID), 1);
}

TEST_F(CalendarTest, ClicksSelectDaysAndOnlyANewDayIsReported) {
    cal_->SetDate(2025, 3, 15, FALSE);
    WORD oldDay = 0, newDay = 0;
    // The handler writes to locals of this test by reference, so clicks may be sent only while the
    // test body runs.
    window_test::Subscribe(cal_, EventCalendarSelDay::EventID, [&](EventArgs* args) {
        auto* sel = static_cast<EventCalendarSelDay*>(args);
        oldDay = sel->oldDay_;
        newDay = sel->newDay_;
        return true;
    });
    cal_->SendSwndMessage(WM_LBUTTONDOWN, 0, At(5, 45));
    cal_->SendSwndMessage(WM_LBUTTONUP, 0, At(5, 45));
    EXPECT_EQ(cal_->GetDay(), 2);
    EXPECT_EQ(oldDay, 15);
    EXPECT_EQ(newDay, 2);
    // A different pixel of the same cell: the comparison is by day, not by point.
    cal_->SendSwndMessage(WM_LBUTTONDOWN, 0, At(6, 46));
    cal_->SendSwndMessage(WM_LBUTTONUP, 0, At(6, 46));
    EXPECT_EQ(Count(host_, EventCalendarSelDay::EventID), 1) << "the selected day again fires nothing";
    cal_->SendSwndMessage(WM_LBUTTONDOWN, 0, At(100, 150));
    cal_->SendSwndMessage(WM_LBUTTONUP, 0, At(100, 150));
    EXPECT_EQ(cal_->GetDay(), 0) << "a click in the footer clears the selection";
    // Clearing the selection changes the day from 2 to 0 but is not reported as a chosen day.
    EXPECT_EQ(Count(host_, EventCalendarSelDay::EventID), 1);
}

TEST_F(CalendarTest, LooksLikeAMonth) {
    cal_->SetDate(2025, 3, 15, FALSE);
    // The hover is set before painting so that the picture holds both the hovered 2nd and the
    // selected 15th.
    cal_->SendSwndMessage(WM_MOUSEMOVE, 0, At(5, 45));
    EXPECT_EQ(cal_->GetHoverDay(), 2);
    // The calendar covers 214 by 160 of the 240 by 170 pixels; filling first gives the uncovered
    // rest a known colour for the comparison.
    host_.FillPixels(0xFFFFFFFF);
    host_.PaintAll();
    loom_test::CompareWithReference(host_.Pixels().data(), 240, 170,
                                    HARLUNE_CONTROLS18_REFERENCE_DIR "/calendar.png");
    // Without this reset the last day under the mouse would stay highlighted after the mouse has
    // gone.
    cal_->SendSwndMessage(WM_MOUSELEAVE);
    EXPECT_EQ(cal_->GetHoverDay(), 0);
}

}  // namespace
}  // namespace control_test
