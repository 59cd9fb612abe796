#include "SLinearLayoutParam.h"

#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// An extend is a margin: a dimension of 0 or more.
HRESULT ReadExtend(const wchar_t* text, SLayoutSize& out) {
    SLayoutSize size;
    if (!ReadDimension(text, size) || size.GetValue() < 0) return E_INVALIDARG;
    out = size;
    return S_OK;
}

struct ExtendName {
    const wchar_t* name;
    SLayoutSize SLinearLayoutParamStruct::*field;
};

const ExtendName kExtendNames[] = {
    {L"extend_left", &SLinearLayoutParamStruct::extendLeft},
    {L"extend_top", &SLinearLayoutParamStruct::extendTop},
    {L"extend_right", &SLinearLayoutParamStruct::extendRight},
    {L"extend_bottom", &SLinearLayoutParamStruct::extendBottom},
};

}  // namespace

bool ReadLinearGravity(const wchar_t* text, int& out) {
    if (std::wcscmp(text, L"left") == 0 || std::wcscmp(text, L"top") == 0) {
        out = 0;
    } else if (std::wcscmp(text, L"center") == 0) {
        out = 1;
    } else if (std::wcscmp(text, L"right") == 0 || std::wcscmp(text, L"bottom") == 0) {
        out = 2;
    } else {
        return false;
    }
    return true;
}

SLinearLayoutParam::SLinearLayoutParam() : SLayoutParamBase(&data_.width, &data_.height) { Clear(); }

void SLinearLayoutParam::Clear() {
    data_.width.Set(-1.0f, SLayoutSize::px);
    data_.height.Set(-1.0f, SLayoutSize::px);
    data_.weight = 0.0f;
    data_.gravity = -1;
}

HRESULT SLinearLayoutParam::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                           BOOL loading) {
    if (wcscasecmp(name, L"weight") == 0) return ReadAttrFloat(value, data_.weight);
    if (wcscasecmp(name, L"layout_gravity") == 0) return ReadLinearGravity(value, data_.gravity) ? S_OK : E_FAIL;
    if (wcscasecmp(name, L"extend") == 0) return ApplyExtend(value);
    for (const ExtendName& e : kExtendNames) {
        if (wcscasecmp(name, e.name) == 0) return ReadExtend(value, data_.*e.field);
    }
    return ApplySizeAttribute(name, value, false);
}

HRESULT SLinearLayoutParam::ApplyExtend(const TStringT<wchar_t>& value) {
    SDynArray<TStringT<wchar_t>> parts;
    int count = SplitStringByChar(value, L',', parts);
    if (count != 1 && count != 4) return E_INVALIDARG;
    SLayoutSize sides[4];  // left, top, right, bottom
    for (int i = 0; i < 4; ++i) {
        if (FAILED(ReadExtend(parts[count == 1 ? 0 : i], sides[i]))) return E_INVALIDARG;
    }
    data_.extendLeft = sides[0];
    data_.extendTop = sides[1];
    data_.extendRight = sides[2];
    data_.extendBottom = sides[3];
    return S_OK;
}

}  // namespace LOOM
