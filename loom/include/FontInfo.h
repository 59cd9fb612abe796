// The key of a font in the font pool: a logical name (which a translation may use to put in
// its own face and character set), the style word, the face and the extra properties as XML
// text. Style word: bits 0-7 character set, 8-15 weight / 4 (0: regular, or bold by bit 18),
// 16 italic, 17 underline, 18 bold, 19 strike-out, 20-31 size in pixels.
#pragma once

#include <windows.h>

#include "SHashMap.h"
#include "TStringT.h"

namespace LOOM {

struct FontInfo {
    TStringT<wchar_t> name;
    DWORD style = 0;
    TStringT<wchar_t> face;
    TStringT<wchar_t> props;

    static constexpr DWORD kSizeShift = 20;
    static constexpr DWORD kMaxSize = 0xFFF;
    static constexpr DWORD kItalic = 1u << 16;
    static constexpr DWORD kUnderline = 1u << 17;
    static constexpr DWORD kBold = 1u << 18;
    static constexpr DWORD kStrike = 1u << 19;

    DWORD Size() const { return style >> kSizeShift; }
    DWORD Charset() const { return style & 0xFF; }
    DWORD WeightQuarter() const { return (style >> 8) & 0xFF; }

    // The name takes part in the hash only.
    bool operator==(const FontInfo& other) const {
        return style == other.style && face == other.face && props == other.props;
    }
};

template <>
struct SHashTraits<FontInfo> {
    static UINT Hash(const FontInfo& key) {
        using Text = SHashTraits<TStringT<wchar_t>>;
        return key.style + 1024u * Text::HashText(key.name) + 32768u * Text::HashText(key.face) +
               32u * Text::HashText(key.props) + 1u;
    }
    static bool Equal(const FontInfo& a, const FontInfo& b) { return a == b; }
};

}  // namespace LOOM
