// The drop-down calendar: the 42 cells with the neighbouring months' days, the hit codes of
// its bands, month steps by button and wheel up to the ends of the known years, clicks on
// days of this and the adjacent months, and how it looks.
#include "control/SCalendarEx.h"
#include "control_fixture.h"
#include "reference_image.h"
#include "window_fixture.h"

namespace control_test {
namespace {

using namespace LOOM;
using window_test::TestContainer;

// 210 wide: seven columns of 30; bands 30 + 20 on top, 120 of grid (rows of 20), 20 below.
class CalendarExTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        Load(host_, R"(<root><calendarex name="cal" pos="0,0,@210,@190" colorText="#1e293b"/></root>)");
        cal_ = Find<SCalendarEx>(host_, L"cal");
        ASSERT_NE(cal_, nullptr);
        SYSTEMTIME today{};
        // A fixed day stands in for the clock; the click on the today text later expects exactly
        // 14 March 2024.
        today.wYear = 2024;
        today.wMonth = 3;
        today.wDay = 14;
        cal_->SetToday(today);
        // Returning true ends the handler's work. The records keep the order in which the events
        // fired, so a test can compare the whole sequence at once.
        window_test::Subscribe(cal_, EventCalendarExChanged::EventID, [this](EventArgs* args) {
            auto* e = static_cast<EventCalendarExChanged*>(args);
            changes_.push_back({e->year_, e->month_, e->day_, e->source_});
            return true;
        });
    }
    // Both halves of a click are needed, as selection and command are checked only after the
    // release.
    void ClickAt(int x, int y) {
        cal_->SendSwndMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
        cal_->SendSwndMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // The centre of a cell.
    static POINT Cell(int index) { return POINT{(index % 7) * 30 + 15, 50 + (index / 7) * 20 + 10}; }
    // The source is the index of the clicked cell, 0 to 41, or a hit code such as kHitToday when
    // the change came from a band.
    struct Change {
        int year, month, day, source;
        bool operator==(const Change& o) const {
            return year == o.year && month == o.month && day == o.day && source == o.source;
        }
    };
    TestContainer host_{240, 200};
    SCalendarEx* cal_ = nullptr;
    std::vector<Change> changes_;
};

TEST_F(CalendarExTest, CellsHoldTheNeighbouringMonthsDays) {
    // Cell 0 is a Sunday, so the cell of the 1st equals its weekday. March 2024 begins on a
    // Friday, cell 5: the five cells before it hold 25 to 29 February, and 5 + 31 = 36 cells are
    // used up, leaving six for 1 to 6 April. The first and last known months are included because
    // their neighbours lie outside the known years and still need day numbers.
    struct Case {
        WORD year, month;
        int first;  // cell of the 1st
        WORD firstCellDay, lastCellDay;
    } cases[] = {{2024, 3, 5, 25, 6}, {2024, 1, 1, 31, 10}, {2024, 9, 0, 1, 12}, {1600, 1, 6, 26, 5}, {6999, 12, 0, 1, 11}};
    for (const Case& c : cases) {
        ASSERT_TRUE(cal_->SetDate(c.year, c.month, 1, -1, FALSE)) << c.year << "-" << c.month;
        EXPECT_EQ(cal_->GetSelectedCell(), c.first);
        EXPECT_EQ(cal_->GetCellDay(0), c.firstCellDay) << c.year << "-" << c.month;
        EXPECT_EQ(cal_->GetCellKind(0), c.first > 0 ? SCalendarEx::kPrevMonthCell : SCalendarEx::kThisMonthCell);
        EXPECT_EQ(cal_->GetCellDay(41), c.lastCellDay) << c.year << "-" << c.month;
        EXPECT_EQ(cal_->GetCellKind(41), SCalendarEx::kNextMonthCell);
    }
    EXPECT_FALSE(cal_->SetDate(1599, 12, 1, -1, FALSE)) << "outside the known years";
    EXPECT_FALSE(cal_->SetDate(2024, 13, 1, -1, FALSE));
    // The last accepted case was December 6999, and neither refused date may disturb it.
    EXPECT_EQ(cal_->GetYear(), 6999) << "unchanged";
    // The FALSE passed to each SetDate keeps it silent, so the recorder must have seen nothing.
    EXPECT_TRUE(changes_.empty());
}

TEST_F(CalendarExTest, HitCodesOfTheBands) {
    cal_->SetDate(2024, 3, 14, -1, FALSE);
    host_.PaintAll();  // places the today text
    // Inside the grid the code is the cell index itself, so 0 is a real hit on the first cell and
    // not a miss. For (205, 165) the column is 205 / 30 = 6 and the row (165 - 50) / 20 = 5, which
    // gives 5 * 7 + 6 = 41.
    struct Hit {
        int x, y, code;
        const char* where;
    } hits[] = {{10, 10, SCalendarEx::kHitPrevMonth, "previous-month button"},
                {200, 10, SCalendarEx::kHitNextMonth, "next-month button"},
                {105, 10, SCalendarEx::kHitYearBand, "the year"},
                {105, 40, SCalendarEx::kHitWeek, "weekday captions"},
                {15, 60, 0, "first cell"},
                {205, 165, 41, "last cell"},
                {209, 60, 6, "the strip right of the last column"},
                {105, 180, SCalendarEx::kHitToday, "the today text"},
                {3, 180, SCalendarEx::kHitTodayBand, "the today band beside the text"}};
    for (const Hit& h : hits) EXPECT_EQ(cal_->HitTest(POINT{h.x, h.y}), h.code) << h.where;
}

TEST_F(CalendarExTest, ClicksOnDaysOfThisAndTheAdjacentMonths) {
    cal_->SetDate(2024, 3, 14, -1, FALSE);
    POINT p = Cell(10);  // 6 March
    ClickAt(p.x, p.y);
    p = Cell(0);  // 25 February: the grid turns to February
    ClickAt(p.x, p.y);
    EXPECT_EQ(cal_->GetMonth(), 2);
    EXPECT_EQ(cal_->GetCellDay(cal_->GetSelectedCell()), 25);
    EXPECT_EQ(cal_->GetCellKind(cal_->GetSelectedCell()), SCalendarEx::kThisMonthCell) << "the cells follow the month";
    p = Cell(41);  // February 2024 ends on a Thursday: the last cell is 9 March
    ClickAt(p.x, p.y);
    EXPECT_EQ(cal_->GetMonth(), 3);
    // The grid has turned to March again, where the 9th sits in cell 5 + 8 = 13, so the position
    // must be worked out afresh and not taken from cell 41.
    p = Cell(cal_->GetSelectedCell());
    ClickAt(p.x, p.y);  // the selected day again: nothing
    host_.PaintAll();   // places the today text
    ClickAt(105, 180);  // today
    ClickAt(3, 180);    // beside the today text: nothing
    // The source is the cell as it was when clicked: 9 March reports 41, its place in February's
    // grid, although it is selected in cell 13 afterwards.
    const std::vector<Change> expected{{2024, 3, 6, 10}, {2024, 2, 25, 0}, {2024, 3, 9, 41}, {2024, 3, 14, SCalendarEx::kHitToday}};
    EXPECT_EQ(changes_, expected);
    // The four are cells 10, 0, 41 and the repeated 9 March. A repeated day therefore still sends
    // a command though it records no change, while the today text records a change without a
    // command.
    EXPECT_EQ(Count(host_, EventCmd::EventID), 4) << "a command for each release on a cell only";
}

TEST_F(CalendarExTest, MonthStepsByButtonAndWheelStopAtTheEndsOfTheYears) {
    cal_->SetDate(2024, 1, 20, -1, FALSE);
    ClickAt(10, 10);
    EXPECT_EQ(cal_->GetYear(), 2023);
    EXPECT_EQ(cal_->GetMonth(), 12);
    // The cast keeps the low sixteen bits of -120, which the high word of the WPARAM carries as a
    // signed distance. A negative turn goes forward a month, a positive one back.
    cal_->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(cal_->GetYear(), 2024);
    EXPECT_EQ(cal_->GetMonth(), 1);
    cal_->SendSwndMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(cal_->GetMonth(), 12);
    // Wheel steps report the same source codes as the buttons, and each step selects the 1st,
    // whatever day was selected before (here the 20th).
    const std::vector<Change> expected{{2023, 12, 1, SCalendarEx::kHitPrevMonth}, {2024, 1, 1, SCalendarEx::kHitNextMonth},
                                       {2023, 12, 1, SCalendarEx::kHitPrevMonth}};
    EXPECT_EQ(changes_, expected);
    // At both ends the button towards the unknown years must leave the date alone and fire
    // nothing, so the list stays at three entries.
    cal_->SetDate(1600, 1, 1, -1, FALSE);
    ClickAt(10, 10);
    EXPECT_EQ(cal_->GetYear(), 1600);
    cal_->SetDate(6999, 12, 31, -1, FALSE);
    ClickAt(200, 10);
    EXPECT_EQ(cal_->GetYear(), 6999);
    EXPECT_EQ(cal_->GetMonth(), 12);
    // December 6999 starts on a Sunday, so cell 41 shows 42 - 31 = 11 January 7000: a day that is
    // drawn but cannot be chosen.
    POINT last = Cell(41);
    ClickAt(last.x, last.y);
    EXPECT_EQ(cal_->GetYear(), 6999) << "a day after the last known month is not taken";
    EXPECT_EQ(changes_.size(), 3u);
}

TEST_F(CalendarExTest, LooksLikeAMonthWithItsNeighbours) {
    cal_->SetDate(2024, 3, 6, -1, FALSE);
    // Cell 22 is 22 - 5 + 1 = 18 March, so the picture holds a hovered day apart from the selected
    // 6th.
    POINT hover = Cell(22);
    cal_->SendSwndMessage(WM_MOUSEMOVE, 0, MAKELPARAM(hover.x, hover.y));
    host_.PaintAll();
    // The size must be that of the container, 240 by 200, since the pixels are passed as a bare
    // pointer.
    loom_test::CompareWithReference(host_.Pixels().data(), 240, 200, HARLUNE_CONTROLS18_REFERENCE_DIR "/calendarex.png");
}

}  // namespace
}  // namespace control_test
