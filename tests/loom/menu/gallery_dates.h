// The galleries' date controls set to one fixed day, so that their pictures do not change with
// the date they are drawn on.
#pragma once

#include "control/SCalendar.h"
#include "control/SCalendarEx.h"
#include "control/SDateTimePicker.h"
#include "host_fixture.h"

namespace menu_test {

inline void PinGalleryDates(host_test::RecordingHost& host) {
    SYSTEMTIME day{};
    day.wYear = 2024;
    day.wMonth = 3;
    day.wDay = 14;
    day.wHour = 9;
    day.wMinute = 30;
    host.FindChildByName2<LOOM::SDateTimePicker>(L"picker")->SetTime(day);
    host.FindChildByName2<LOOM::SCalendar>(L"calendar")->SetDate(2024, 3, 14, FALSE);
    auto* calendarEx = host.FindChildByName2<LOOM::SCalendarEx>(L"calendarex");
    calendarEx->SetToday(day);
    calendarEx->SetDate(2024, 3, 14, -1, FALSE);
}

}  // namespace menu_test
