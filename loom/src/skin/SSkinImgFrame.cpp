/*
 * Draws a picture of the strip as a nine-part frame, with margins_ marking where the source
 * picture is divided. The margins come from attributes, as one list or side by side, and are
 * resized with the picture when a scaled copy is made. Image, states and the remaining settings
 * are left to SSkinImgList.
 */
#include "SSkinImgFrame.h"

#include <climits>
#include <cwchar>

#include "ReadAttrValue.h"
#include "SkinValues.h"
#include "SplitString.h"

namespace LOOM {

namespace {

// Margins are lengths inside the picture: 0 or more.
constexpr int kMaxMargin = 0xFFFF;

}  // namespace

// The filter level goes in the high 16 bits and the mode in the low ones. autoFit_ plays no part
// here, unlike in the base class: a frame is tiled or stretched.
UINT SSkinImgFrame::GetExpandMode() const {
    return (static_cast<UINT>(filterLevel_) << 16) | (tile_ ? EM_TILE : EM_STRETCH);
}

void SSkinImgFrame::DrawPartImpl(IRenderTarget* target, const RECT* rect, int part, BYTE alpha) {
    if (!bitmap_) {
        ReportMissingImage();
        return;
    }
    if (part < 0 || part >= std::max(states_, 1)) return;
    RECT src = GetPartRect(part);
    // An image with fewer pixels than states gives parts of size 0, which have nothing to draw.
    if (src.right <= src.left || src.bottom <= src.top) return;
    target->DrawBitmapNinePart(rect, bitmap_, &src, &margins_, GetExpandMode(), alpha);
}

void SSkinImgFrame::CopyToScaled(ISkinObj* target, int scale) const {
    SSkinImgList::CopyToScaled(target, scale);
    if (!target || !target->IsClassName(StaticClassTag())) return;
    auto* copy = static_cast<SSkinImgFrame*>(target);
    // The base call has resized the picture, so the margins must grow by the same ratio to hit the
    // same places: 3 at scale 100 becomes 6 at 200.
    copy->margins_ = RECT{ScaleLength(margins_.left, scale, scale_), ScaleLength(margins_.top, scale, scale_),
                          ScaleLength(margins_.right, scale, scale_), ScaleLength(margins_.bottom, scale, scale_)};
}

HRESULT SSkinImgFrame::ApplyMargin(const TStringT<wchar_t>& value) {
    // Margins without a number keep their value.
    int m[4] = {margins_.left, margins_.top, margins_.right, margins_.bottom};
    // swscanf stores only the numbers it reads, so "5,6" sets left and top and leaves right and
    // bottom. The checks run on the local array, so a rejected value changes nothing.
    int read = std::swscanf(value, L"%d,%d,%d,%d", &m[0], &m[1], &m[2], &m[3]);
    if (read < 1) return E_INVALIDARG;
    for (int v : m) {
        if (v < 0 || v > kMaxMargin) return E_INVALIDARG;
    }
    margins_ = RECT{m[0], m[1], m[2], m[3]};
    return S_FALSE;
}

HRESULT SSkinImgFrame::ApplyMargin2(const TStringT<wchar_t>& value) {
    SDynArray<TStringT<wchar_t>> pieces;
    if (SplitStringByChar(value, L',', pieces) != 4) return E_INVALIDARG;
    int m[4];
    for (int i = 0; i < 4; ++i) {
        SLayoutSize size;
        if (FAILED(ReadLength(pieces[i], size))) return E_INVALIDARG;
        // Each piece may be a length with a unit; it is converted to pixels for scale 100. Unlike
        // "margin", exactly four pieces are needed.
        m[i] = size.ToPixels(100);
    }
    margins_ = RECT{m[0], m[1], m[2], m[3]};
    return S_FALSE;
}

HRESULT SSkinImgFrame::ApplyAttribute(const TStringT<wchar_t>& name, const TStringT<wchar_t>& value, BOOL loading) {
    struct Side {
        const wchar_t* name;
        LONG RECT::*first;
        LONG RECT::*second;  // the same side again, or the opposite one
    };
    // Pointers to members let one loop serve single sides and pairs: "margin-x" with 4 writes 4 to
    // both left and right.
    static const Side kSides[] = {
        {L"left", &RECT::left, &RECT::left},     {L"top", &RECT::top, &RECT::top},
        {L"right", &RECT::right, &RECT::right},  {L"bottom", &RECT::bottom, &RECT::bottom},
        {L"margin-x", &RECT::left, &RECT::right}, {L"margin-y", &RECT::top, &RECT::bottom},
    };
    if (wcscasecmp(name, L"margin") == 0) return ApplyMargin(value);
    if (wcscasecmp(name, L"margin2") == 0) return ApplyMargin2(value);
    for (const Side& side : kSides) {
        if (wcscasecmp(name, side.name) != 0) continue;
        int n = 0;
        HRESULT hr = ReadAttrInt(value, 0, kMaxMargin, n);
        if (FAILED(hr)) return hr;
        margins_.*side.first = margins_.*side.second = n;
        return S_FALSE;
    }
    return SSkinImgList::ApplyAttribute(name, value, loading);
}

}  // namespace LOOM
