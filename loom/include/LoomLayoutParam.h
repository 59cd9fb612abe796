// Parameters of a child of the anchor layout: up to four anchored positions ("pos"), an offset
// by a fraction of the child's own size ("offset"), and the width and height.
#pragma once

#include <windows.h>

#include "SLayoutParamBase.h"
#include "SLayoutSize.h"

namespace LOOM {

// What a position is counted from.
enum LoomPosKind {
    kPosNone = 0,
    kPosPlain = 1,       // the parent's near edge, or its far edge with sign -
    kPosCenter = 2,      // "|": the middle of the axis
    kPosPercent = 3,     // "%": a percentage of the axis
    kPosPrevFar = 4,     // "[": the previous sibling's right or bottom edge
    kPosNextNear = 5,    // "]": the next sibling's left or top edge
    kPosPrevNear = 6,    // "{": the previous sibling's left or top edge
    kPosNextFar = 7,     // "}": the next sibling's right or bottom edge
    kPosSize = 8,        // "@": no coordinate; in the third and fourth item, the width or height
    kPosSiblingNear = 10,  // "sib.left@" / "sib.top@": a sibling's left or top edge, by id
    kPosSiblingFar = 11,   // "sib.right@" / "sib.bottom@": its right or bottom edge
};

struct LoomPos {
    int kind = kPosNone;
    int refId = -1;
    signed char sign = 1;  // apart from the value, so that "-0" differs from "0"
    SLayoutSize value;
};

struct LoomLayoutParamStruct {
    int count = 0;  // positions given: 0, 2 or 4
    LoomPos left, right, top, bottom;
    float offsetX = 0.0f, offsetY = 0.0f;
    SLayoutSize width, height;
};

class LoomLayoutParam : public SLayoutParamBase {
    LOOM_CLASS_NAME(LoomLayoutParam, SLayoutParamBase, L"LoomLayoutParam", kObjectKindNone)

    LoomLayoutParam();

    void Clear() override;
    // Also TRUE when no "pos" was given and the size was never set.
    BOOL IsWrapContent(int orientation) const override;
    // The height for orientation 1, else the width.
    SLayoutSize GetExplicitSize(int orientation) const override;
    void* GetParamData() override { return &data_; }
    const LoomLayoutParamStruct& Data() const { return data_; }

    // "width", "height", "size", "pos", "offset"; E_NOTIMPL for other names.
    HRESULT ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) override;

private:
    HRESULT ApplyPos(const TStringT<wchar_t>& value);
    HRESULT ApplyOffset(const TStringT<wchar_t>& value);

    LoomLayoutParamStruct data_;
};

// Reads one "pos" item; false for an invalid one.
bool ParseLoomPos(const wchar_t* item, LoomPos& out);

}  // namespace LOOM
