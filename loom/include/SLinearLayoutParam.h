// Parameters of a child of the linear layout: its size, the extends (margins around it inside
// its slot), its weight in sharing spare room, and its gravity on the cross axis.
#pragma once

#include "SLayoutParamBase.h"
#include "SLayoutSize.h"

namespace LOOM {

struct SLinearLayoutParamStruct {
    SLayoutSize width, height;
    SLayoutSize extendLeft, extendRight, extendTop, extendBottom;
    float weight = 0.0f;
    int gravity = -1;  // -1: the layout's
};

class SLinearLayoutParam : public SLayoutParamBase {
    LOOM_CLASS_NAME(SLinearLayoutParam, SLayoutParamBase, L"LinearLayoutParam", kObjectKindNone)

    SLinearLayoutParam();

    // Sizes follow the content, no weight, the layout's gravity; the extends stay.
    void Clear() override;
    void* GetParamData() override { return &data_; }
    const SLinearLayoutParamStruct& Data() const { return data_; }

    // "width", "height", "size", "weight", "layout_gravity", "extend" and "extend_left",
    // "extend_top", "extend_right", "extend_bottom"; E_NOTIMPL for other names.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    HRESULT ApplyExtend(const TStringT<wchar_t>& value);

    SLinearLayoutParamStruct data_;
};

// "left" and "top" 0, "center" 1, "right" and "bottom" 2 (exact); false for anything else.
bool ReadLinearGravity(const wchar_t* text, int& out);

}  // namespace LOOM
