// The size half every layout-parameter class shares: width and height with the sentinels -1
// (follow the content) and -2 (fill the parent), the orientation-coded queries and setters,
// and the "width", "height" and "size" attributes.
#pragma once

#include <windows.h>

#include "ILayoutParam.h"
#include "IObjRef.h"
#include "SObjectImpl.h"

namespace LOOM {

class SLayoutParamBase : public TObjRefImpl<SObjectImpl<ILayoutParam>> {
public:
    BOOL IsMatchParent(int orientation) const override;
    BOOL IsWrapContent(int orientation) const override;
    BOOL HasExplicitSize(int orientation) const override;
    // The width for orientation 0, the height for 1, a zero size otherwise.
    SLayoutSize GetExplicitSize(int orientation) const override;
    void SetMatchParent(int orientation) override;
    void SetWrapContent(int orientation) override;
    void SetExplicitSize(int orientation, const SLayoutSize& size) override;

protected:
    // The width and height fields of the derived class's data record.
    SLayoutParamBase(SLayoutSize* width, SLayoutSize* height) : width_(width), height_(height) {}

    // Tests an axis, either axis or both; FALSE for an unknown orientation.
    template <class Test>
    BOOL TestAxes(int orientation, Test test) const {
        switch (orientation) {
            case kLayoutHorz: return test(*width_);
            case kLayoutVert: return test(*height_);
            case kLayoutAny: return test(*width_) || test(*height_);
            case kLayoutBoth: return test(*width_) && test(*height_);
            default: return FALSE;
        }
    }

    // "width", "height" and "size": S_OK when applied, E_NOTIMPL for another name, E_FAIL or
    // E_INVALIDARG for a bad value (the old size stays). "full" is a synonym of "matchParent"
    // when fullMatchesParent is set.
    HRESULT ApplySizeAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                               bool fullMatchesParent);

    SLayoutSize* width_;
    SLayoutSize* height_;

private:
    static HRESULT ReadSize(const wchar_t* text, bool fullMatchesParent, SLayoutSize& out);
};

}  // namespace LOOM
