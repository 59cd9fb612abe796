// Date arithmetic of the calendars over the Gregorian years 1600 to 6999: leap years, valid
// dates, the day of the year, the length of a month and the day of the week.
#pragma once

#include <windows.h>

namespace LOOM {

class SCalendarMath {
public:
    enum : WORD { kFirstYear = 1600, kLastYear = 6999 };

    // FALSE for a year outside the range; otherwise TRUE with leap set.
    static BOOL IsLeapYear(WORD year, BOOL& leap);
    // Month 1-12 and a day that fits it (February of a year outside the range allows 28).
    static BOOL CheckDate(WORD year, WORD month, WORD day);
    // Days since 1 January (0 for that day); FALSE for an invalid date or year.
    static BOOL GetDayOfYear(WORD year, WORD month, WORD day, WORD& dayOfYear);
    // 31 for December of any year; 0 when the month or year is not valid.
    static WORD GetDaysOfMonth(WORD year, WORD month);
    // 0 Sunday to 6 Saturday; -1 for an invalid date.
    static int GetDayOfWeek(WORD year, WORD month, WORD day);
};

}  // namespace LOOM
