/*
 * Turns a font description, comma-separated key:value pairs, into a font and shares equal ones.
 * resolved_ goes straight from the description text and scale to a font, while fonts_ is keyed by
 * the finished FontInfo and owns the references. Different descriptions can therefore end at the
 * same font. The pointers in resolved_ are borrowed and must not outlive fonts_.
 */
#include "SFontPool.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "SApplication.h"
#include "SLog.h"
#include "SNamedValueResolve.h"
#include "SStringConvert.h"
#include "ScreenBound.h"
#include "SplitString.h"
#include "xml_writer_buff.h"

namespace LOOM {

namespace {

// A UI definition without a font element: size 12, character set 1.
constexpr DWORD kFallbackStyle = 0xC00001;

// Any value but "0" sets the bit, even "false" or an empty one.
void SetBit(DWORD& style, DWORD bit, const TStringT<wchar_t>& value) {
    if (value == L"0") style &= ~bit;
    else style |= bit;
}

std::string Utf8(const wchar_t* text) {
    TStringT<char> narrow = ConvertWideToMultiByte(TStringT<wchar_t>(text), CP_UTF8);
    return std::string(narrow, narrow.GetLength());
}

}  // namespace

SFontPool::SFontPool(IRenderFactory* factory) : factory_(factory), fonts_(&ReleaseFont) {
    default_.style = kFallbackStyle;
}

SFontPool::~SFontPool() {
    resolved_.clear();
    fonts_.RemoveAll();
}

void SFontPool::ReleaseFont(IFont** font) {
    if (*font) (*font)->Release();
}

void SFontPool::SetDefaultFontInfo(const FontInfo& info) {
    default_ = info;
    // Descriptions were resolved with the old defaults, so they must be worked out again. The
    // fonts themselves stay, since their keys have the defaults already filled in.
    resolved_.clear();
}

IFont* SFontPool::FindOrCreateFont(const TStringT<wchar_t>& description, int scale) {
    std::wstring cacheKey(description, description.GetLength());
    // The separator keeps text and scale apart: without it "size:1" at 150 and "size:11" at 50
    // would share a key.
    cacheKey += L'\x1';
    cacheKey += std::to_wstring(scale);
    auto cached = resolved_.find(cacheKey);
    if (cached != resolved_.end()) return cached->second;

    // The low 20 bits hold the character set, the weight and the style flags; the size above them
    // is set later.
    DWORD style = default_.style & 0xFFFFF;
    TStringT<wchar_t> name, face;
    DWORD size = 0, adding = 0;
    pugi::xml_document doc;
    pugi::xml_node props = doc.append_child("font");

    TStringT<wchar_t> lower = description;
    lower.MakeLower();
    SDynArray<TStringT<wchar_t>> pieces;
    SplitStringByChar(lower, L',', pieces);
    // From the last piece to the first, so that the first occurrence of a key decides.
    for (int i = pieces.GetCount() - 1; i >= 0; --i) {
        SDynArray<TStringT<wchar_t>> pair;
        if (SplitStringByChar(pieces[i], L':', pair) != 2) continue;
        const TStringT<wchar_t>& key = pair[0];
        const TStringT<wchar_t>& value = pair[1];
        if (key == L"face") face = value;
        else if (key == L"name") name = value;
        else if (key == L"size") size = static_cast<DWORD>(ResolveDimensionValue(value).ToPixels(scale)) & 0xFFFF;
        else if (key == L"adding") adding = static_cast<DWORD>(ResolveDimensionValue(value).ToPixels(scale)) & 0xFFFF;
        else if (key == L"italic") SetBit(style, FontInfo::kItalic, value);
        else if (key == L"bold") SetBit(style, FontInfo::kBold, value);
        else if (key == L"strike") SetBit(style, FontInfo::kStrike, value);
        else if (key == L"underline") SetBit(style, FontInfo::kUnderline, value);
        else if (key == L"charset") style = (style & ~0xFFu) | (static_cast<DWORD>(std::wcstol(value, nullptr, 10)) & 0xFF);
        else if (key == L"weight") {
            // The weight is stored in quarters, rounded, to fit 8 bits: 700 gives 702 / 4 = 175,
            // which GetFont turns back into 700. A weight of 0 counts as not given.
            DWORD quarter = static_cast<DWORD>((std::wcstol(value, nullptr, 10) + 2) / 4) & 0xFF;
            style = (style & ~0xFF00u) | (quarter << 8);
        } else {
            // Keys not known here become attributes of props, which is part of the font's key and
            // is handed to the font. Overwriting an existing attribute lets the first occurrence
            // win here too.
            std::string attrName = Utf8(key);
            pugi::xml_attribute attr = props.attribute(attrName.c_str());
            if (!attr) attr = props.append_attribute(attrName.c_str());
            attr.set_value(Utf8(value).c_str());
        }
    }
    // "adding" counts only when no size is given: 3 pixels on a default size of 12 at scale 150
    // make 3 + 18 = 21.
    if (size == 0) size = adding + static_cast<UINT>(scale) * default_.Size() / 100;
    // Within what text can be (and so within the style word's 12 bits for the size).
    static_assert(kLargestFontSize <= FontInfo::kMaxSize, "the largest font size fits the style word");
    size = static_cast<DWORD>(BoundFontSize(static_cast<int>(std::min<DWORD>(size, 0xFFFFF)), "a font's size"));
    FontInfo key;
    key.name = name;
    key.style = (size << FontInfo::kSizeShift) | (style & 0xFFFFF);
    key.face = face;
    IFont* font = GetFont(key, props);
    // A failure is not remembered, so the next request tries again.
    if (font) resolved_[cacheKey] = font;
    return font;
}

IFont* SFontPool::GetFont(FontInfo key, pugi::xml_node props) {
    // The defaults are filled in before the lookup, so naming the default face and leaving it out
    // lead to the same key.
    if (key.face.IsEmpty()) key.face = default_.face;
    if (key.name.IsEmpty()) key.name = default_.name;
    auto writer = std::make_unique<xml_writer_buff>();
    props.print(*writer, "\t", pugi::format_indent, pugi::encoding_utf16);
    key.props = writer->buffer();
    if (auto* node = fonts_.GetMap()->Lookup(key)) return node->value_;

    LOGFONTW lf{};
    // A negative height asks GDI for the character height rather than the cell height.
    lf.lfHeight = -static_cast<LONG>(key.Size());
    DWORD quarter = key.WeightQuarter();
    // An explicit weight takes precedence over the bold flag.
    lf.lfWeight = quarter ? static_cast<LONG>(4 * quarter) : (key.style & FontInfo::kBold) ? 700 : 400;
    lf.lfItalic = (key.style & FontInfo::kItalic) ? 1 : 0;
    lf.lfUnderline = (key.style & FontInfo::kUnderline) ? 1 : 0;
    lf.lfStrikeOut = (key.style & FontInfo::kStrike) ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(key.Charset());
    lf.lfQuality = CLEARTYPE_QUALITY;
    // The structure was zeroed, so a name cut at 31 characters is still terminated.
    std::wcsncpy(lf.lfFaceName, key.face, LF_FACESIZE - 1);
    if (SApplication* app = SApplication::GetSingletonPtr()) {
        // The translator changes the LOGFONTW but not the key, so a font already in the pool is
        // returned without asking it again.
        if (ITranslatorMgr* translator = app->GetTranslator()) translator->GetFontOverride(key.name, &lf);
    }
    IFont* font = nullptr;
    if (!factory_ || !factory_->CreateFont(&font, &lf) || !font) {
        LOOM_LOG(kLogError, "LOOM::SFontPool::GetFont", "no font for face %S size %u",
                 static_cast<const wchar_t*>(key.face), key.Size());
        return nullptr;
    }
    font->LoadXml(props);
    if (!fonts_.AddKeyObject(key, font)) {
        // The pool did not take the font, so the reference from CreateFont is given back here;
        // otherwise ReleaseFont does it when the entry goes.
        font->Release();
        return nullptr;
    }
    return font;
}

}  // namespace LOOM
