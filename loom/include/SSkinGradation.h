// A two-colour gradient, vertical or horizontal, the same for every state.
#pragma once

#include "SSkinObjBase.h"

namespace LOOM {

class SSkinGradation : public SSkinObjBase {
    LOOM_CLASS_NAME(SSkinGradation, SSkinObjBase, L"gradation", kObjectKindSkin)

    SIZE GetPartSize() const override { return SIZE{0, 0}; }
    BOOL IsStateless() const override { return TRUE; }
    int GetPartCount() const override { return 1; }
    void Colorize(COLORREF colour) override;
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "colorFrom", "colorTo", "vertical"; others go to the skin base.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    COLORREF colours_[2] = {0x00FFFFFF, 0x00FFFFFF};  // start, end
    int vertical_ = 1;
    COLORREF current_ = 0;  // the colour the two are colourised towards
    COLORREF backup_[2] = {0x00FFFFFF, 0x00FFFFFF};
};

}  // namespace LOOM
