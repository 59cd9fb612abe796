/*
 * Does date arithmetic for years from kFirstYear to kLastYear. The day of the year is the base
 * value, from which month lengths and weekdays follow.
 */
#include "control/SCalendarMath.h"

namespace LOOM {

namespace {
// Days before each month (index 1-12) and the year's length (index 13).
const WORD kDaysBefore[2][14] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
}  // namespace

BOOL SCalendarMath::IsLeapYear(WORD year, BOOL& leap) {
    // On failure leap is left untouched, so callers set it to FALSE beforehand.
    if (year < kFirstYear || year > kLastYear) return FALSE;
    leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return TRUE;
}

BOOL SCalendarMath::CheckDate(WORD year, WORD month, WORD day) {
    if (month < 1 || month > 12 || day < 1 || day > 31) return FALSE;
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11: return day <= 30;
    case 2: {
        BOOL leap = FALSE;
        // The result is ignored here: for a year out of range February counts 28 days, and
        // GetDayOfYear does the rejecting.
        IsLeapYear(year, leap);
        return day <= (leap ? 29 : 28);
    }
    default: return TRUE;
    }
}

BOOL SCalendarMath::GetDayOfYear(WORD year, WORD month, WORD day, WORD& dayOfYear) {
    BOOL leap = FALSE;
    if (!CheckDate(year, month, day) || !IsLeapYear(year, leap)) return FALSE;
    // Counted from 0: 1 January gives 0, and 1 March 2024 gives 60.
    dayOfYear = static_cast<WORD>(kDaysBefore[leap ? 1 : 0][month] + day - 1);
    return TRUE;
}

WORD SCalendarMath::GetDaysOfMonth(WORD year, WORD month) {
    // December has no following month to subtract from within the year.
    if (month == 12) return 31;
    WORD first = 0;
    WORD next = 0;
    // The length is the distance between two firsts: February 2024 is 60 - 31 = 29. Invalid input
    // gives 0.
    if (!GetDayOfYear(year, month, 1, first) || !GetDayOfYear(year, static_cast<WORD>(month + 1), 1, next)) return 0;
    return static_cast<WORD>(next - first);
}

int SCalendarMath::GetDayOfWeek(WORD year, WORD month, WORD day) {
    WORD dayOfYear = 0;
    if (!GetDayOfYear(year, month, day, dayOfYear)) return -1;
    const int y = year - 1;
    // Sunday is 0. For 1 January 2024, y is 2023 and the sum is 5 - 20 + 505 + 2023 + 0 + 1 =
    // 2514, which leaves 1, a Monday.
    return (y / 400 - y / 100 + y / 4 + y + dayOfYear + 1) % 7;
}

}  // namespace LOOM
