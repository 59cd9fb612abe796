/*
 * Draws one straight line in the control's rectangle: attributes set its colour, width, pen style
 * and direction, and WM_PAINT, whose wParam carries the render target, leads to PaintLine, while
 * other messages go to SWindow.
 */
#include "control/SLine.h"

#include <cwchar>

#include "SNamedValueResolve.h"
#include "control/ControlValues.h"

namespace LOOM {

BOOL SLine::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"hr") == 0) || SWindow::IsClassName(name);
}

HRESULT SLine::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (AttributeNameIs(name, L"colorLine") || AttributeNameIs(name, L"lineColor")) {
        if (value.IsEmpty()) return E_FAIL;
        lineColour_ = ResolveColorValue(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"lineSize")) {
        lineWidth_ = ReadControlInt(value);
        return S_FALSE;
    }
    // A keyword's position in its table is the number that gets stored, so the order matters:
    // "tilt" stores 2 in mode_, and "dashdot" stores 3, which PaintLine passes to CreatePen as the
    // pen style.
    static const wchar_t* const kModes[] = {L"horizontal", L"vertical", L"tilt"};
    static const wchar_t* const kStyles[] = {L"solid", L"dash", L"dot", L"dashdot", L"dashdotdot"};
    bool mode = AttributeNameIs(name, L"mode");
    if (mode || AttributeNameIs(name, L"lineStyle")) {
        int index = mode ? KeywordIndex(value, kModes) : KeywordIndex(value, kStyles);
        if (index < 0) return E_FAIL;
        (mode ? mode_ : lineStyle_) = index;
        return S_FALSE;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SLine::PaintLine(IRenderTarget* target) {
    if (!target) return;
    // Horizontal runs along the top edge, vertical down the left edge, and tilt from the top-left
    // to the bottom-right corner.
    POINT points[2] = {{rect_.left, rect_.top}, {rect_.right, rect_.top}};
    if (mode_ == kVertical) points[1] = POINT{rect_.left, rect_.bottom};
    else if (mode_ == kTilt) points[1] = POINT{rect_.right, rect_.bottom};
    IPen* pen = nullptr;
    if (FAILED(target->CreatePen(lineStyle_, lineColour_, lineWidth_, &pen)) || !pen) return;
    IRenderObj* old = nullptr;
    // The previous object is selected back before the pen is released, so the target does not go
    // on using a pen that is gone.
    target->SelectObject(pen, &old);
    target->DrawLines(points, 2);
    if (old) {
        target->SelectObject(old);
        old->Release();
    }
    pen->Release();
}

BOOL SLine::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_PAINT) return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    msgHandled_ = TRUE;
    result = 0;
    PaintLine(reinterpret_cast<IRenderTarget*>(wParam));
    return TRUE;
}

}  // namespace LOOM
