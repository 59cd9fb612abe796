/*
 * Draws a titled frame around child windows and reserves a strip above them for the title. The
 * strip's height enters both the content area and the desired size, so layout and measurement
 * agree. Painting cuts a gap for the title out of the frame, draws two offset outlines, then
 * writes the title into the gap.
 */
#include "control/SGroup.h"

#include <cwchar>

#include "SNamedValueResolve.h"
#include "control/ControlValues.h"

namespace LOOM {

namespace {
constexpr int kTextInset = 20;  // the title's distance from the frame's ends
constexpr int kTextGap = 5;     // the frame stops this far from the title
}  // namespace

SGroup::SGroup() = default;

BOOL SGroup::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"group") == 0) || SWindow::IsClassName(name);
}

HRESULT SGroup::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    bool first = AttributeNameIs(name, L"colorLine1");
    if (first || AttributeNameIs(name, L"colorLine2")) {
        if (value.IsEmpty()) return E_FAIL;
        (first ? colorLine1_ : colorLine2_) = ResolveColorValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"round")) {
        round_ = ResolveDimensionValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"headerHeight")) {
        headerHeight_ = ResolveDimensionValue(value);
        // Unlike the colours and the rounding, which only affect painting, this value changes the
        // layout, and it answers S_OK once loading is over.
        return loading ? S_FALSE : S_OK;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

RECT SGroup::GetContentArea() const {
    RECT rect = SWindow::GetContentArea();
    rect.top += headerHeight_.ToPixels(GetScale());
    // A header taller than the control gives an empty area, not an inverted one: top 0, bottom 10
    // and a header of 20 yield top 10.
    if (rect.top > rect.bottom) rect.top = rect.bottom;
    return rect;
}

SIZE SGroup::MeasureDesiredSize(int width, int height) {
    SIZE size = SWindow::MeasureDesiredSize(width, height);
    // Adds back what GetContentArea takes away: content of 100 with a header of 20 asks for 120.
    size.cy += headerHeight_.ToPixels(GetScale());
    return size;
}

void SGroup::DrawOutline(IRenderTarget* target, const RECT* rect, COLORREF colour, int radius) {
    ScopedPen pen(target, PS_SOLID, colour, 1);
    if (pen.IsValid()) target->DrawRoundRect(rect, POINT{radius, radius});
}

void SGroup::Paint(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    TStringT<wchar_t> title = GetWindowText(FALSE);
    const wchar_t* text = title;
    int length = static_cast<int>(std::wcslen(text));
    SIZE size{0, 0};
    if (length > 0) target->MeasureText(text, length, &size);

    RECT textRect{rect_.left + kTextInset, rect_.top, rect_.right - kTextInset, rect_.top + size.cy + 2};
    // With a frame from 0 to 200 and a title 60 wide, the room is 20 to 180. Centred text gets 70
    // to 130, right-aligned 120 to 180, and left-aligned 20 to 80.
    UINT format = GetTextFormat();
    if (format & DT_CENTER) {
        textRect.left += ((textRect.right - textRect.left) - size.cx) / 2;
        textRect.right = textRect.left + size.cx;
    } else if (format & DT_RIGHT) {
        textRect.left = textRect.right - size.cx;
    } else {
        textRect.right = textRect.left + size.cx;
    }
    if (length > 0) {
        RECT gap = textRect;
        InflateRect(&gap, kTextGap, kTextGap);
        // The outlines are kept out of this area; a title at 20 to 80 leaves a gap from 15 to 85.
        // The push depends on the title having text, and so must the matching PopClip.
        target->PushClipRect(&gap, RGN_DIFF);
    }
    RECT frame = rect_;
    // Lowers the top line to the middle of the title: a text 16 high moves it down by 8.
    if (length > 0) frame.top += size.cy / 2;
    int radius = round_.ToPixels(GetScale());
    // The two outlines lie one pixel apart, which gives the frame its two-tone edge. The outer one
    // is drawn last and wins where they meet.
    RECT inner{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom};
    RECT outer{frame.left, frame.top, frame.right, frame.bottom - 1};
    DrawOutline(target, &inner, colorLine1_, radius);
    DrawOutline(target, &outer, colorLine2_, radius);
    if (length > 0) {
        // The clip must go first, or the title would be cut away by its own gap.
        target->PopClip();
        target->DrawText(text, length, &textRect, DT_SINGLELINE | DT_VCENTER);
    }
    FinishPaint(target, state);
}

BOOL SGroup::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_PAINT) return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    msgHandled_ = TRUE;
    result = 0;
    Paint(reinterpret_cast<IRenderTarget*>(wParam));
    return TRUE;
}

}  // namespace LOOM
