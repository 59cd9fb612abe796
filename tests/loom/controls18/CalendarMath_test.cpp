// The calendars' date arithmetic: the Part's fixed answers, the ends of the year range, and
// every month and day of 1600-6999 against the calendar of an independent program (Python).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "control/SCalendarMath.h"

using LOOM::SCalendarMath;

namespace {

TEST(CalendarMath, ValidityLengthsAndWeekdaysAtTheEdges) {
    // CheckDate judges only whether the month has such a day and does not refuse years outside
    // 1600-6999: 28 February 1599 and 31 December 7000 pass. 1900 is no leap year because it
    // divides by 100 but not by 400, whereas 2000 is one.
    struct Date {
        int year, month, day;
        BOOL valid;
    } dates[] = {{2000, 2, 29, TRUE}, {2024, 2, 29, TRUE},  {1900, 2, 29, FALSE}, {2023, 2, 29, FALSE},
                 {2023, 4, 31, FALSE}, {2023, 4, 30, TRUE}, {2023, 0, 1, FALSE},  {2023, 13, 1, FALSE},
                 {2023, 1, 0, FALSE},  {2023, 1, 32, FALSE}, {1599, 2, 29, FALSE}, {1599, 2, 28, TRUE},
                 {7000, 12, 31, TRUE}, {65535, 65535, 65535, FALSE}};
    for (const Date& d : dates) {
        EXPECT_EQ(SCalendarMath::CheckDate(d.year, d.month, d.day), d.valid) << d.year << "-" << d.month << "-" << d.day;
    }
    // Outside the known years January yields 0 but December still yields 31, even for 65535. The
    // calendar grid relies on this for December 1599, the month shown before January 1600.
    struct Length {
        int year, month, days;
    } lengths[] = {{2024, 2, 29}, {2023, 2, 28}, {1599, 12, 31}, {7000, 12, 31}, {2023, 12, 31}, {1599, 1, 0},
                   {7000, 1, 0},  {2023, 0, 0},  {2023, 13, 0},  {1600, 1, 31},  {6999, 11, 30}, {65535, 12, 31}};
    for (const Length& l : lengths) {
        EXPECT_EQ(SCalendarMath::GetDaysOfMonth(l.year, l.month), l.days) << l.year << "-" << l.month;
    }
    // Weekdays count from 0 for Sunday. -1 answers both a year outside the range and a day that
    // does not exist, such as 30 February.
    struct Weekday {
        int year, month, day, weekday;
    } weekdays[] = {{2024, 1, 1, 1},    {2000, 1, 1, 6},   {1599, 1, 1, -1}, {1600, 1, 1, 6},
                    {6999, 12, 31, 2},  {7000, 1, 1, -1},  {2024, 2, 30, -1}, {2024, 12, 31, 2}};
    for (const Weekday& w : weekdays) {
        EXPECT_EQ(SCalendarMath::GetDayOfWeek(w.year, w.month, w.day), w.weekday) << w.year << "-" << w.month << "-" << w.day;
    }
    // 7 is neither TRUE nor FALSE, so any write to the output would show.
    BOOL leap = 7;
    EXPECT_FALSE(SCalendarMath::IsLeapYear(1599, leap));
    EXPECT_EQ(leap, 7) << "left alone for a year outside the range";
    // The day of the year counts from 0: 31 December of a leap year is 365, and 1 March 2023 is 31
    // + 28 = 59.
    WORD dayOfYear = 0;
    ASSERT_TRUE(SCalendarMath::GetDayOfYear(2024, 12, 31, dayOfYear));
    EXPECT_EQ(dayOfYear, 365);
    ASSERT_TRUE(SCalendarMath::GetDayOfYear(2023, 3, 1, dayOfYear));
    EXPECT_EQ(dayOfYear, 59);
    EXPECT_FALSE(SCalendarMath::GetDayOfYear(7000, 1, 1, dayOfYear));
}

// year, month -> (days in the month, weekday of the 1st with 0 = Sunday), from Python.
std::map<std::pair<int, int>, std::pair<int, int>> ReferenceMonths() {
    // Python's monthrange gives the weekday first, with Monday as 0, so the script swaps the pair
    // and shifts the weekday by one: Sunday, 6, becomes (6 + 1) % 7 = 0.
    std::map<std::pair<int, int>, std::pair<int, int>> months;
    FILE* pipe = popen(
        "python3 -c \"import calendar\n"
        "for y in range(1600, 7000):\n"
        "  for m in range(1, 13):\n"
        "    w, n = calendar.monthrange(y, m)\n"
        "    print(y, m, n, (w + 1) % 7)\"",
        "r");
    if (!pipe) return months;
    int y, m, n, w;
    while (std::fscanf(pipe, "%d %d %d %d", &y, &m, &n, &w) == 4) months[{y, m}] = {n, w};
    pclose(pipe);
    return months;
}

TEST(CalendarMath, EveryDayOfTheRangeMatchesAnIndependentCalendar) {
    auto reference = ReferenceMonths();
    // The map is also empty when the shell starts but finds no python3, since nothing is then read
    // from the pipe.
    if (reference.empty()) GTEST_SKIP() << "python3 is not available";
    // Output that breaks off early must fail here and not pass as a smaller range.
    ASSERT_EQ(reference.size(), 5400u * 12u);
    int mismatches = 0;
    std::string first;
    for (const auto& [key, expected] : reference) {
        const auto [year, month] = key;
        const auto [days, firstWeekday] = expected;
        if (SCalendarMath::GetDaysOfMonth(year, month) != days) ++mismatches;
        BOOL leap = FALSE;
        ASSERT_TRUE(SCalendarMath::IsLeapYear(year, leap));
        if (month == 2 && leap != (days == 29)) ++mismatches;
        const int before = mismatches;
        // Going to 32 takes each month past its end, so the refusal of days that do not exist is
        // checked as well.
        for (int day = 1; day <= 32; ++day) {
            const BOOL valid = day <= days;
            if (SCalendarMath::CheckDate(year, month, day) != valid) ++mismatches;
            const int weekday = SCalendarMath::GetDayOfWeek(year, month, day);
            // With the 1st on a Friday, 5, the 14th gives (5 + 13) % 7 = 4, a Thursday.
            if (weekday != (valid ? (firstWeekday + day - 1) % 7 : -1)) ++mismatches;
        }
        if (mismatches != before && first.empty()) first = std::to_string(year) + "-" + std::to_string(month);
    }
    EXPECT_EQ(mismatches, 0) << "first wrong month " << first;
}

}  // namespace
