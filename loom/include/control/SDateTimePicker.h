// A date, and optionally a time, shown as fields that the keyboard, the wheel or typed digits
// change, with a button that drops a month calendar down to pick the date with the mouse.
#pragma once

#include "SWindow.h"
#include "control/ISDropDownOwner.h"

namespace LOOM {

class SCalendarEx;
class SDropDownWnd;
class EventCalendarExChanged;

class EventDateTimeChanged : public EventArgs {
    LOOM_EVENT_CLASS(20003, L"on_datetime_changed")
    using EventArgs::EventArgs;
    SYSTEMTIME time_{};
};

class SDateTimePicker : public SWindow, public ISDropDownOwner {
public:
    static const wchar_t* StaticClassTag() { return L"dateTimePicker"; }
    enum Field { kNone = 0, kYear, kMonth, kDay, kHour, kMinute, kSecond };
    enum ButtonState { kBtnNormal = 0, kBtnHover = 1, kBtnPushed = 2 };

    SDateTimePicker();
    ~SDateTimePicker() override;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"dateTimePicker"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    TStringT<wchar_t> GetWindowText(BOOL raw = FALSE) const override;
    BOOL CreateChildrenFromXml(pugi::xml_node element) override;
    BOOL IsFocusable() const override { return TRUE; }
    UINT GetWantedKeys() override { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
    void PaintFocus(IRenderTarget*) override {}

    // ISDropDownOwner.
    SWindow* GetDropDownOwner() override { return this; }
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

    const SYSTEMTIME& GetTime() const { return time_; }
    void SetTime(const SYSTEMTIME& time);
    int GetSelectedField() const { return field_; }
    SCalendarEx* GetCalendar() const { return calendar_; }
    SDropDownWnd* GetDropDown() const { return dropDown_; }
    int GetButtonState() const { return btnState_; }
    // The screen rectangle the calendar drops into.
    RECT ComputeDropDownRect() const;
    void CloseUp();

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    RECT ButtonRect() const;
    void MeasureDigits(IRenderTarget* target);
    void MeasureDigitsIfNeeded();
    int FieldAt(int x) const;
    void Paint(IRenderTarget* target);
    void PaintFields(IRenderTarget* target);
    void PaintButton(IRenderTarget* target);
    void SetButtonState(int state);
    void OnLButtonDown(UINT flags, POINT point);
    void OnMouseMove(POINT point);
    void DropDown();
    void OnKeyDown(UINT vk);
    void OnChar(wchar_t ch);
    void StepField(BOOL up);
    void FitDay();
    bool OnCalendarChanged(EventCalendarExChanged* args);
    bool OnCalendarCommand(EventCmd* args);

    int btnState_ = kBtnNormal;
    ISkinObj* btnSkin_;  // owned by the skin pool
    SDropDownWnd* dropDown_ = nullptr;
    int field_ = kNone;
    int digitWidth_ = 0;
    int digitHeight_ = 0;
    int sepWidth_ = 0;
    COLORREF colorSelBg_ = 0xFFD77800;
    COLORREF colorSelText_ = 0xFFFFFFFF;
    SYSTEMTIME time_{};
    int dropWidth_ = 220;
    BOOL timeEnabled_ = TRUE;
    SCalendarEx* calendar_ = nullptr;  // one reference; lent to the drop-down while it is open
    WORD typed_ = 0;
};

}  // namespace LOOM
