/*
 * Parses the "pos", "offset" and size attributes of a child into the data that AnchorResolver
 * reads. ApplyPos splits its text into items, ParseLoomPos turns each into a kind, a sign and a
 * non-negative value, and DerivedSize works out the lengths a four-item position implies.
 * Positions and offsets are parsed into locals and stored only when all of the text is valid, so a
 * bad attribute leaves the earlier setting in place.
 */
#include "LoomLayoutParam.h"

#include <climits>
#include <cmath>
#include <cwchar>

#include "ReadAttrValue.h"
#include "SplitString.h"

namespace LOOM {

namespace {

struct SiblingWord {
    const wchar_t* word;
    int kind;
};

// The words for left and top share a kind, as do those for right and bottom: the axis comes from
// the item's place in "pos", not from the word.
const SiblingWord kSiblingWords[] = {
    {L"left@", kPosSiblingNear},
    {L"top@", kPosSiblingNear},
    {L"right@", kPosSiblingFar},
    {L"bottom@", kPosSiblingFar},
};

int KindOfPrefix(wchar_t c) {
    switch (c) {
        case L'|': return kPosCenter;
        case L'%': return kPosPercent;
        case L'[': return kPosPrevFar;
        case L']': return kPosNextNear;
        case L'{': return kPosPrevNear;
        case L'}': return kPosNextFar;
        case L'@': return kPosSize;
        default: return kPosNone;
    }
}

// A whole decimal integer, nothing before or after it.
bool ReadWholeInt(const wchar_t* text, int& out) {
    wchar_t* end = nullptr;
    long value = std::wcstol(text, &end, 10);
    if (end == text || *end != 0 || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

// Reads the part after "sib.": "right@5:-10" gives the far edge of the sibling with id 5, sign -1
// and value 10. An id of 0 is refused.
bool ParseSiblingPos(const wchar_t* rest, LoomPos& out) {
    for (const SiblingWord& w : kSiblingWords) {
        size_t n = std::wcslen(w.word);
        if (std::wcsncmp(rest, w.word, n) != 0) continue;
        SDynArray<TStringT<wchar_t>> parts;
        if (SplitStringByChar(TStringT<wchar_t>(rest + n), L':', parts) != 2) return false;
        int id = 0;
        SLayoutSize value;
        if (!ReadWholeInt(parts[0], id) || id == 0 || !ReadDimension(parts[1], value)) return false;
        out.kind = w.kind;
        out.refId = id;
        out.sign = value.GetValue() < 0 ? -1 : 1;
        out.value.Set(std::fabs(value.GetValue()), value.GetUnit());
        return true;
    }
    return false;
}

bool IsPlainZero(const LoomPos& pos, int sign) {
    return pos.kind == kPosPlain && pos.sign == sign && pos.value.IsZero();
}

// The size the third or fourth item gives its axis.
SLayoutSize DerivedSize(const LoomPos& nearPos, const LoomPos& farPos) {
    // "0" paired with "-0" spans the whole parent. This works because the sign is stored apart
    // from the value, so the two zeros stay distinct.
    if (IsPlainZero(nearPos, 1) && IsPlainZero(farPos, -1)) return SLayoutSize(-2.0f, SLayoutSize::px);
    if (farPos.kind == kPosSize) {
        if (farPos.sign < 0) return SLayoutSize(-1.0f, SLayoutSize::px);
        return farPos.value;
    }
    return SLayoutSize(-3.0f, SLayoutSize::px);
}

}  // namespace

// An optional prefix character selects the kind, then come an optional minus and a dimension:
// "|-20" is kPosCenter with sign -1 and value 20. The result is written only on success.
bool ParseLoomPos(const wchar_t* item, LoomPos& out) {
    if (!item || !*item) return false;
    if (std::wcsncmp(item, L"sib.", 4) == 0) return ParseSiblingPos(item + 4, out);
    LoomPos pos;
    pos.kind = KindOfPrefix(*item);
    const wchar_t* p = item;
    // Without a prefix the first character already belongs to the number or its sign, so it must
    // not be skipped.
    if (pos.kind == kPosNone) {
        pos.kind = kPosPlain;
    } else {
        ++p;
    }
    if (*p == L'-') {
        pos.sign = -1;
        ++p;
    }
    // The sign has been taken: a second one makes no position.
    if (*p == L'-' || *p == L'+' || !ReadDimension(p, pos.value) || pos.value.GetValue() < 0) return false;
    out = pos;
    return true;
}

// The base constructor runs before data_ is constructed, so it may store these two addresses but
// must not read or write through them.
LoomLayoutParam::LoomLayoutParam() : SLayoutParamBase(&data_.width, &data_.height) { Clear(); }

void LoomLayoutParam::Clear() {
    data_.count = 0;
    data_.offsetX = data_.offsetY = 0.0f;
    data_.width.Set(-1.0f, SLayoutSize::px);
    data_.height.Set(-1.0f, SLayoutSize::px);
}

BOOL LoomLayoutParam::IsWrapContent(int orientation) const {
    bool noPos = data_.count == 0;
    // Without a position nothing else could supply the far edge, so a size that is not valid also
    // counts as following the content.
    return TestAxes(orientation, [noPos](const SLayoutSize& s) { return s.IsWrapContent() || (noPos && !s.IsValid()); });
}

SLayoutSize LoomLayoutParam::GetExplicitSize(int orientation) const {
    return orientation == kLayoutVert ? data_.height : data_.width;
}

HRESULT LoomLayoutParam::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    if (_wcsicmp(name, L"pos") == 0) return ApplyPos(value);
    if (_wcsicmp(name, L"offset") == 0) return ApplyOffset(value);
    return ApplySizeAttribute(name, value, true);
}

HRESULT LoomLayoutParam::ApplyPos(const TStringT<wchar_t>& value) {
    SDynArray<TStringT<wchar_t>> items;
    int count = SplitStringByChar(value, L',', items);
    if (count != 2 && count != 4) return E_INVALIDARG;
    LoomPos pos[4];
    for (int i = 0; i < count; ++i) {
        items[i].TrimBlank();
        if (!ParseLoomPos(items[i], pos[i])) return E_INVALIDARG;
    }
    // A size item is no coordinate: the first pair must place the child.
    if (pos[0].kind == kPosSize || pos[1].kind == kPosSize) return E_INVALIDARG;
    data_.left = pos[0];
    data_.top = pos[1];
    data_.count = count;
    if (count == 4) {
        data_.right = pos[2];
        data_.bottom = pos[3];
        // Replaces any width and height set earlier, so the order in which "pos" and the size
        // attributes are applied matters.
        data_.width = DerivedSize(data_.left, data_.right);
        data_.height = DerivedSize(data_.top, data_.bottom);
    } else {
        // An earlier four-item position may have left a size that is not valid. Two items give no
        // far edge to derive a length from, so such a size returns to the value Clear sets.
        if (!data_.width.IsValid()) data_.width.Set(-1.0f, SLayoutSize::px);
        if (!data_.height.IsValid()) data_.height.Set(-1.0f, SLayoutSize::px);
    }
    return S_OK;
}

HRESULT LoomLayoutParam::ApplyOffset(const TStringT<wchar_t>& value) {
    float x = 0.0f, y = 0.0f;
    // Both numbers are required. The scan also accepts "nan" and "inf", which the next check
    // refuses before they can reach the coordinate arithmetic.
    if (std::swscanf(value, L"%f,%f", &x, &y) < 2) return E_FAIL;
    if (!std::isfinite(x) || !std::isfinite(y)) return E_INVALIDARG;
    data_.offsetX = x;
    data_.offsetY = y;
    return S_OK;
}

}  // namespace LOOM
