/*
 * Lays children out in a row or a column and computes the size they need together. Arrange and
 * Measure both start with CollectSlots, which turns each child into a slot that includes its
 * extends, using the layout parameters where they suffice and measuring the child otherwise.
 * Arrange then shares spare room by weight, walks along the axis and takes the extends off again
 * before placing the child, while Measure adds up lengths along the axis and keeps the largest one
 * across it.
 */
#include "SLinearLayout.h"

#include <cwchar>
#include <new>
#include <vector>

#include "LayoutMath.h"
#include "ReadAttrValue.h"
#include "SRefPtr.h"

namespace LOOM {

namespace {

// One default object shared by all children without a usable param, hence const: a change would
// reach every one of them.
const SLinearLayoutParam& FallbackParam() {
    static const SLinearLayoutParam param;
    return param;
}

// A missing param and one of another class both end at the fallback, so callers need no null
// check.
const SLinearLayoutParam& ParamOf(ILayoutHost& host, int index) {
    ILayoutParam* param = host.GetChildParam(index);
    const SLinearLayoutParam* own = param ? ObjectCast<SLinearLayoutParam>(param) : nullptr;
    return own ? *own : FallbackParam();
}

// A child's slot: its size with the extends around it.
struct Slot {
    int width = 0;
    int height = 0;
    RECT extend{};  // in pixels
    int gravity = -1;
    float weight = 0.0f;
};

// One axis of a slot from the child's own size: the fill size when it fills the parent (when
// that is known), its explicit size plus the extends, or unknown (false).
bool KnownLength(const SLinearLayoutParam& p, int orientation, int scale, bool fillKnown, int fill, int extend,
                 int& out) {
    // The extends are not added here: they lie inside the fill length and Arrange cuts them out.
    // Across a content width of 200, extends of 5 and 7 leave the child 188.
    if (p.IsMatchParent(orientation)) {
        out = fill;
        return fillKnown;
    }
    if (p.HasExplicitSize(orientation)) {
        // Added in 64 bits and then clamped, so that a huge size plus its extends cannot overflow
        // an int.
        out = ClampLayout(static_cast<long long>(p.GetExplicitSize(orientation).ToPixels(scale)) + extend);
        return true;
    }
    return false;
}

// The slots of every child; the fill sizes are known unless the parent follows its content on
// that axis. A child with an unknown axis measures itself: arranging, with its known lengths
// and -1 (follow the content) for the unknown ones; measuring, with measureWidth x
// measureHeight.
struct MeasureRule {
    bool knownLengths;  // arranging
    int width;
    int height;
};

std::vector<Slot> CollectSlots(ILayoutHost& host, int fillWidth, int fillHeight, bool fillWidthKnown,
                               bool fillHeightKnown, const MeasureRule& rule) {
    std::vector<Slot> slots(host.GetChildCount());
    for (int i = 0; i < host.GetChildCount(); ++i) {
        const SLinearLayoutParam& p = ParamOf(host, i);
        const SLinearLayoutParamStruct& d = p.Data();
        int scale = host.GetChildScale(i);
        Slot& s = slots[i];
        s.extend = RECT{d.extendLeft.ToPixels(scale), d.extendTop.ToPixels(scale), d.extendRight.ToPixels(scale),
                        d.extendBottom.ToPixels(scale)};
        s.gravity = d.gravity;
        s.weight = d.weight;
        int extendX = s.extend.left + s.extend.right, extendY = s.extend.top + s.extend.bottom;
        bool knownW = KnownLength(p, kLayoutHorz, scale, fillWidthKnown, fillWidth, extendX, s.width);
        bool knownH = KnownLength(p, kLayoutVert, scale, fillHeightKnown, fillHeight, extendY, s.height);
        // The child is not measured at all when its parameters settle both axes.
        if (knownW && knownH) continue;
        SIZE m = rule.knownLengths ? host.MeasureChild(i, knownW ? s.width : -1, knownH ? s.height : -1)
                                   : host.MeasureChild(i, rule.width, rule.height);
        // Only an unknown axis takes the measured value; a known one stays, whatever the child
        // reports.
        if (!knownW) s.width = ClampLayout(static_cast<long long>(m.cx) + extendX);
        if (!knownH) s.height = ClampLayout(static_cast<long long>(m.cy) + extendY);
    }
    return slots;
}

}  // namespace

BOOL SLinearLayout::AcceptsParam(const ILayoutParam* param) const {
    return param && param->IsClassName(SLinearLayoutParam::StaticClassTag());
}

// The caller's reference; Release frees it.
ILayoutParam* SLinearLayout::CreateLayoutParam() const { return NewRef<SLinearLayoutParam>(); }

// Success is reported as S_FALSE, which still passes SUCCEEDED; a bad value gives E_FAIL and an
// unknown name E_NOTIMPL.
HRESULT SLinearLayout::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"orientation") == 0) {
        static const AttrKeyword kOrientations[] = {{L"horizontal", 0}, {L"vertical", 1}};
        return SUCCEEDED(ReadKeyword(value, kOrientations, orientation_)) ? S_FALSE : E_FAIL;
    }
    if (_wcsicmp(name, L"gravity") == 0) return ReadLinearGravity(value, gravity_) ? S_FALSE : E_FAIL;
    return E_NOTIMPL;
}

