/*
 * Shows a bitmap or one part of a skin in the window's rectangle. A set image_ wins over
 * imageSkin_ both in measuring and in painting. ownsSkin_ records whether the control itself must
 * release the skin, and it also decides whether a change of scale replaces the skin.
 */
#include "control/SImageWnd.h"

#include <cwchar>

#include "control/ControlValues.h"

namespace LOOM {

SImageWnd::SImageWnd() { SetAttrBit(kAttrMsgTransparent, TRUE); }

SImageWnd::~SImageWnd() {
    if (ownsSkin_ && imageSkin_) imageSkin_->Release();
}

BOOL SImageWnd::IsClassName(const wchar_t* name) const {
    return (name && std::wcscmp(name, L"img") == 0) || SWindow::IsClassName(name);
}

HRESULT SImageWnd::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    HRESULT redraw = loading ? S_FALSE : S_OK;
    if (AttributeNameIs(name, L"skin")) {
        // An owned skin is released while the pointer still leads to it. Clearing the flag then
        // keeps the destructor from releasing the skin set next.
        if (ownsSkin_ && imageSkin_) imageSkin_->Release();
        ownsSkin_ = FALSE;
        ApplySkinAttr(imageSkin_, value);
        return redraw;
    }
    if (AttributeNameIs(name, L"iconIndex")) {
        iconIndex_ = ReadControlInt(value);
        return S_FALSE;
    }
    if (AttributeNameIs(name, L"tile")) {
        fillMode_ = ReadControlInt(value);
        return redraw;
    }
    return SWindow::ApplyAttribute(name, value, loading);
}

void SImageWnd::ApplyColorize(COLORREF colour) {
    SWindow::ApplyColorize(colour);
    if (imageSkin_) imageSkin_->Colorize(colour);
}

void SImageWnd::ApplyScale(int scale) {
    SWindow::ApplyScale(scale);
    // A skin of our own has no pool entry to rescale from.
    if (!ownsSkin_) RescaleSkin(imageSkin_, scale);
}

SIZE SImageWnd::MeasureDesiredSize(const RECT*) {
    if (image_) return image_->Size();
    // With neither an image nor a skin the control asks for no space.
    return SkinPartSize(imageSkin_, SIZE{0, 0});
}

void SImageWnd::PaintImage(IRenderTarget* target) {
    if (!target) return;
    if (image_) {
        // The tile attribute indexes this table: 0 stretches, 1 is EM_NULL, 2 tiles, and another
        // value draws nothing. The filter level goes into the high word, so level 1 adds 0x10000
        // to the mode.
        static const UINT kModes[3] = {EM_STRETCH, EM_NULL, EM_TILE};
        if (fillMode_ < 0 || fillMode_ > 2) return;
        RECT source{0, 0, static_cast<LONG>(image_->Width()), static_cast<LONG>(image_->Height())};
        target->DrawBitmapEx(&rect_, image_, &source, kModes[fillMode_] | (static_cast<UINT>(filterLevel_) << 16), 255);
    } else if (imageSkin_) {
        imageSkin_->DrawPart(target, &rect_, iconIndex_);
    }
}

BOOL SImageWnd::HandleSwndMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message != WM_PAINT) return SWindow::HandleSwndMessage(message, wParam, lParam, result);
    msgHandled_ = TRUE;
    result = 0;
    PaintImage(reinterpret_cast<IRenderTarget*>(wParam));
    return TRUE;
}

}  // namespace LOOM
