/*
 * Draws scrollbar parts from one bitmap cut into nine equal square columns, with the states as
 * rows. DrawPartImpl unpacks the packed part number, has GetPartRect find the source cell, and
 * lays a gripper over the thumb when the skin has one. GetPartUnit gives the cell size to both, so
 * the bitmap's width sets the whole layout.
 */
#include "SSkinScrollbar.h"

#include <climits>
#include <cwchar>

#include "ReadAttrValue.h"
#include "SkinValues.h"

namespace LOOM {

// The division drops a remainder: a width of 144 to 152 gives 16. With no bitmap the unit is 0 and
// every cell comes out empty.
int SSkinScrollbar::GetPartUnit() const { return bitmap_ ? static_cast<int>(bitmap_->Width()) / 9 : 0; }

RECT SSkinScrollbar::GetPartRect(int code, int state, BOOL vertical) const {
    if (state == kSbInactive && !hasInactive_) state = kSbNormal;
    int column, row = state;
    switch (code) {
        case kSbLineUp: column = vertical ? 0 : 4; break;
        case kSbLineDown: column = vertical ? 1 : 5; break;
        case kSbThumb: column = vertical ? 2 : 6; break;
        case kSbPageUp:
        case kSbPageDown: column = vertical ? 3 : 7; break;
        // The ninth column ignores the state: row 0 is the corner, row 1 the vertical gripper, row
        // 2 the horizontal one.
        case kSbCorner: column = 8, row = 0; break;
        case kSbGripper: column = 8, row = vertical ? 1 : 2; break;
        default: return RECT{0, 0, 0, 0};
    }
    int u = GetPartUnit();
    return RECT{column * u, row * u, (column + 1) * u, (row + 1) * u};
}

void SSkinScrollbar::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (!bitmap_) {
        ReportMissingImage();
        return;
    }
    // The low 16 bits are the part code, the next 8 the state and the top 8 the direction:
    // 0x01020003 is code 3, state 2, vertical.
    int code = part & 0xFFFF, state = (part >> 16) & 0xFF;
    bool vertical = ((part >> 24) & 0xFF) != 0;
    RECT src = GetPartRect(code, state, vertical);
    // An unknown code or a bitmap under 9 pixels wide gives an empty cell, so nothing is drawn.
    if (src.right <= src.left) return;
    // The margins lie only at the two ends along the scroll direction.
    RECT margins = vertical ? RECT{0, margin_, 0, margin_} : RECT{margin_, 0, margin_, 0};
    UINT mode = tile_ ? EM_TILE : EM_STRETCH;
    target->DrawBitmapNinePart(rect, bitmap_, &src, &margins, mode, alpha);
    if (code != kSbThumb || !hasGripper_) return;
    RECT gripper = GetPartRect(kSbGripper, kSbNormal, vertical);
    int u = GetPartUnit();
    RECT dest = *rect;
    if (vertical) {
        // Centres the gripper along the thumb: a length of 60 and a unit of 16 give an offset of
        // 22. A thumb shorter than the unit gets a negative offset, so the gripper reaches past
        // both ends.
        dest.top += (rect->bottom - rect->top - u) / 2;
        dest.bottom = dest.top + u;
    } else {
        dest.left += (rect->right - rect->left - u) / 2;
        dest.right = dest.left + u;
    }
    target->DrawBitmapNinePart(&dest, bitmap_, &gripper, &margins, mode, alpha);
}

void SSkinScrollbar::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinImgList::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinScrollbar*>(target);
    copy->margin_ = ScaleLength(margin_, scale, scale_);
    copy->hasInactive_ = hasInactive_;
    copy->hasGripper_ = hasGripper_;
}

HRESULT SSkinScrollbar::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                       BOOL loading) {
    struct Field {
        const wchar_t* name;
        int SSkinScrollbar::*field;
        int low;
    };
    static const Field kFields[] = {
        {L"margin", &SSkinScrollbar::margin_, 0},
        {L"hasGripper", &SSkinScrollbar::hasGripper_, INT_MIN},
        {L"hasInactive", &SSkinScrollbar::hasInactive_, INT_MIN},
    };
    for (const Field& f : kFields) {
        if (wcscasecmp(name, f.name) != 0) continue;
        // The lower bound also picks the upper one: 0 limits the value to 0xFFFF, INT_MIN leaves
        // the whole int range.
        HRESULT hr = ReadAttrInt(value, f.low, f.low == 0 ? 0xFFFF : INT_MAX, this->*f.field);
        return FAILED(hr) ? hr : S_FALSE;
    }
    return SSkinImgList::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
