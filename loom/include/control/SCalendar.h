// A month calendar: a title band with the weekday captions over a grid of day numbers; a
// click picks a day.
#pragma once

#include "SWindow.h"
#include "control/SCalendarMath.h"
#include "control/SWeekdayCaptions.h"

namespace LOOM {

class EventCalendarSelDay : public EventArgs {
    LOOM_EVENT_CLASS(20000, L"on_calendar_sel_day")
    using EventArgs::EventArgs;
    WORD oldDay_ = 0;
    WORD newDay_ = 0;
};

class EventCalendarSetDate : public EventArgs {
    LOOM_EVENT_CLASS(20001, L"on_calendar_set_date")
    using EventArgs::EventArgs;
};

class SCalendar : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"calendar"; }

    SCalendar();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"calendar"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    int RetranslateTexts() override;

    // Shows the month and selects the day (0, or a day the month lacks: none). Year and month
    // are kept as given; a month the date arithmetic does not know shows no days.
    BOOL SetDate(WORD year, WORD month, WORD day, BOOL notify);
    WORD GetYear() const { return year_; }
    WORD GetMonth() const { return month_; }
    WORD GetDay() const { return day_; }
    WORD GetHoverDay() const { return hoverDay_; }
    RECT GetDayRect(WORD day) const;
    // The day under a point; 0 for none.
    WORD HitTest(POINT point) const;
    TStringT<wchar_t> GetCaption(int weekday) const { return captions_.Get(weekday); }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    virtual void DrawTitle(IRenderTarget* target);
    virtual void DrawDay(IRenderTarget* target, const RECT& cell, WORD day);

private:
    // The band under the title and above the footer, and the size of one cell.
    RECT DayArea() const;
    SIZE CellSize() const;
    void Paint(IRenderTarget* target);
    void OnLButtonDown(WPARAM flags, POINT point);
    void SetHoverDay(WORD day);

    SLayoutSize titleHeight_;
    SLayoutSize footerHeight_;
    ISkinObj* daySkin_ = nullptr;    // owned by the skin pool
    ISkinObj* titleSkin_ = nullptr;  // owned by the skin pool
    COLORREF colorWeekend_ = 0xFF0000FF;
    COLORREF colorTitleBack_ = 0xFF00FF00;
    COLORREF colorDay_ = 0xFF0000FF;
    COLORREF colorDayBack_ = 0xFFFF0000;
    SWeekdayCaptions captions_;
    WORD year_ = 0;
    WORD month_ = 0;
    WORD day_ = 0;
    WORD hoverDay_ = 0;
};

}  // namespace LOOM
