// The placement values a child carries for its parent's layout: one object per window, of the
// class the parent's layout accepts, configured by the attributes the window does not handle
// itself ("width", "height", "size", "pos", ...).
#pragma once

#include <windows.h>

#include "IObjRef.h"
#include "IObject.h"
#include "SLayoutSize.h"

namespace LOOM {

// Orientation codes of the size queries: the tests answer for one axis, for either (TRUE when
// one axis does) or for both (TRUE only when both do); the setters change one axis or both and
// ignore "either".
enum LayoutOrientation {
    kLayoutHorz = 0,
    kLayoutVert = 1,
    kLayoutAny = 2,
    kLayoutBoth = 3,
};

struct ILayoutParam : public IObjRef, public IObject {
    // Back to the values of a new object.
    virtual void Clear() = 0;
    // The size fills the parent (-2).
    virtual BOOL IsMatchParent(int orientation) const = 0;
    // The size follows the content (-1).
    virtual BOOL IsWrapContent(int orientation) const = 0;
    // The size is a concrete value (0 or more).
    virtual BOOL HasExplicitSize(int orientation) const = 0;
    // The height for orientation 1, else the width.
    virtual SLayoutSize GetExplicitSize(int orientation) const = 0;
    virtual void SetMatchParent(int orientation) = 0;
    virtual void SetWrapContent(int orientation) = 0;
    virtual void SetExplicitSize(int orientation, const SLayoutSize& size) = 0;
    // The class's own data record.
    virtual void* GetParamData() = 0;
};

}  // namespace LOOM
