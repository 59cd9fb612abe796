// A window's layout: it places the window's layout children inside its content area and
// measures what they need. Chosen by the window's "layout" attribute (object kind 3); every
// window starts with the anchor layout.
#pragma once

#include <windows.h>

#include "ILayoutParam.h"
#include "IObjRef.h"
#include "IObject.h"

namespace LOOM {

class SWindow;

struct ILayout : public IObject, public IObjRef {
    // TRUE when the parameters are of the class this layout uses.
    virtual BOOL AcceptsParam(const ILayoutParam* param) const = 0;
    // Places every layout child of the parent through the child's ApplyLayoutRect.
    virtual void ArrangeChildren(SWindow* parent) = 0;
    // A new parameter object of the layout's own class (count 1, owned by the caller), values
    // as after Clear; null when out of memory.
    virtual ILayoutParam* CreateLayoutParam() const = 0;
    // The size the parent's layout children need within width x height (0x7FFFFF: no limit).
    virtual void MeasureChildren(SIZE* out, SWindow* parent, int width, int height) const = 0;
};

}  // namespace LOOM
