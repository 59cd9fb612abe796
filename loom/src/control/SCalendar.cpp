/*
 * Shows one month as a title row of weekday captions above a grid of seven columns and six rows,
 * and lets the user pick a day. The state is year, month, selected day and hovered day, where day
 * 0 means none. GetDayRect maps a day to its cell and HitTest maps a point back to a day;
 * painting, hovering and clicking all go through these two, so their arithmetic must stay in step.
 * SetDate changes the month and may notify, while a click fires its own selection event.
 */
#include "control/SCalendar.h"

#include <windowsx.h>

#include <cwchar>

#include "SNamedValueResolve.h"
#include "control/ControlValues.h"

namespace LOOM {

namespace {
// Weekday numbers double as column numbers, so the weekend is the first and the last column.
bool IsWeekend(int weekday) { return weekday == 0 || weekday == 6; }

}  // namespace

// The captions are set before the XML's attributes, so that captions a layout gives are kept.
SCalendar::SCalendar()
    : titleHeight_(20.f, SLayoutSize::dp), footerHeight_(20.f, SLayoutSize::dp), captions_(this) {
    eventSet_.RegisterEvent(EventCalendarSelDay::EventID, L"on_calendar_sel_day");
    eventSet_.RegisterEvent(EventCalendarSetDate::EventID, L"on_calendar_set_date");
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Starts on today's date, without an event since construction is no change of date.
    SetDate(now.wYear, now.wMonth, now.wDay, FALSE);
}

BOOL SCalendar::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"calendar") == 0) || SWindow::IsClassName(name);
}

HRESULT SCalendar::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"titleHeight")) {
        titleHeight_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"footerHeight")) {
        footerHeight_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"colorWeekend")) return ReadColourAttr(colorWeekend_, value, S_FALSE);
    if (AttributeNameIs(name, L"colorTitleBack")) return ReadColourAttr(colorTitleBack_, value, S_FALSE);
    if (AttributeNameIs(name, L"colorDay")) return ReadColourAttr(colorDay_, value, S_FALSE);
    if (AttributeNameIs(name, L"daySkin")) {
        ApplySkinAttr(daySkin_, value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"titleSkin")) {
        ApplySkinAttr(titleSkin_, value);
        return S_FALSE;
    }
    // The captions get their turn before the base, which sees only attributes nobody here has
    // taken.
    if (captions_.ApplyAttribute(name, value)) return S_FALSE;
    return SWindow::ApplyAttribute(name, value, loading);
}

int SCalendar::RetranslateTexts() {
    captions_.Retranslate();
    return SWindow::RetranslateTexts();
}

BOOL SCalendar::SetDate(WORD year, WORD month, WORD day, BOOL notify) {
    // A day past the end of the month becomes no selection rather than the last day: 30 February
    // gives 0.
    if (day > SCalendarMath::GetDaysOfMonth(year, month)) day = 0;
    // The hovered number belonged to the old month's cells, so it is dropped until the mouse moves
    // again.
    hoverDay_ = 0;
    year_ = year;
    month_ = month;
    day_ = day;
    Invalidate();
    if (notify) {
        EventCalendarSetDate args(this);
        FireEvent(&args);
    }
    return TRUE;
}

// Geometry.

