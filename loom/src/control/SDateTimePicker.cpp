/*
 * Shows a date, with an optional time, as fields edited one at a time by keys, typed digits or the
 * wheel, and lends a calendar to a drop-down window. time_ is the value behind painting, text and
 * calendar. field_ is the selected field and typed_ the number being entered in it, so moving the
 * selection or stepping a value sets typed_ back to 0. DropDown opens the window, OnCreateDropDown
 * puts the calendar in and OnDestroyDropDown takes it out. A choice in the calendar fires
 * EventDateTimeChanged, while SetTime, stepping and typing just repaint.
 */
#include "control/SDateTimePicker.h"

#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "ISlotFunctor.h"
#include "SApplication.h"
#include "SLog.h"
#include "control/ControlValues.h"
#include "control/SCalendarEx.h"
#include "control/SCalendarMath.h"
#include "control/SDropDownWnd.h"

namespace LOOM {

namespace {
// The last valid day of a month, in whatever year (the date arithmetic's own validity test,
// so that years outside its range still have months).
WORD MonthLength(WORD year, WORD month) {
    // Counts down to the first day that passes: April fails at 31 and gives 30. If no day passes,
    // the answer is 28.
    for (WORD day = 31; day >= 28; --day) {
        if (SCalendarMath::CheckDate(year, month, day)) return day;
    }
    return 28;
}

// Takes an int so that a step below zero is still seen as negative before the cast to WORD.
// Wrap(13, 1, 12) gives 1 and Wrap(-1, 0, 23) gives 23.
WORD Wrap(int value, int low, int high) {
    if (value > high) return static_cast<WORD>(low);
    if (value < low) return static_cast<WORD>(high);
    return static_cast<WORD>(value);
}
}  // namespace

SDateTimePicker::SDateTimePicker() : btnSkin_(SystemSkin(L"_skin.sys.dropbtn")) {
    style_.ApplyAttribute(L"margin", L"1", TRUE);
    style_.ApplyAttribute(L"align", L"left", TRUE);
    style_.ApplyAttribute(L"valign", L"middle", TRUE);
    ncSkin_ = SystemSkin(L"_skin.sys.border");
    SetAttrBit(kAttrFocusable, TRUE);
    eventSet_.RegisterEvent(EventDateTimeChanged::EventID, L"on_datetime_changed");
    ::GetLocalTime(&time_);
}

SDateTimePicker::~SDateTimePicker() {
    // calendar_ keeps the reference obtained in CreateChildrenFromXml, and it is given up here.
    if (calendar_) calendar_->Release();
}

BOOL SDateTimePicker::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"dateTimePicker") == 0) || SWindow::IsClassName(name);
}

