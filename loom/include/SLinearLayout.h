// The linear layout: the children stacked in one row or one column, spare room shared by
// weight, each placed on the cross axis by its gravity. "hbox" and "vbox" are the two presets.
#pragma once

#include "SLayoutBase.h"
#include "SLinearLayoutParam.h"

namespace LOOM {

class SLinearLayout : public SLayoutBase {
    LOOM_CLASS_NAME(SLinearLayout, SLayoutBase, L"linearLayout", kObjectKindLayout)

    SLinearLayout() = default;

    BOOL AcceptsParam(const ILayoutParam* param) const override;
    ILayoutParam* CreateLayoutParam() const override;
    void Arrange(ILayoutHost& host) const override;
    SIZE Measure(ILayoutHost& host, int width, int height) const override;

    // "orientation" ("horizontal" or "vertical") and "gravity"; S_FALSE when applied, E_FAIL
    // for another value, E_NOTIMPL for another name.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

    int GetOrientation() const { return orientation_; }
    int GetGravity() const { return gravity_; }

protected:
    explicit SLinearLayout(int orientation) : orientation_(orientation) {}

private:
    int orientation_ = 0;  // 0 horizontal, 1 vertical
    int gravity_ = -1;     // -1 none, 0 start, 1 centre, 2 end
};

class SHBox : public SLinearLayout {
    LOOM_CLASS_NAME(SHBox, SLinearLayout, L"hbox", kObjectKindLayout)
    SHBox() : SLinearLayout(0) {}
};

class SVBox : public SLinearLayout {
    LOOM_CLASS_NAME(SVBox, SLinearLayout, L"vbox", kObjectKindLayout)
    SVBox() : SLinearLayout(1) {}
};

}  // namespace LOOM
