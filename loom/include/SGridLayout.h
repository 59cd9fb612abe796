// The grid layout: children fill the cells of a grid in reading order, with row and column
// spans, weighted spare room and a gravity inside their cells.
#pragma once

#include "SGridLayoutParam.h"
#include "SLayoutBase.h"
#include "SLayoutSize.h"

namespace LOOM {

class SGridLayout : public SLayoutBase {
    LOOM_CLASS_NAME(SGridLayout, SLayoutBase, L"gridLayout", kObjectKindLayout)

    BOOL AcceptsParam(const ILayoutParam* param) const override;
    ILayoutParam* CreateLayoutParam() const override;
    void Arrange(ILayoutHost& host) const override;
    // The proposed width and height are not used: the grid needs what its cells need.
    SIZE Measure(ILayoutHost& host, int width, int height) const override;

    // "columnCount", "rowCount", "xInterval", "yInterval", "interval", "xGravity", "yGravity",
    // "gravity"; S_OK when applied, E_INVALIDARG for a bad value, E_NOTIMPL for another name.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    struct Placement;
    // Places the children into cells; false when the grid has no size.
    bool Place(ILayoutHost& host, Placement& out) const;

    int columnCount_ = -1;  // -1: derived from the row count
    int rowCount_ = -1;     // -1: derived from the column count
    SLayoutSize xInterval_, yInterval_;
    int xGravity_ = 1;
    int yGravity_ = 1;
};

}  // namespace LOOM
