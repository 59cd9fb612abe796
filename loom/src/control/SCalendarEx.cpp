/*
 * Draws a month calendar of seven columns by six rows and turns mouse input into date changes.
 * SetDate is the centre: it fills cells_, sets the shown year and month and the selection, and can
 * fire the change event. HitTest maps a point to a cell index or a band code, which clicks act on
 * and the painting methods compare with hover_. Hit testing and painting both take their layout
 * from ComputeBands and must divide the grid alike, or clicks would land on other cells than the
 * ones drawn. Painting also feeds hit testing, since PaintToday stores the rectangle that counts
 * as the today text.
 */
#include "control/SCalendarEx.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>

#include "SNamedValueResolve.h"
#include "control/ControlValues.h"

namespace LOOM {

namespace {
// The "no colour" value that leaves the selected cell as it is.
constexpr COLORREF kNoColour = 0xFFFFFF;

// Changes both arguments in place and carries into the year: January 2024 becomes December 2023.
void PreviousMonth(WORD& year, WORD& month) {
    if (month <= 1) {
        month = 12;
        --year;
    } else {
        --month;
    }
}

// The counterpart of PreviousMonth: December 2023 becomes January 2024.
void NextMonth(WORD& year, WORD& month) {
    if (month >= 12) {
        month = 1;
        ++year;
    } else {
        ++month;
    }
}
}  // namespace

SCalendarEx::SCalendarEx()
    : yearHeight_(30.f, SLayoutSize::dp),
      weekHeight_(20.f, SLayoutSize::dp),
      todayHeight_(20.f, SLayoutSize::dp),
      prevSkin_(SystemSkin(L"_skin.sys.btn.prev")),
      nextSkin_(SystemSkin(L"_skin.sys.btn.next")),
      captions_(this) {
    style_.ApplyAttribute(L"colorBkgnd", L"#ffffff", TRUE);
    SetAttrBit(kAttrFocusable, TRUE);
    eventSet_.RegisterEvent(EventCalendarExChanged::EventID, L"on_calendarex_changed");
    ::GetLocalTime(&today_);
    // today_ must be filled before this call. The control starts on the current day, and no event
    // is fired because notify is FALSE.
    SetDate(today_.wYear, today_.wMonth, today_.wDay, -1, FALSE);
}

BOOL SCalendarEx::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"calendarex") == 0) || SWindow::IsClassName(name);
}

