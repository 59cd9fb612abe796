#include "LoomLayout.h"

#include <algorithm>
#include <new>

#include "AnchorResolver.h"
#include "SRefPtr.h"

namespace LOOM {

BOOL LoomLayout::AcceptsParam(const ILayoutParam* param) const {
    return param && param->IsClassName(LoomLayoutParam::StaticClassTag());
}

// The caller's reference; Release frees it.
ILayoutParam* LoomLayout::CreateLayoutParam() const { return NewRef<LoomLayoutParam>(); }

void LoomLayout::Arrange(ILayoutHost& host) const {
    AnchorResolver resolver(host);
    if (resolver.GetCount() == 0) return;
    RECT content{};
    host.GetContentArea(&content);
    resolver.Resolve(content.right - content.left, content.bottom - content.top);
    for (int i = 0; i < resolver.GetCount(); ++i) {
        RECT r = resolver.GetRect(i);
        // A child that cannot be placed gets an empty rectangle far outside the parent rather
        // than one spanning from a real edge to a sentinel, which no window could allocate.
        if (!AnchorResolver::IsResolved(r.left) || !AnchorResolver::IsResolved(r.top) ||
            !AnchorResolver::IsResolved(r.right) || !AnchorResolver::IsResolved(r.bottom)) {
            r = RECT{kCoordUnresolved, kCoordUnresolved, kCoordUnresolved, kCoordUnresolved};
        }
        r.left += content.left;
        r.right += content.left;
        r.top += content.top;
        r.bottom += content.top;
        host.PlaceChild(i, r);
    }
}

SIZE LoomLayout::Measure(ILayoutHost& host, int width, int height) const {
    AnchorResolver resolver(host);
    resolver.Resolve(width, height);
    SIZE size{0, 0};
    for (int i = 0; i < resolver.GetCount(); ++i) {
        const RECT& r = resolver.GetRect(i);
        const LoomLayoutParamStruct& d = resolver.GetParams(i);
        int scale = resolver.GetScale(i);
        // A far edge counted back from the parent's far edge asks for that much room beyond it.
        if (AnchorResolver::IsResolved(r.right)) {
            int extra = d.count == 4 && d.right.sign < 0 ? d.right.value.ToPixels(scale) : 0;
            size.cx = std::max<LONG>(size.cx, r.right + extra);
        }
        if (AnchorResolver::IsResolved(r.bottom)) {
            int extra = d.count == 4 && d.bottom.sign < 0 ? d.bottom.value.ToPixels(scale) : 0;
            size.cy = std::max<LONG>(size.cy, r.bottom + extra);
        }
    }
    return size;
}

}  // namespace LOOM
