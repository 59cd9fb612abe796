// A button face drawn from colours: per state an upper and a lower colour (a vertical
// gradient, or a flat fill when they are equal) and a one-pixel border, with rounded corners.
#pragma once

#include "SSkinObjBase.h"

namespace LOOM {

class SSkinButton : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinButton, SSkinObjBase, L"button", kObjectKindSkin)

    SSkinButton();

    SIZE GetPartSize() const override { return SIZE{0, 0}; }
    BOOL IsStateless() const override { return FALSE; }
    int GetPartCount() const override { return 4; }
    void Colorize(COLORREF colour) override;
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    // The copy has the same colours, its corner radius scaled.
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // The twelve colours, "cornerRadius" and "cornerPercent"; others go to the skin base.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    enum ColourSet { kBorder = 0, kUpper = 4, kLower = 8 };
    COLORREF GetColor(int set, int state) const { return colours_[set + state]; }

private:
    COLORREF colours_[12];  // border, upper, lower; normal, hover, pushed, disabled each
    COLORREF backup_[12];
    int cornerRadius_ = 2;
    float cornerPercent_ = 0.0f;
};

}  // namespace LOOM