RECT SCalendar::DayArea() const {
    RECT area = GetClientArea();
    const int scale = GetScale();
    area.top += titleHeight_.ToPixels(scale);
    area.bottom -= footerHeight_.ToPixels(scale);
    // When title and footer together are taller than the window, the area shrinks to zero height
    // instead of a negative one.
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

SIZE SCalendar::CellSize() const {
    RECT area = DayArea();
    // Six rows hold the longest case, a 31-day month that starts in the last column. The division
    // drops the remainder: a width of 200 gives cells of 28 and leaves 4 pixels on the right.
    return SIZE{(area.right - area.left) / 7, (area.bottom - area.top) / 6};
}

RECT SCalendar::GetDayRect(WORD day) const {
    const int first = SCalendarMath::GetDayOfWeek(year_, month_, 1);
    const int weekday = SCalendarMath::GetDayOfWeek(year_, month_, day);
    // A negative weekday means the date can't be placed, and the result is an empty rectangle.
    if (first < 0 || weekday < 0) return RECT{};
    const RECT area = DayArea();
    const SIZE cell = CellSize();
    // Counts the blank cells before day 1. If the month starts in column 3, day 5 has (5 + 3 - 1)
    // / 7 = row 1, and its weekday puts it in column 0.
    const int row = (day + first - 1) / 7;
    RECT rc{area.left + weekday * cell.cx, area.top + row * cell.cy, 0, 0};
    rc.right = rc.left + cell.cx;
    rc.bottom = rc.top + cell.cy;
    return rc;
}

WORD SCalendar::HitTest(POINT point) const {
    const RECT area = DayArea();
    const RECT client = GetClientArea();
    const SIZE cell = CellSize();
    // Points left of or above the grid are turned away before dividing, because a small negative
    // offset would round to cell 0. The size test also prevents a division by zero in a tiny
    // window.
    if (point.x < client.left || point.y < area.top || cell.cx <= 0 || cell.cy <= 0) return 0;
    const int column = (point.x - client.left) / cell.cx;
    const int row = (point.y - area.top) / cell.cy;
    // The strip right of the seventh column belongs to no day.
    if (column > 6) return 0;
    const int days = SCalendarMath::GetDaysOfMonth(year_, month_);
    const int first = SCalendarMath::GetDayOfWeek(year_, month_, 1);
    const int last = SCalendarMath::GetDayOfWeek(year_, month_, static_cast<WORD>(days));
    if (first < 0 || last < 0) return 0;
    const int lastRow = (days + first - 1) / 7;
    // Rejects the blank cells before the first day and after the last, and any row below,
    // including points in the footer.
    if ((row == 0 && column < first) || row > lastRow || (row == lastRow && column > last)) return 0;
    // The inverse of GetDayRect: with the month starting in column 3, row 1 and column 0 give 7 +
    // 0 - 3 + 1 = day 5.
    return static_cast<WORD>(row * 7 + column - first + 1);
}

// Painting.

void SCalendar::DrawTitle(IRenderTarget* target) {
    const RECT client = GetClientArea();
    RECT title = client;
    title.bottom = title.top + titleHeight_.ToPixels(GetScale());
    if (titleSkin_) titleSkin_->DrawPart(target, &title, 0);
    else target->FillSolidRect(&title, colorTitleBack_);
    const COLORREF text = target->GetTextColor();
    // The same division as in CellSize, so that each caption stands exactly over its column of
    // days.
    const int width = (client.right - client.left) / 7;
    for (int i = 0; i < 7; ++i) {
        RECT column{client.left + i * width, title.top, client.left + (i + 1) * width, title.bottom};
        target->SetTextColor(IsWeekend(i) ? colorWeekend_ : text);
        TStringT<wchar_t> caption = captions_.Get(i);
        target->DrawText(caption, -1, &column, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    target->SetTextColor(text);
}

void SCalendar::DrawDay(IRenderTarget* target, const RECT& cell, WORD day) {
    RECT rc = cell;
    const COLORREF text = target->GetTextColor();
    // Skin part 2 is the selected day, 1 the hovered and 0 any other. Selection comes first, so a
    // selected day shows neither the hover picture nor the weekend colour.
    if (day == day_) {
        if (daySkin_) daySkin_->DrawPart(target, &rc, 2);
        else target->FillSolidRect(&rc, colorDayBack_);
        target->SetTextColor(colorDay_);
    } else {
        if (daySkin_) daySkin_->DrawPart(target, &rc, day == hoverDay_ ? 1 : 0);
        if (IsWeekend(SCalendarMath::GetDayOfWeek(year_, month_, day))) target->SetTextColor(colorWeekend_);
    }
    wchar_t number[8];
    std::swprintf(number, 8, L"%2d", day);
    target->DrawText(number, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Puts back the colour read at the start, as the next day takes its normal text colour from
    // the target.
    target->SetTextColor(text);
}

void SCalendar::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    DrawTitle(target);
    const WORD days = SCalendarMath::GetDaysOfMonth(year_, month_);
    // A month outside the known years has no weekdays, so it shows no days.
    if (SCalendarMath::GetDayOfWeek(year_, month_, 1) >= 0) {
        for (WORD day = 1; day <= days; ++day) DrawDay(target, GetDayRect(day), day);
    }
    FinishPaint(target, state);
}

// Mouse.

void SCalendar::OnLButtonDown(WPARAM flags, POINT point) {
    HandleLButtonDown(static_cast<UINT>(flags), point);
    const WORD hit = HitTest(point);
    // The event is fired before day_ changes, so a handler that asks the control still finds the
    // old day. A click on a blank cell clears the selection without an event.
    if (hit != 0 && hit != day_) {
        EventCalendarSelDay args(this);
        args.oldDay_ = day_;
        args.newDay_ = hit;
        FireEvent(&args);
    }
    day_ = hit;
    Invalidate();
}

void SCalendar::SetHoverDay(WORD day) {
    if (day == hoverDay_) return;
    const WORD old = hoverDay_;
    hoverDay_ = day;
    // Without a day skin a hovered day looks like any other, so nothing needs repainting. With
    // one, only the cell left and the cell entered are invalidated.
    if (!daySkin_) return;
    for (WORD changed : {old, day}) {
        if (changed == 0) continue;
        RECT cell = GetDayRect(changed);
        InvalidateArea(&cell);
    }
}

BOOL SCalendar::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE:
        result = HandleCreate();
        // The context is known only now.
        captions_.Retranslate();
        return TRUE;
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, point); return TRUE;
    case WM_MOUSEMOVE: SetHoverDay(HitTest(point)); return TRUE;
    case WM_MOUSELEAVE:
        HandleMouseLeave();
        // Clears the hover picture, since no further mouse move arrives to do it once the pointer
        // is outside.
        SetHoverDay(0);
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
