/*
 * Holds what the skins have in common: alpha, scale, name, tint settings and budget. DrawPart
 * leads through DrawPartAlpha to the subclass's DrawPartImpl, and CreateScaled makes a new object
 * of the same class and lets the CopyToScaled chain fill it. Attributes travel the other way, from
 * the subclass down to this class.
 */
#include "SSkinObjBase.h"

#include <climits>
#include <cwchar>

#include "ReadAttrValue.h"
#include "SNamedValueResolve.h"
#include "SkinServices.h"

namespace LOOM {

void SSkinObjBase::DrawPart(IRenderTarget* target, const RECT* rect, int part) {
    DrawPartAlpha(target, rect, part, alpha_);
}

void SSkinObjBase::DrawPartAlpha(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    // Checked here once, so a DrawPartImpl reached this way can use both pointers without testing
    // them.
    if (!target || !rect) return;
    DrawPartImpl(target, rect, part, alpha);
}

ISkinObj* SSkinObjBase::CreateScaled(int scale) const {
    if (budget_ && budget_->Spent()) return nullptr;
    ISkinObj* copy = CreateSkinByTag(GetClassTag());
    if (!copy) return nullptr;
    CopyToScaled(copy, scale);
    // CopyToScaled returns nothing, so a refused charge shows only in the budget. The caller owns
    // the reference to the copy that is returned.
    if (budget_ && budget_->Spent()) {
        // Its pixels did not fit what the library may still build.
        copy->Release();
        return nullptr;
    }
    return copy;
}

// Subclasses call this first and then add their own fields. It sets the copy's scale_ only; their
// lengths are still computed from this object's scale_.
void SSkinObjBase::CopyToScaled(ISkinObj* target, int scale) const {
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinObjBase*>(target);
    copy->scale_ = scale;
    copy->alpha_ = alpha_;
    copy->enableColorize_ = enableColorize_;
    copy->colorizeColor_ = colorizeColor_;
    copy->name_ = name_;
    copy->budget_ = budget_;
}

HRESULT SSkinObjBase::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"alpha") == 0) {
        int alpha = 0;
        HRESULT hr = ReadAttrInt(value, INT_MIN, INT_MAX, alpha);
        if (SUCCEEDED(hr)) alpha_ = static_cast<BYTE>(alpha);
        return FAILED(hr) ? hr : S_FALSE;
    }
    if (_wcsicmp(name, L"enableColorize") == 0) {
        HRESULT hr = ReadAttrInt(value, INT_MIN, INT_MAX, enableColorize_);
        return FAILED(hr) ? hr : S_FALSE;
    }
    if (_wcsicmp(name, L"scale") == 0) {
        // Pools key skins by scale and scale copies from it: only a real percentage will do.
        HRESULT hr = ReadAttrInt(value, 1, 1000, scale_);
        return FAILED(hr) ? hr : S_FALSE;
    }
    if (_wcsicmp(name, L"name") == 0) {
        // Used in log messages; SSkinPool reads the name for its key from the XML itself.
        name_ = ResolveStringValue(value);
        return S_FALSE;
    }
    // Reached only when neither the subclass nor the names above matched.
    return OnUnhandledAttribute(name, value, loading);
}

}  // namespace LOOM
