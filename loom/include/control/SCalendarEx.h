// A month view with buttons to the previous and next month, the days of the neighbouring
// months around it and a "today" line; the date-time picker drops it down, and it also works
// on its own.
#pragma once

#include "SWindow.h"
#include "control/SCalendarMath.h"
#include "control/SWeekdayCaptions.h"

namespace LOOM {

class EventCalendarExChanged : public EventArgs {
    LOOM_EVENT_CLASS(20002, L"on_calendarex_changed")
    using EventArgs::EventArgs;
    WORD day_ = 0;
    WORD month_ = 0;
    WORD year_ = 0;
    int source_ = -1;  // the cell, a month button, the today text, or -1 for a program's change
};

class SCalendarEx : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"calendarex"; }
    // Hit codes besides the cells 0-41.
    enum : int {
        kHitWeek = -1,
        kHitPrevMonth = -10,
        kHitNextMonth = -11,
        kHitYearBand = -12,
        kHitToday = 42,
        kHitTodayBand = 43,
    };
    enum { kCells = 42 };
    // Which month a cell shows.
    enum : int { kPrevMonthCell = -1, kThisMonthCell = 0, kNextMonthCell = 1 };

    SCalendarEx();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"calendarex"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    int RetranslateTexts() override;

    // Shows the month with the day selected; FALSE for a month outside the known years.
    BOOL SetDate(WORD year, WORD month, WORD day, int source, BOOL notify);
    int HitTest(POINT point) const;
    WORD GetYear() const { return year_; }
    WORD GetMonth() const { return month_; }
    int GetSelectedCell() const { return selected_; }
    WORD GetCellDay(int cell) const { return cell >= 0 && cell < kCells ? cells_[cell].day : 0; }
    int GetCellKind(int cell) const { return cell >= 0 && cell < kCells ? cells_[cell].kind : 0; }
    int GetHover() const { return hover_; }
    // For tests and the picker: the day "today" stands for.
    void SetToday(const SYSTEMTIME& today) { today_ = today; }
    const SYSTEMTIME& GetToday() const { return today_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    struct Cell {
        WORD day = 0;
        int kind = kThisMonthCell;
    };
    struct Bands {
        RECT year, week, grid, today;
    };
    Bands ComputeBands() const;
    void StepMonth(int direction);
    void Paint(IRenderTarget* target);
    void PaintYearBand(IRenderTarget* target, const RECT& band);
    void PaintCells(IRenderTarget* target, const RECT& grid);
    void PaintToday(IRenderTarget* target, const RECT& band);
    void OnLButtonDown(UINT flags, POINT point);
    void OnLButtonUp(UINT flags, POINT point);

    SLayoutSize yearHeight_;
    SLayoutSize weekHeight_;
    SLayoutSize todayHeight_;
    COLORREF colorSelText_ = 0xFFFFFFFF;
    COLORREF colorOtherText_ = 0xFFA0A0A0;
    COLORREF colorSelBg_ = 0xFFCC7A00;
    COLORREF colorHoverText_ = 0xFFCC7A00;
    ISkinObj* prevSkin_;             // owned by the skin pool
    ISkinObj* nextSkin_;             // owned by the skin pool
    ISkinObj* daySkin_ = nullptr;    // owned by the skin pool
    SWeekdayCaptions captions_;
    Cell cells_[kCells];
    RECT todayText_{};
    int selected_ = 0;
    int hover_ = -1;
    WORD year_ = 0;
    WORD month_ = 0;
    SYSTEMTIME today_{};
};

}  // namespace LOOM
