// Static text that scrolls sideways like a marquee when it is wider than the window: rolltype
// 0 repeats it seamlessly, 1 lets it leave on the left and come back from the right edge.
// The width is measured when the window is sized.
#pragma once

#include "control/SStatic.h"

namespace LOOM {

class SScrollText : public SStatic, public ITimelineHandler {
public:
    static const wchar_t* StaticClassTag() { return L"scrolltext"; }

    SScrollText() = default;

    BOOL IsClassName(const wchar_t* name) const override;
    const wchar_t* GetClassTag() const override { return L"scrolltext"; }
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;
    void OnTimelineTick() override;

    int GetOffset() const { return offset_; }
    int GetTextWidth() const { return textWidth_; }

protected:
    BOOL HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void UpdateScrollRange(int width);
    void Paint(IRenderTarget* target);
    void UpdateTimeline();

    int speed_ = 20;  // milliseconds between one-pixel steps
    int offset_ = 0;
    int textWidth_ = 0;  // 0: the text fits, no scrolling
    int countdown_ = 0;
    int rollType_ = 0;
};

}  // namespace LOOM
