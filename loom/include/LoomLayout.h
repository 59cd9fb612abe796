// The anchor layout, every window's default: each child is placed by the positions of its
// "pos" attribute against the parent, its neighbours in z-order and named siblings; children
// without "pos" flow from left to right.
#pragma once

#include "LoomLayoutParam.h"
#include "SLayoutBase.h"

namespace LOOM {

class LoomLayout : public SLayoutBase {
    LOOM_CLASS_NAME(LoomLayout, SLayoutBase, L"LoomLayout", kObjectKindLayout)

    BOOL AcceptsParam(const ILayoutParam* param) const override;
    ILayoutParam* CreateLayoutParam() const override;
    void Arrange(ILayoutHost& host) const override;
    SIZE Measure(ILayoutHost& host, int width, int height) const override;
};

}  // namespace LOOM
