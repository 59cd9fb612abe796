/*
 * Holds one child's settings for a linear layout: size, weight, gravity and the extends on its
 * four sides. ApplyAttribute tries the linear names first, then the single-side extends through a
 * table, and passes what is left to the base for the size attributes. Values end up in data_,
 * which the layout reads when it collects its slots.
 */
#include "SLinearLayoutParam.h"

#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

namespace {

struct ExtendName {
    const wchar_t* name;
    SLayoutSize SLinearLayoutParamStruct::*field;
};

// Each name is paired with a member pointer, so one loop in ApplyAttribute serves all four sides.
const ExtendName kExtendNames[] = {
    {L"extend_left", &SLinearLayoutParamStruct::extendLeft},
    {L"extend_top", &SLinearLayoutParamStruct::extendTop},
    {L"extend_right", &SLinearLayoutParamStruct::extendRight},
    {L"extend_bottom", &SLinearLayoutParamStruct::extendBottom},
};

}  // namespace

// Both axes share one scale, as only the direction across the layout uses it: 0 is the start, 1
// the centre, 2 the end.
bool ReadLinearGravity(const wchar_t* text, int& out) {
    static const AttrKeyword kGravities[] = {
        {L"left", 0}, {L"top", 0}, {L"center", 1}, {L"right", 2}, {L"bottom", 2},
    };
    return SUCCEEDED(ReadKeyword(text, kGravities, out));
}

SLinearLayoutParam::SLinearLayoutParam() : SLayoutParamBase(&data_.width, &data_.height) { Clear(); }

void SLinearLayoutParam::Clear() {
    data_.width.Set(-1.0f, SLayoutSize::px);
    data_.height.Set(-1.0f, SLayoutSize::px);
    data_.weight = 0.0f;
    // -1 leaves the choice to the layout's own gravity.
    data_.gravity = -1;
}

HRESULT SLinearLayoutParam::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                           BOOL loading) {
    if (wcscasecmp(name, L"weight") == 0) return ReadAttrFloat(value, data_.weight);
    if (wcscasecmp(name, L"layout_gravity") == 0) return ReadLinearGravity(value, data_.gravity) ? S_OK : E_FAIL;
    if (wcscasecmp(name, L"extend") == 0) return ApplyExtend(value);
    for (const ExtendName& e : kExtendNames) {
        if (wcscasecmp(name, e.name) == 0) return ReadLength(value, data_.*e.field);
    }
    return ApplySizeAttribute(name, value, false);
}

HRESULT SLinearLayoutParam::ApplyExtend(const TStringT<wchar_t>& value) {
    SDynArray<TStringT<wchar_t>> parts;
    int count = SplitStringByChar(value, L',', parts);
    // One value serves all sides and four name them in turn: "5" sets 5 everywhere, while "1,2" is
    // refused.
    if (count != 1 && count != 4) return E_INVALIDARG;
    // Filled completely before data_ is touched, so a bad fourth value changes no side.
    SLayoutSize sides[4];  // left, top, right, bottom
    for (int i = 0; i < 4; ++i) {
        if (FAILED(ReadLength(parts[count == 1 ? 0 : i], sides[i]))) return E_INVALIDARG;
    }
    data_.extendLeft = sides[0];
    data_.extendTop = sides[1];
    data_.extendRight = sides[2];
    data_.extendBottom = sides[3];
    return S_OK;
}

}  // namespace LOOM
