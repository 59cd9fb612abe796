// What a layout reads and writes of the window whose children it places: the layout children
// in z-order with their parameters, ids, scales and desired sizes, the content area, and the
// window's own parameters and scale. The window side adapts a window to it for each call.
#pragma once

#include <windows.h>

#include "ILayoutParam.h"

namespace LOOM {

class ILayoutHost {
public:
    virtual ~ILayoutHost() = default;

    virtual int GetChildCount() const = 0;
    virtual ILayoutParam* GetChildParam(int index) const = 0;
    virtual int GetChildId(int index) const = 0;
    virtual int GetChildScale(int index) const = 0;
    // The child's desired size; a negative value asks for that axis to follow the content.
    virtual SIZE MeasureChild(int index, int width, int height) = 0;
    virtual void PlaceChild(int index, const RECT& rect) = 0;

    // The window's client area less its padding.
    virtual void GetContentArea(RECT* rect) const = 0;
    virtual ILayoutParam* GetOwnParam() const = 0;
    virtual int GetScale() const = 0;
};

}  // namespace LOOM