void SLinearLayout::Arrange(ILayoutHost& host) const {
    RECT content{};
    host.GetContentArea(&content);
    int contentW = content.right - content.left, contentH = content.bottom - content.top;
    bool vertical = orientation_ == 1;
    std::vector<Slot> slots = CollectSlots(host, contentW, contentH, true, true, MeasureRule{true, 0, 0});

    std::vector<float> weights;
    std::vector<int> lengths;
    long long used = 0;
    for (const Slot& s : slots) {
        weights.push_back(s.weight);
        lengths.push_back(vertical ? s.height : s.width);
        used += lengths.back();
    }
    long long available = vertical ? contentH : contentW;
    // Weights act on spare room only: with 300 available and 240 used, 60 is shared out. When the
    // children already fill or exceed the area, their lengths stay and the later ones may run past
    // its end.
    if (used < available) DistributeByWeight(available - used, weights, lengths);

    long long offset = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& s = slots[i];
        // -1 means the child has no gravity of its own, so the layout's applies.
        int gravity = s.gravity == -1 ? gravity_ : s.gravity;
        RECT r;
        if (vertical) {
            int cross = GravityOffset(gravity, contentW, s.width);
            r = RECT{cross, ClampLayout(offset), cross + s.width, ClampLayout(offset + lengths[i])};
        } else {
            int cross = GravityOffset(gravity, contentH, s.height);
            r = RECT{ClampLayout(offset), cross, ClampLayout(offset + lengths[i]), cross + s.height};
        }
        // Up to here r is the whole slot relative to the content area; now it is moved into place
        // and inset by the extends. In a column, a slot 50 high at offset 0, with content.top 20
        // and extends of 4 and 6, gets top 24 and bottom 64.
        r.left += content.left + s.extend.left;
        r.top += content.top + s.extend.top;
        r.right += content.left - s.extend.right;
        r.bottom += content.top - s.extend.bottom;
        host.PlaceChild(static_cast<int>(i), r);
        // Advances by the whole slot, not by the inset rectangle, which keeps the extends free
        // between neighbours.
        offset += lengths[i];
    }
}

SIZE SLinearLayout::Measure(ILayoutHost& host, int width, int height) const {
    ILayoutParam* own = host.GetOwnParam();
    // Without an own param neither axis wraps, so both given sizes count as known for children
    // that fill the parent.
    bool wrapW = own && own->IsWrapContent(kLayoutHorz);
    bool wrapH = own && own->IsWrapContent(kLayoutVert);
    std::vector<Slot> slots = CollectSlots(host, width, height, !wrapW, !wrapH,
                                           MeasureRule{false, wrapW ? -width : width, wrapH ? -height : height});
    long long along = 0, across = 0;
    bool vertical = orientation_ == 1;
    // Slots of 30x20 and 50x10 give 50x30 in a column and 80x20 in a row. Weights play no part in
    // this.
    for (const Slot& s : slots) {
        along += vertical ? s.height : s.width;
        across = std::max<long long>(across, vertical ? s.width : s.height);
    }
    SIZE size;
    size.cx = ClampLayout(vertical ? across : along);
    size.cy = ClampLayout(vertical ? along : across);
    return size;
}

}  // namespace LOOM
