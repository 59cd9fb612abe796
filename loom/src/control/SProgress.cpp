/*
 * Draws a bar whose filled part shows where a value lies between a minimum and a maximum, with an
 * optional percentage over a horizontal one. Attributes and SetValue write the same fields, and
 * painting works out the fill from them afresh each time. Creation fills in system skins where
 * none was named, picked by orientation, so the orientation has to be known by then.
 */
#include "control/SProgress.h"

#include <cstdio>
#include <cwchar>

#include "SLog.h"
#include "control/ControlValues.h"

namespace LOOM {

SProgress::SProgress() { SetAttrBit(kAttrFocusable, TRUE); }

BOOL SProgress::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"progress") == 0) || SWindow::IsClassName(name);
}

HRESULT SProgress::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    HRESULT redraw = loading ? S_FALSE : S_OK;
    if (AttributeNameIs(name, L"bkgndSkin")) {
        ApplySkinAttr(bkgndSkin_, value);
        return redraw;
    }
    if (AttributeNameIs(name, L"posSkin")) {
        ApplySkinAttr(posSkin_, value);
        return redraw;
    }
    // The table holds addresses of this object's own fields, so it is built on each call; a static
    // one would keep writing to the first bar. The numbers are stored without SetValue's clamping,
    // so a value may be read before its max.
    struct IntAttr {
        const wchar_t* name;
        int* slot;
    } ints[] = {{L"min", &min_}, {L"max", &max_}, {L"value", &value_}, {L"vertical", &vertical_},
                {L"showPercent", &showPercent_}};
    for (const IntAttr& attr : ints) {
        if (AttributeNameIs(name, attr.name)) {
            *attr.slot = ReadControlInt(value);
            return S_FALSE;
        }
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SProgress::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (bkgndSkin_) bkgndSkin_->Colorize(colour);
    if (posSkin_) posSkin_->Colorize(colour);
}

BOOL SProgress::SetValue(int value) {
    if (value < min_) value = min_;
    // The upper bound is applied last and wins if the range is reversed. In a range of 0 to 100,
    // 130 is stored as 100.
    if (value > max_) value = max_;
    value_ = value;
    Invalidate();
    return TRUE;
}

SIZE SProgress::MeasureDesiredSize(const RECT*) {
    SIZE size = SkinPartSize(bkgndSkin_, SIZE{0, 0});
    RECT margin = style_.GetMarginRect();
    size.cx += margin.left + margin.right;
    size.cy += margin.top + margin.bottom;
    int longAxis = vertical_ ? kLayoutVert : kLayoutHorz;
    // An explicit size replaces the long side, margins included, while the short side still comes
    // from the skin. A 200 by 20 skin with margins of 5 measures 210 by 30; an explicit width of
    // 300 pixels makes that 300 by 30.
    if (layoutParam_->HasExplicitSize(longAxis)) {
        int pixels = layoutParam_->GetExplicitSize(longAxis).ToPixels(GetScale());
        (vertical_ ? size.cy : size.cx) = pixels;
    }
    return size;
}

LRESULT SProgress::OnCreate() {
    LRESULT result = HandleCreate();
    if (result != 0) return result;
    if (!bkgndSkin_) bkgndSkin_ = SystemSkin(vertical_ ? L"_skin.sys.vert.prog.bkgnd" : L"_skin.sys.prog.bkgnd");
    if (!posSkin_) posSkin_ = SystemSkin(vertical_ ? L"_skin.sys.vert.prog.bar" : L"_skin.sys.prog.bar");
    // Both skins are required, and -1 from WM_CREATE reports failure. If both are missing, the log
    // names the background.
    if (bkgndSkin_ && posSkin_) return 0;
    LOOM_LOG(kLogError, "LOOM::SProgress::OnCreate", "progress bar without a %s skin, and no system skin",
             bkgndSkin_ ? "position" : "background");
    return -1;
}

void SProgress::PaintBar(IRenderTarget* target) {
    if (!target) return;
    PaintState state;
    PreparePaint(target, state);
    RECT bar = GetClientArea();
    if (bkgndSkin_) bkgndSkin_->DrawPart(target, &bar, 0);
    // An empty range has no position to show.
    long long span = static_cast<long long>(max_) - min_;
    // The sums use 64 bits because the span of two ints, or a product with the width, can overflow
    // an int. With a range of 0 to 200, value 50 and a bar 300 wide, the fill is 50 * 300 / 200 =
    // 75 pixels and the text says 25%.
    if (span > 0) {
        long long done = static_cast<long long>(value_) - min_;
        RECT pos = bar;
        if (vertical_) pos.bottom = pos.top + static_cast<int>(done * (bar.bottom - bar.top) / span);
        else pos.right = pos.left + static_cast<int>(done * (bar.right - bar.left) / span);
        if (value_ > min_ && posSkin_) posSkin_->DrawPart(target, &pos, 0);
        if (showPercent_ && !vertical_) {
            wchar_t text[16];
            std::swprintf(text, 16, L"%d%%", static_cast<int>(done * 100 / span));
            RECT whole = rect_;
            target->DrawText(text, -1, &whole, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    // Closes what PreparePaint opened, so a return added between the two would leave the target in
    // its prepared state. The null check comes before both.
    FinishPaint(target, state);
}

BOOL SProgress::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Taken unless a case below passes the message on to the base table.
    msgHandled_ = TRUE;
    result = 0;
    switch (message) {
    case WM_CREATE: result = OnCreate(); return TRUE;
    case WM_PAINT: PaintBar(reinterpret_cast<IRenderTarget*>(wParam)); return TRUE;
    default: break;
    }
    return SWindow::HandleSwndMessage(message, wParam, lParam, result);
}

}  // namespace LOOM
