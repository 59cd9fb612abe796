// The common base of every skin: alpha, colourisation switch and colour, display scale and
// name, the attributes that set them, and the drawing path DrawPart -> DrawPartAlpha ->
// DrawPartImpl.
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "ISkinObj.h"
#include "SRefPtr.h"
#include "SResourceBudget.h"
#include "SObjectImpl.h"
#include "TStringT.h"

namespace LOOM {

class SSkinObjBase : public TObjRefImpl<SObjectImpl<ISkinObj>> {
    LOOM_CLASS_NAME(SSkinObjBase, SObjectImpl<ISkinObj>, L"skinObjBase", kObjectKindSkin)

    // The skin is charged to the budget being charged while it is made (its library's), also for
    // the copies made of it later.
    SSkinObjBase() : budget_(SResourceBudget::Current()) {}

    void DrawPart(IRenderTarget* target, const RECT* rect, int part) override;
    void DrawPartAlpha(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) override;
    BYTE GetAlpha() const override { return alpha_; }
    void SetAlpha(BYTE alpha) override { alpha_ = alpha; }
    int GetScale() const override { return scale_; }
    // Creates a skin of this class tag through the application's object factories and hands it
    // to CopyToScaled; null when no skin can be made, or when the library it came from has
    // spent its budget (then the skin serves at its own scale).
    ISkinObj* CreateScaled(int scale) const override;

    const wchar_t* GetName() const override { return name_; }
    // "alpha", "enableColorize", "scale", "name"; other names go to OnUnhandledAttribute.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    // Gives the target (when it is a skin of this family) the scale and this skin's alpha,
    // colourisation settings and name. Classes extend it with their own settings.
    virtual void CopyToScaled(ISkinObj* target, int scale) const;
    // The class's own drawing.
    virtual void DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) = 0;

protected:
    BYTE alpha_ = 255;
    COLORREF colorizeColor_ = 0;  // 0: not colourised
    int enableColorize_ = 1;
    int scale_ = 100;
    TStringT<wchar_t> name_;
    // Null for a skin of no library that is charged.
    SRefPtr<SResourceBudget> budget_;
};

}  // namespace LOOM