HRESULT SDateTimePicker::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"btnSkin")) {
        ApplySkinAttr(btnSkin_, value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"timeEnable")) {
        // Any value other than "0" and "false" turns the time on.
        timeEnabled_ = !(value == L"0" || value == L"false");
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"dropWidth")) {
        dropWidth_ = ReadControlInt(value);
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

TStringT<wchar_t> SDateTimePicker::GetWindowText(BOOL) const {
    wchar_t text[40];
    if (timeEnabled_) {
        std::swprintf(text, 40, L"%04d-%02d-%02d %02d:%02d:%02d", time_.wYear, time_.wMonth, time_.wDay, time_.wHour,
                      time_.wMinute, time_.wSecond);
    } else {
        std::swprintf(text, 40, L"%04d-%02d-%02d", time_.wYear, time_.wMonth, time_.wDay);
    }
    return text;
}

void SDateTimePicker::SetTime(const SYSTEMTIME& time) {
    time_ = time;
    // A half-typed number belonged to the old value, so the next digit starts afresh.
    typed_ = 0;
    Invalidate();
}

BOOL SDateTimePicker::CreateChildrenFromXml(pugi::xml_node element) {
    SApplication* app = SApplication::GetSingletonPtr();
    SWindow* made = app ? app->CreateWindowByTag(L"calendarex") : nullptr;
    // The class is checked before the static_cast below. A window of another class is released and
    // creation fails.
    if (!made || !made->IsClassName(SCalendarEx::StaticClassTag())) {
        if (made) made->Release();
        LOOM_LOG(kLogError, "LOOM::SDateTimePicker::CreateChildrenFromXml", "no calendar class for the picker");
        return FALSE;
    }
    calendar_ = static_cast<SCalendarEx*>(made);
    calendar_->SetContainer(container_);
    calendar_->LoadXml(XmlChild(element, L"calstyle"));
    // Applied after LoadXml, so that this position has the last word over one given in calstyle.
    calendar_->ApplyAttribute(L"pos", L"0,0,-0,-0", TRUE);
    calendar_->SetOwner(this);
    // The calendar is not inserted as a child here. It joins a window in OnCreateDropDown, and
    // these two subscriptions are how its choices reach the picker.
    calendar_->GetEventSet()->SubscribeEvent(
        EventCalendarExChanged::EventID,
        MemberFunctionSlot<SDateTimePicker, EventCalendarExChanged>(&SDateTimePicker::OnCalendarChanged, this));
    calendar_->GetEventSet()->SubscribeEvent(
        EventCmd::EventID, MemberFunctionSlot<SDateTimePicker, EventCmd>(&SDateTimePicker::OnCalendarCommand, this));
    return TRUE;
}

// The drop-down.

RECT SDateTimePicker::ButtonRect() const {
    RECT client = GetClientArea();
    // The button is a square as high as the client area: one 100 wide and 24 high puts its left
    // edge at 76. The max keeps it inside a client that is narrower than it is high.
    client.left = std::max(client.left, client.right - (client.bottom - client.top));
    return client;
}

// Gives the drop-down's place in screen coordinates, with its right edge under the picker's. A
// width of 250 makes a height of 200; below a picker ending at 1000 on a screen 1080 high that
// would reach 1200, so it goes above the picker instead.
RECT SDateTimePicker::ComputeDropDownRect() const {
    RECT rc = GetWindowRect();
    HWND host = nullptr;
    if (container_) {
        container_->ToHostCoordinates(&rc);
        host = container_->GetHostWindow();
    }
    if (host) ::MapWindowPoints(host, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    const int width = SLayoutSize(static_cast<float>(dropWidth_), SLayoutSize::dp).ToPixels(GetScale());
    const int height = width * 4 / 5;
    // The primary screen's size is the fallback when there is no host window or its monitor cannot
    // be queried.
    RECT limit{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (HMONITOR monitor = host ? ::MonitorFromWindow(host, MONITOR_DEFAULTTONEAREST) : nullptr) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (::GetMonitorInfoW(monitor, &info)) limit = info.rcMonitor;
    }
    RECT drop{rc.right - width, rc.bottom, rc.right, rc.bottom + height};
    if (drop.bottom > limit.bottom) drop = RECT{rc.right - width, rc.top - height, rc.right, rc.top};
    return drop;
}

void SDateTimePicker::DropDown() {
    if (dropDown_ || !calendar_) return;
    // Creating and showing a window sends messages that can run other code, so the picker holds a
    // reference to itself until the method ends.
    SRefPtr<SWindow> hold(this);
    auto made = std::make_unique<SDropDownWnd_ComboBox>(this);
    SDropDownWnd* dropDown = made.get();
    dropDown->SendSwndMessage(UM_SETSCALE, GetScale());
    // Set before Create, so that a nested DropDown call returns early and OnDestroyDropDown can
    // recognise this window.
    dropDown_ = dropDown;
    if (!dropDown->Create(ComputeDropDownRect(), nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
        // After a failure the unique_ptr still owns the object and frees it on return, so
        // dropDown_ must not go on pointing to it.
        if (dropDown_ == dropDown) dropDown_ = nullptr;
        SetButtonState(kBtnNormal);
        return;
    }
    made.release();  // a live drop-down frees itself after its last message
    HWND hwnd = dropDown->GetHwnd();
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Showing the window may already have led to its closing, so both the member and the handle
    // are checked before it takes the mouse.
    if (dropDown_ == dropDown && ::IsWindow(hwnd)) ::SetCapture(hwnd);
}

void SDateTimePicker::CloseUp() {
    // dropDown_ is not cleared here; OnDestroyDropDown does that for the window it is told about.
    if (dropDown_) dropDown_->EndDropDown(SDropDownWnd::kExitCancelled);
}

void SDateTimePicker::OnCreateDropDown(SDropDownWnd* dropDown) {
    if (!calendar_) return;
    // Set at each opening, because keys and typed digits change time_ without telling the
    // calendar.
    calendar_->SetDate(time_.wYear, time_.wMonth, time_.wDay, -1, FALSE);
    dropDown->InsertChild(calendar_);
    dropDown->UpdateLayout();
    calendar_->SetVisible(TRUE, TRUE);
    calendar_->SetFocus();
    // While the state is pushed, mouse moves do not change it and a click does not open a second
    // window. OnDestroyDropDown ends it.
    SetButtonState(kBtnPushed);
}

void SDateTimePicker::OnDestroyDropDown(SDropDownWnd* dropDown) {
    // Only a calendar that is still in this window is taken out. It then gets the picker's
    // container back, as it had before the opening.
    if (calendar_ && calendar_->GetParent() == dropDown) {
        dropDown->RemoveChild(calendar_);
        calendar_->SetVisible(FALSE, FALSE);
        calendar_->SetContainer(container_);
    }
    // A window that closes late must not clear the pointer to a newer one.
    if (dropDown_ == dropDown) dropDown_ = nullptr;
    SetButtonState(kBtnNormal);
}

// Takes over the date and keeps the clock part: choosing the 5th with 14:30 set leaves 14:30. The
// weekday is worked out anew, and a negative answer leaves the old one in place.
bool SDateTimePicker::OnCalendarChanged(EventCalendarExChanged* args) {
    time_.wYear = args->year_;
    time_.wMonth = args->month_;
    time_.wDay = args->day_;
    const int weekday = SCalendarMath::GetDayOfWeek(time_.wYear, time_.wMonth, time_.wDay);
    if (weekday >= 0) time_.wDayOfWeek = static_cast<WORD>(weekday);
    Invalidate();
    EventDateTimeChanged changed(this);
    changed.time_ = time_;
    FireEvent(&changed);
    // The picker answers for its calendar: its own event is what the page hears.
    args->bubbleUp_ = FALSE;
    return true;
}

bool SDateTimePicker::OnCalendarCommand(EventCmd* args) {
    args->bubbleUp_ = FALSE;
    // The date was already taken over in OnCalendarChanged, so the cancelled exit code does not
    // undo it here.
    if (dropDown_) dropDown_->EndDropDown(SDropDownWnd::kExitCancelled);
    return true;
}

// Painting.

void SDateTimePicker::MeasureDigits(IRenderTarget* target) {
    SIZE digit{0, 0}, dash{0, 0};
    // One digit stands for all ten, which relies on digits of equal width. The dash's width serves
    // for the colons too.
    target->MeasureText(L"5", 1, &digit);
    target->MeasureText(L"-", 1, &dash);
    digitWidth_ = digit.cx;
    digitHeight_ = digit.cy;
    sepWidth_ = dash.cx;
}

void SDateTimePicker::MeasureDigitsIfNeeded() {
    // A click can come before the first paint, when no widths are known. A target of 1 by 1 is
    // enough for measuring text.
    if (digitWidth_ > 0) return;
    IRenderTarget* target = nullptr;
    IRenderFactory* factory = RenderFactory();
    if (!factory || !factory->CreateRenderTarget(&target, 1, 1) || !target) return;
    PreparePaintChain(target);
    MeasureDigits(target);
    target->Release();
}

// Finds the field under x, counted from the left of the text area. With digits 8 wide and
// separators 5, the year ends at 37 and the month at 58, so 40 is the month. A separator belongs
// to the field before it. The sums mirror the layout in PaintFields, and the two must change
// together.
int SDateTimePicker::FieldAt(int x) const {
    const int d = digitWidth_, s = sepWidth_;
    if (x < 4 * d + s) return kYear;
    if (x < 6 * d + 2 * s) return kMonth;
    if (!timeEnabled_ || x < 8 * d + 3 * s) return kDay;
    if (x < 10 * d + 4 * s) return kHour;
    if (x < 12 * d + 5 * s) return kMinute;
    return kSecond;
}

void SDateTimePicker::PaintFields(IRenderTarget* target) {
    const RECT area = GetTextArea();
    const int top = area.top + (area.bottom - area.top - digitHeight_) / 2 + 1;
    int x = area.left;
    const COLORREF text = target->GetTextColor();
    // Draws one field at x and moves x past it, so the order of the calls below is the order on
    // screen. The text colour is put back after each field because the selected one changes it.
    auto field = [&](int which, int value, int digits) {
        wchar_t shown[16];
        if (which == field_) {
            if (which == kYear) {
                const wchar_t* format = typed_ <= 9 ? L"%d" : typed_ < 100 ? L"%02d" : typed_ < 1000 ? L"%03d" : L"%04d";
                std::swprintf(shown, 16, format, value);
            } else {
                // typed_ is above zero while a number is being entered, so month 1 shows as "1"
                // then and as "01" otherwise.
                std::swprintf(shown, 16, typed_ ? L"%d" : L"%02d", value);
            }
        } else {
            std::swprintf(shown, 16, which == kYear ? L"%04d" : L"%02d", value);
        }
        RECT box{x, top, x + digits * digitWidth_, top + digitHeight_};
        if (which == field_) {
            target->FillSolidRect(&box, colorSelBg_);
            target->SetTextColor(colorSelText_);
        }
        target->DrawText(shown, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        target->SetTextColor(text);
        x = box.right;
    };
    auto separator = [&](const wchar_t* mark) {
        RECT box{x, top, x + sepWidth_, top + digitHeight_};
        target->DrawText(mark, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        x = box.right;
    };
    field(kYear, time_.wYear, 4);
    separator(L"-");
    field(kMonth, time_.wMonth, 2);
    separator(L"-");
    field(kDay, time_.wDay, 2);
    if (!timeEnabled_) return;
    // A blank as wide as a separator parts the date from the time; FieldAt counts it with the day.
    x += sepWidth_;
    field(kHour, time_.wHour, 2);
    separator(L":");
    field(kMinute, time_.wMinute, 2);
    separator(L":");
    field(kSecond, time_.wSecond, 2);
}

void SDateTimePicker::PaintButton(IRenderTarget* target) {
    RECT button = ButtonRect();
    const int height = button.bottom - button.top;
    if (btnSkin_) {
        const SIZE size = btnSkin_->GetPartSize();
        // The space above the picture is also used at its right: a button 24 high with a picture
        // of 16 by 16 leaves 4 on both sides.
        const int inset = (height - size.cy) / 2;
        RECT rc{button.right - inset - size.cx, button.top + inset, button.right - inset, button.top + inset + size.cy};
        btnSkin_->DrawPart(target, &rc, btnState_);
    } else {
        // Without the built-in picture the button still reads as one.
        target->DrawText(L"\u25BE", -1, &button, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (btnState_ == kBtnHover && ncSkin_) {
        RECT around = button;
        InflateRect(&around, 1, 1);
        ncSkin_->DrawPart(target, &around, 1);
    }
}

void SDateTimePicker::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    if (digitWidth_ == 0) MeasureDigits(target);
    PaintFields(target);
    PaintButton(target);
    FinishPaint(target, state);
}

void SDateTimePicker::SetButtonState(int state) {
    if (state == btnState_) return;
    btnState_ = state;
    RECT button = ButtonRect();
    // The hover frame in PaintButton reaches one pixel beyond the button, so the repainted area
    // must as well.
    InflateRect(&button, 1, 1);
    InvalidateArea(&button);
}

// Mouse and keys.

void SDateTimePicker::OnLButtonDown(UINT flags, POINT point) {
    SetFocus();
    if (btnState_ == kBtnPushed) return;
    typed_ = 0;
    const RECT button = ButtonRect();
    if (!PtInRect(&button, point)) {
        HandleLButtonDown(flags, point);
        MeasureDigitsIfNeeded();
        const int field = FieldAt(point.x - GetTextArea().left);
        if (field != field_) {
            field_ = field;
            Invalidate();
        }
        return;
    }
    // Pressing the button deselects the field, which leaves the wheel and the up and down keys
    // nothing to step.
    field_ = kNone;
    Invalidate();
    DropDown();
}

void SDateTimePicker::OnMouseMove(POINT point) {
    if (btnState_ == kBtnPushed) return;
    const RECT button = ButtonRect();
    SetButtonState(PtInRect(&button, point) ? kBtnHover : kBtnNormal);
}

// Brings the day back into its month after another field has changed: 31 March stepped to April
// becomes the 30th, and 29 February 2024 stepped to 2025 becomes the 28th. The weekday follows the
// new date.
void SDateTimePicker::FitDay() {
    if (!SCalendarMath::CheckDate(time_.wYear, time_.wMonth, time_.wDay)) {
        time_.wDay = MonthLength(time_.wYear, time_.wMonth);
    }
    const int weekday = SCalendarMath::GetDayOfWeek(time_.wYear, time_.wMonth, time_.wDay);
    if (weekday >= 0) time_.wDayOfWeek = static_cast<WORD>(weekday);
}

// Fields other than the year wrap without carrying: December stepped up is January of the same
// year, and minute 59 becomes 0 with the hour unchanged. With no field selected nothing happens.
void SDateTimePicker::StepField(BOOL up) {
    const int step = up ? 1 : -1;
    switch (field_) {
    case kYear:
        // The year has no range of its own, but it must not wrap round.
        if (!(up && time_.wYear == 0xFFFF) && !(!up && time_.wYear == 0)) time_.wYear = static_cast<WORD>(time_.wYear + step);
        break;
    case kMonth: time_.wMonth = Wrap(time_.wMonth + step, 1, 12); break;
    case kDay: time_.wDay = Wrap(time_.wDay + step, 1, MonthLength(time_.wYear, time_.wMonth)); break;
    case kHour: time_.wHour = Wrap(time_.wHour + step, 0, 23); break;
    case kMinute: time_.wMinute = Wrap(time_.wMinute + step, 0, 59); break;
    case kSecond: time_.wSecond = Wrap(time_.wSecond + step, 0, 59); break;
    default: return;
    }
    FitDay();
    typed_ = 0;
    Invalidate();
}

// The left and right keys move field_ by one, so its values must run in the order shown on screen,
// from year to second.
void SDateTimePicker::OnKeyDown(UINT vk) {
    switch (vk) {
    case VK_LEFT:
        // Nothing is left of the year, and nothing selected stays so.
        if (field_ <= kYear) return;
        --field_;
        break;
    case VK_RIGHT: {
        // The time fields are not shown without the time, so the selection stops at the day.
        const int last = timeEnabled_ ? kSecond : kDay;
        if (field_ >= last) return;
        ++field_;
        break;
    }
    case VK_UP:
    case VK_DOWN: StepField(vk == VK_UP); return;
    default: return;
    }
    typed_ = 0;
    Invalidate();
}

void SDateTimePicker::OnChar(wchar_t ch) {
    if (ch < L'0' || ch > L'9' || field_ < kYear || field_ > kSecond) return;
    const int digit = ch - L'0';
    // Digits add up in typed_: in the month, 1 then 2 makes 12, while 1 then 3 makes 13, which is
    // too large, so 3 starts a new number.
    int typed = typed_ * 10 + digit;
    switch (field_) {
    case kYear:
        // Past four digits a new number begins.
        if (typed > 9999) typed = digit;
        // The first digit replaces the year's last one and a second replaces the last two: from
        // 2024, typing 1 gives 2021 and then 9 gives 2019.
        if (typed <= 9) time_.wYear = static_cast<WORD>(time_.wYear / 10 * 10 + typed);
        else if (typed <= 999) time_.wYear = static_cast<WORD>(time_.wYear / 100 * 100 + typed);
        else if (typed >= 1601) time_.wYear = static_cast<WORD>(typed);
        break;
    case kMonth:
        if (typed >= 13) typed = digit;
        // Zero is no month, so the value stays and typed_ ends up 0; 0 followed by 5 gives May.
        if (typed == 0) break;
        time_.wMonth = static_cast<WORD>(typed);
        break;
    case kDay:
        if (typed == 0) break;
        // What is valid depends on the month and year: in April, 3 then 1 makes 31, which fails,
        // so the day becomes 1. In February, 3 then 0 falls back to the digit 0, and the second
        // zero test keeps the day at 3.
        if (!SCalendarMath::CheckDate(time_.wYear, time_.wMonth, static_cast<WORD>(typed))) typed = digit;
        if (typed == 0) break;
        time_.wDay = static_cast<WORD>(typed);
        break;
    case kHour:
        if (typed > 23) typed = digit;
        time_.wHour = static_cast<WORD>(typed);
        break;
    default:
        // Minute and second share this branch because both end at 59: 6 then 5 makes 65, which
        // becomes 5.
        if (typed >= 60) typed = digit;
        (field_ == kMinute ? time_.wMinute : time_.wSecond) = static_cast<WORD>(typed);
        break;
    }
    typed_ = static_cast<WORD>(typed);
    // A new month or year can leave the day too high, so the date is fitted after every accepted
    // digit.
    FitDay();
    Invalidate();
}

BOOL SDateTimePicker::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // These macros keep the sign, so a point left of or above the origin stays negative. The point
    // has meaning only for the mouse messages that use it.
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_PAINT: Paint(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    // A quick second click on the button opens the calendar again.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnLButtonDown(static_cast<UINT>(wParam), point); return TRUE;
    case WM_MOUSEMOVE: OnMouseMove(point); return TRUE;
    case WM_MOUSELEAVE:
        HandleMouseLeave();
        if (btnState_ != kBtnPushed) SetButtonState(kBtnNormal);
        return TRUE;
    // The high word is the signed wheel distance: positive when turned away from the user, which
    // steps the field up.
    case WM_MOUSEWHEEL: StepField(static_cast<short>(HIWORD(wParam)) > 0); return TRUE;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam)); return TRUE;
    case WM_CHAR: OnChar(static_cast<wchar_t>(wParam)); return TRUE;
    case WM_KILLFOCUS:
            HandleKillFocus();
        CloseUp();
        return TRUE;
    case WM_DESTROY:
        // The drop-down is told to end while the picker is still intact, before the base handler
        // runs.
        CloseUp();
        HandleDestroy();
        return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
