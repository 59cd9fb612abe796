// A skin made of four other skins, one per state: normal, hover, pushed, disabled.
#pragma once

#include "SRefPtr.h"
#include "SSkinObjBase.h"

namespace LOOM {

class SSKinGroup : public SSkinObjBase {
    LOOM_CLASS_NAME(SSKinGroup, SSkinObjBase, L"group", kObjectKindSkin)

    // The first present state skin's part size; (0, 0) when there is none.
    SIZE GetPartSize() const override;
    BOOL IsStateless() const override { return FALSE; }
    int GetPartCount() const override { return 4; }
    void Colorize(COLORREF) override {}
    void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    // The copy holds the state skins of the same names at its own scale.
    void CopyToScaled(ISkinObj* target, int scale) const override;

    // "normal", "hover", "pushDown", "disable": the skin of that name from the skin pools at
    // this skin's scale (none when no pool has it); others go to the skin base.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    ISkinObj* GetStateSkin(int state) const { return state >= 0 && state < 4 ? states_[state].Get() : nullptr; }

private:
    SRefPtr<ISkinObj> states_[4];
};

}  // namespace LOOM
