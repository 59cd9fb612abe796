// A spin button: up and down arrows stacked in one window that step an integer between limits,
// repeating while held, and write it as text into a sibling window, its buddy.
#pragma once

#include "SWindow.h"

namespace LOOM {

// Asks for the buddy's text of a value; a subscriber may replace text_.
class EventSpinValue2String : public EventArgs {
    LOOM_EVENT_CLASS(21000, L"on_spin_value2string")
    using EventArgs::EventArgs;
    BYTE initial_ = 0;  // set for the update at creation
    int value_ = 0;
    TStringT<wchar_t> text_;
};

class SSpinButtonCtrl : public SWindow {
public:
    static const wchar_t* StaticClassTag() { return L"spinButton"; }
    enum : char { kTimerRepeat = 1 };
    enum { kRepeatMs = 200 };
    // The half the mouse is over.
    enum Half { kNone = -1, kUp = 0, kDown = 1 };

    SSpinButtonCtrl();

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"spinButton"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void ApplyColorize(COLORREF colour) override;
    using SWindow::MeasureDesiredSize;
    SIZE MeasureDesiredSize(const RECT* container) override;
    BOOL RedrawsOnStateChange() override { return TRUE; }

    SWindow* GetBuddy() const;
    void UpdateBuddy(BOOL initial);
    // One step in the active half's direction (up when no half is known), then the buddy.
    void Step();
    int GetValue() const { return value_; }
    int GetActiveHalf() const { return activeHalf_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void Paint(IRenderTarget* target);
    void OnPress(UINT flags, POINT point);

    int max_ = 100;
    int min_ = 0;
    int value_ = 0;
    int step_ = 1;
    int circle_ = 1;
    TStringT<wchar_t> buddyName_;
    ISkinObj* upSkin_;    // owned by the skin pool
    ISkinObj* downSkin_;  // owned by the skin pool
    int activeHalf_ = kNone;
};

}  // namespace LOOM