HRESULT SCalendarEx::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct SizeAttr {
        const wchar_t* name;
        SLayoutSize* slot;
    } sizes[] = {{L"yearHeight", &yearHeight_}, {L"weekHeight", &weekHeight_}, {L"todayHeight", &todayHeight_}};
    // Each table pairs an attribute name with the member it sets, so a new attribute of the same
    // kind needs only a new row. Names found in none of the tables go to SWindow.
    for (const SizeAttr& attr : sizes) {
        if (AttributeNameIs(name, attr.name)) {
            *attr.slot = ResolveDimensionValue(value);
            return S_FALSE;
        }
    }
    struct ColourAttr {
        const wchar_t* name;
        COLORREF* slot;
    } colours[] = {{L"colorSelText", &colorSelText_},
                   {L"colorOtherText", &colorOtherText_},
                   {L"colorSelBg", &colorSelBg_},
                   {L"colorHoverText", &colorHoverText_}};
    for (const ColourAttr& attr : colours) {
        if (AttributeNameIs(name, attr.name)) return ReadColourAttr(*attr.slot, value, S_OK);
    }
    struct SkinAttr {
        const wchar_t* name;
        ISkinObj** slot;
    } skins[] = {{L"prevSkin", &prevSkin_}, {L"nextSkin", &nextSkin_}, {L"daySkin", &daySkin_}};
    for (const SkinAttr& attr : skins) {
        if (AttributeNameIs(name, attr.name)) {
            ApplySkinAttr(*attr.slot, value);
            return S_FALSE;
        }
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

int SCalendarEx::RetranslateTexts() {
    captions_.Retranslate();
    return SWindow::RetranslateTexts();
}

// Shows the given month and selects the day in it. A year or month that SCalendarMath rejects
// returns FALSE before anything is changed, so the old month stays on show. The source value is
// only passed on in the event.
BOOL SCalendarEx::SetDate(WORD year, WORD month, WORD day, int source, BOOL notify) {
    // The weekday of the 1st, with Sunday as 0, is also the number of leading cells that belong to
    // the previous month.
    const int first = SCalendarMath::GetDayOfWeek(year, month, 1);
    if (first < 0) return FALSE;
    WORD prevYear = year, prevMonth = month;
    PreviousMonth(prevYear, prevMonth);
    const int prevDays = SCalendarMath::GetDaysOfMonth(prevYear, prevMonth);
    const int days = SCalendarMath::GetDaysOfMonth(year, month);
    // March 2024 begins on a Friday, so first is 5 and prevDays is 29: cells 0 to 4 get 25 to 29
    // February, cells 5 to 35 get 1 to 31 March, and from cell 36 on the days of April count up
    // from 1.
    for (int i = 0; i < first; ++i) cells_[i] = Cell{static_cast<WORD>(prevDays - first + 1 + i), kPrevMonthCell};
    for (int d = 1; d <= days; ++d) cells_[first + d - 1] = Cell{static_cast<WORD>(d), kThisMonthCell};
    for (int i = first + days, next = 1; i < kCells; ++i, ++next) cells_[i] = Cell{static_cast<WORD>(next), kNextMonthCell};
    year_ = year;
    month_ = month;
    // The old hover index would point at a different day in the new grid, so it is dropped until
    // the next mouse move.
    hover_ = -1;
    // A day the month lacks selects its nearest day.
    const int shown = std::clamp<int>(day, 1, days);
    // Day 1 sits in cell first, hence the minus one: 10 March 2024 is cell 10 + 5 - 1 = 14.
    selected_ = shown + first - 1;
    Invalidate();
    if (notify) {
        EventCalendarExChanged args(this);
        args.day_ = day;
        args.month_ = month;
        args.year_ = year;
        args.source_ = source;
        FireEvent(&args);
    }
    return TRUE;
}

// Cuts the client area from top to bottom into year, week, grid and today bands. With heights of
// 30, 20 and 20 pixels in a client area from 0 to 200, they are 0-30, 30-50, 50-180 and 180-200.
SCalendarEx::Bands SCalendarEx::ComputeBands() const {
    const RECT client = GetClientArea();
    const int scale = GetScale();
    Bands bands{client, client, client, client};
    bands.year.bottom = std::min<LONG>(client.bottom, client.top + yearHeight_.ToPixels(scale));
    bands.week.top = bands.year.bottom;
    bands.week.bottom = std::min<LONG>(client.bottom, bands.week.top + weekHeight_.ToPixels(scale));
    // In a client area too low for all bands, today starts where the week band ends, so the grid
    // becomes empty and never gets a negative height.
    bands.today.top = std::max<LONG>(bands.week.bottom, client.bottom - todayHeight_.ToPixels(scale));
    bands.grid.top = bands.week.bottom;
    bands.grid.bottom = bands.today.top;
    return bands;
}

// Returns 0 to 41 for a cell, counted row by row, or one of the kHit codes for the other areas.
int SCalendarEx::HitTest(POINT point) const {
    const Bands bands = ComputeBands();
    if (point.y < bands.grid.top) {
        if (point.y >= bands.week.top) return kHitWeek;
        // The month buttons react in a square as wide as the year band is high, which can be
        // larger than the picture drawn in it.
        const int button = yearHeight_.ToPixels(GetScale());
        if (point.x < bands.grid.left + button) return kHitPrevMonth;
        if (point.x >= bands.grid.right - button) return kHitNextMonth;
        return kHitYearBand;
    }
    // todayText_ is the rectangle stored by PaintToday, so only the text itself counts as the
    // today command and the rest of the band does not.
    if (point.y >= bands.grid.bottom) return PtInRect(&todayText_, point) ? kHitToday : kHitTodayBand;
    const int cellWidth = (bands.grid.right - bands.grid.left) / 7;
    const int cellHeight = (bands.grid.bottom - bands.grid.top) / 6;
    // A grid too small for whole cells has none to hit, and the divisions below would divide by
    // zero.
    if (cellWidth <= 0 || cellHeight <= 0) return kHitWeek;
    // Whole-pixel cells can leave a remainder at the right and bottom edges. In a grid 100 wide a
    // cell is 14, so x = 99 gives column 7, which is clamped to 6.
    const int column = std::clamp<int>((point.x - bands.grid.left) / cellWidth, 0, 6);
    const int row = std::clamp<int>((point.y - bands.grid.top) / cellHeight, 0, 5);
    return column + 7 * row;
}

void SCalendarEx::StepMonth(int direction) {
    WORD year = year_, month = month_;
    if (direction < 0) PreviousMonth(year, month);
    else NextMonth(year, month);
    // Stepping selects the 1st of the new month. The wheel comes through here too, so its events
    // carry the same source codes as the buttons.
    SetDate(year, month, 1, direction < 0 ? kHitPrevMonth : kHitNextMonth, TRUE);
}

// Painting.

void SCalendarEx::PaintYearBand(IRenderTarget* target, const RECT& band) {
    const int height = band.bottom - band.top;
    auto drawButton = [&](ISkinObj* skin, bool left, bool hovered) {
        // Without another size from the skin, a button is a square of half the band height.
        const SIZE size = SkinPartSize(skin, SIZE{height / 2, height / 2});
        // The same inset is used above the picture and beside it: a part 16 high in a band of 30
        // sits 7 pixels from the top and from the side edge.
        const int inset = (height - size.cy) / 2;
        RECT rc{0, band.top + inset, 0, band.top + inset + size.cy};
        rc.left = left ? band.left + inset : band.right - inset - size.cx;
        rc.right = rc.left + size.cx;
        if (skin) {
            skin->DrawPart(target, &rc, hovered ? 1 : 0);
        } else {
            // Without the built-in pictures the buttons still read as arrows.
            const COLORREF text = target->GetTextColor();
            if (hovered) target->SetTextColor(colorHoverText_);
            target->DrawText(left ? L"<" : L">", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            target->SetTextColor(text);
        }
    };
    drawButton(prevSkin_, true, hover_ == kHitPrevMonth);
    wchar_t title[32];
    std::swprintf(title, 32, L"%04d年%d月", year_, month_);
    const COLORREF text = target->GetTextColor();
    if (hover_ == kHitYearBand) target->SetTextColor(colorHoverText_);
    RECT rc = band;
    target->DrawText(title, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    target->SetTextColor(text);
    drawButton(nextSkin_, false, hover_ == kHitNextMonth);
}

void SCalendarEx::PaintCells(IRenderTarget* target, const RECT& grid) {
    const int cellWidth = (grid.right - grid.left) / 7;
    const int cellHeight = (grid.bottom - grid.top) / 6;
    // The target's text colour is changed for each number and put back after the loop, so later
    // drawing does not inherit the last cell's colour.
    const COLORREF text = target->GetTextColor();
    for (int i = 0; i < kCells; ++i) {
        RECT cell{grid.left + (i % 7) * cellWidth, grid.top + (i / 7) * cellHeight, 0, 0};
        cell.right = cell.left + cellWidth;
        cell.bottom = cell.top + cellHeight;
        const Cell& c = cells_[i];
        COLORREF colour = c.kind == kThisMonthCell ? text : colorOtherText_;
        // The kind is tested as well as the day, because a neighbouring month's cell can carry the
        // same day number.
        if (c.kind == kThisMonthCell && c.day == today_.wDay && month_ == today_.wMonth && year_ == today_.wYear) {
            target->DrawRoundRect(&cell, POINT{1, 1});
        }
        int part = 0;
        // Selection wins over hover, so moving the mouse over the selected cell does not change
        // its look. The skin parts are 0 for plain, 1 for hovered and 2 for selected.
        if (i == selected_) {
            if (colorSelBg_ != kNoColour) target->FillSolidRoundRect(&cell, POINT{1, 1}, colorSelBg_);
            if (colorSelText_ != kNoColour) colour = colorSelText_;
            part = 2;
        } else if (i == hover_) {
            colour = colorHoverText_;
            part = 1;
        }
        // The skin goes over the background and under the number, which must be drawn last to stay
        // readable.
        if (daySkin_) daySkin_->DrawPart(target, &cell, part);
        wchar_t number[8];
        std::swprintf(number, 8, L"%d", c.day);
        target->SetTextColor(colour);
        target->DrawText(number, -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    target->SetTextColor(text);
}

void SCalendarEx::PaintToday(IRenderTarget* target, const RECT& band) {
    wchar_t line[40];
    std::swprintf(line, 40, L"今天:%04d/%d/%d", today_.wYear, today_.wMonth, today_.wDay);
    SIZE size{0, 0};
    target->MeasureText(line, -1, &size);
    RECT rc{band.left + (band.right - band.left - size.cx) / 2, band.top, 0, band.bottom};
    rc.right = rc.left + size.cx;
    const COLORREF text = target->GetTextColor();
    if (hover_ == kHitToday) target->SetTextColor(colorHoverText_);
    // HitTest reads this rectangle, so it has to be renewed whenever the text is laid out.
    todayText_ = rc;
    target->DrawText(line, -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    target->SetTextColor(text);
}

void SCalendarEx::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    const Bands bands = ComputeBands();
    PaintYearBand(target, bands.year);
    // The same division by seven as in PaintCells keeps each caption above its column.
    const int width = (bands.week.right - bands.week.left) / 7;
    for (int i = 0; i < 7; ++i) {
        RECT column{bands.week.left + i * width, bands.week.top, bands.week.left + (i + 1) * width, bands.week.bottom};
        TStringT<wchar_t> caption = captions_.Get(i);
        target->DrawText(caption, -1, &column, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    PaintCells(target, bands.grid);
    PaintToday(target, bands.today);
    FinishPaint(target, state);
}

// Mouse.

void SCalendarEx::OnLButtonDown(UINT flags, POINT point) {
    HandleLButtonDown(flags, point);
    const int hit = HitTest(point);
    if (hit == kHitPrevMonth || hit == kHitNextMonth) {
        StepMonth(hit == kHitPrevMonth ? -1 : 1);
        return;
    }
    if (hit == kHitToday) {
        SetDate(today_.wYear, today_.wMonth, today_.wDay, kHitToday, TRUE);
        return;
    }
    // What is left after the commands above is either a cell or an area without an action. A click
    // on the selected cell changes nothing and fires nothing.
    if (hit < 0 || hit >= kCells || hit == selected_) return;
    const Cell cell = cells_[hit];
    if (cell.kind != kThisMonthCell) {
        // The grid shows the month the chosen day belongs to.
        WORD year = year_, month = month_;
        if (cell.kind == kPrevMonthCell) PreviousMonth(year, month);
        else NextMonth(year, month);
        SetDate(year, month, cell.day, hit, TRUE);
        return;
    }
    // Within the shown month the cells stay valid, so only the selection moves and SetDate is not
    // needed.
    selected_ = hit;
    Invalidate();
    EventCalendarExChanged args(this);
    args.day_ = cell.day;
    args.month_ = month_;
    args.year_ = year_;
    args.source_ = hit;
    FireEvent(&args);
}

void SCalendarEx::OnLButtonUp(UINT flags, POINT point) {
    const int hit = HitTest(point);
    if (hit >= 0 && hit < kCells) {
        HandleLButtonUp(flags, point);
        return;
    }
    // Releases off the cells are no command.
    const bool muted = eventSet_.IsMuted();
    eventSet_.SetMuted(true);
    HandleLButtonUp(flags, point);
    eventSet_.SetMuted(muted);
}

BOOL SCalendarEx::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The coordinates are read for every message but mean something only in the button and move
    // cases.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE:
        result = HandleCreate();
        captions_.Retranslate();
        return TRUE;
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    // Quick clicks on the month buttons step a month each.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnLButtonDown(static_cast<UINT>(wParam), point); return TRUE;
    case WM_LBUTTONUP: OnLButtonUp(static_cast<UINT>(wParam), point); return TRUE;
    case WM_MOUSEMOVE:
        hover_ = HitTest(point);
        Invalidate();
        return TRUE;
    case WM_MOUSELEAVE:
        HandleMouseLeave();
        hover_ = -1;
        Invalidate();
        return TRUE;
    case WM_MOUSEWHEEL:
        // The wheel distance is signed, so it is cast to short before the test: turning up goes to
        // the previous month, turning down to the next.
        StepMonth(static_cast<short>(HIWORD(wParam)) > 0 ? -1 : 1);
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
