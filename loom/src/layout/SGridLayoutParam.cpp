/*
 * Holds one child's settings for a grid layout and fills them from name/value attribute pairs. The
 * grid's own names are matched here first, without regard to case, and other names go on to
 * ApplySizeAttribute in the base, which writes through pointers into data_.
 */
#include "SGridLayoutParam.h"

#include <cwchar>

#include "ReadAttrValue.h"

namespace LOOM {

// Words for both axes share one scale, so "left" and "top" both give 0. An unknown word gives -1,
// the value Clear sets.
int ReadGridGravity(const wchar_t* text) {
    struct Keyword {
        const wchar_t* word;
        int gravity;
    };
    static const Keyword kKeywords[] = {{L"left", 0},  {L"top", 0},    {L"center", 1},
                                        {L"right", 2}, {L"bottom", 2}, {L"fill", 3}};
    for (const Keyword& k : kKeywords) {
        if (_wcsicmp(text, k.word) == 0) return k.gravity;
    }
    return -1;
}

// data_ is constructed after the base, so the base is handed bare addresses and Clear fills the
// fields in the body.
SGridLayoutParam::SGridLayoutParam() : SLayoutParamBase(&data_.width, &data_.height) { Clear(); }

void SGridLayoutParam::Clear() {
    data_.columnSpan = data_.rowSpan = 1;
    data_.xGravity = data_.yGravity = -1;
    // -1 px is the stored form of wrapContent.
    data_.width.Set(-1.0f, SLayoutSize::px);
    data_.height.Set(-1.0f, SLayoutSize::px);
    data_.columnWeight = data_.rowWeight = 0.0f;
}

HRESULT SGridLayoutParam::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value,
                                         BOOL loading) {
    if (_wcsicmp(name, L"columnSpan") == 0) return ReadAttrInt(value, 1, kMaxGridCount, data_.columnSpan);
    if (_wcsicmp(name, L"rowSpan") == 0) return ReadAttrInt(value, 1, kMaxGridCount, data_.rowSpan);
    if (_wcsicmp(name, L"layout_xGravity") == 0) {
        data_.xGravity = ReadGridGravity(value);
        return S_OK;
    }
    if (_wcsicmp(name, L"layout_yGravity") == 0) {
        data_.yGravity = ReadGridGravity(value);
        return S_OK;
    }
    if (_wcsicmp(name, L"columnWeight") == 0) return ReadAttrFloat(value, data_.columnWeight);
    if (_wcsicmp(name, L"rowWeight") == 0) return ReadAttrFloat(value, data_.rowWeight);
    return ApplySizeAttribute(name, value, false);
}

}  // namespace LOOM
