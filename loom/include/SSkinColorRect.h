// A flat colour rectangle per state, with an optional border and rounded corners.
#pragma once

#include "SSkinObjBase.h"

namespace LOOM {

class SSkinColorRect : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinColorRect, SSkinObjBase, L"colorrect", kObjectKindSkin)

    SSkinColorRect();

    SIZE GetPartSize() const override { return SIZE{0, 0}; }
    BOOL IsStateless() const override { return GetPartCount() < 2; }
    // The state colours up to the last one that is set.
    int GetPartCount() const override;
    void Colorize(COLORREF) override {}
    // A state without a fill colour draws the normal one.
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    // The copy has the same colours, its corner radius and border width scaled.
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "normal", "hover", "pushdown", "disable", the four "...Border" colours, "borderWidth",
    // "cornerRadius", "cornerPercent"; others go to the skin base.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    int cornerRadius_ = 0;
    float cornerPercent_ = 0.0f;
    COLORREF fill_[4];
    COLORREF border_[4];
    int borderWidth_ = 0;
};

}  // namespace LOOM
