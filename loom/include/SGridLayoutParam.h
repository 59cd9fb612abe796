// Parameters of a cell child of the grid layout: its column and row spans, its gravity inside
// the spanned cells, its size, and its column and row weights.
#pragma once

#include "SLayoutParamBase.h"
#include "SLayoutSize.h"

namespace LOOM {

struct SGridLayoutParamStruct {
    int columnSpan = 1;
    int rowSpan = 1;
    int xGravity = -1;  // -1: the layout's
    int yGravity = -1;
    SLayoutSize width, height;
    float columnWeight = 0.0f;
    float rowWeight = 0.0f;
};

// Spans and counts above this are refused: a grid that large is no layout, and its cell table
// would not fit in memory.
constexpr int kMaxGridCount = 1024;

class SGridLayoutParam : public SLayoutParamBase {
    LOOM_CLASS_NAME(SGridLayoutParam, SLayoutParamBase, L"GridLayoutParam", kObjectKindNone)

    SGridLayoutParam();

    void Clear() override;
    void* GetParamData() override { return &data_; }
    const SGridLayoutParamStruct& Data() const { return data_; }

    // "width", "height", "size", "columnSpan", "rowSpan", "layout_xGravity", "layout_yGravity",
    // "columnWeight", "rowWeight"; E_NOTIMPL for other names.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    SGridLayoutParamStruct data_;
};

// "left" and "top" 0, "center" 1, "right" and "bottom" 2, "fill" 3, without regard to case;
// -1 for anything else.
int ReadGridGravity(const wchar_t* text);

}  // namespace LOOM
