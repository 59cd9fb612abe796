/*
 * Loads a UI definition from an XML resource: the default font, the string, color and dimension
 * tables, and the skin, style and object default pools. Init reads the main document, sets the
 * font and then handles the sections in a fixed order; FetchSection may take a section from a
 * second resource named by its src attribute. If the main document cannot be read or has no uidef
 * element, Init returns FALSE before it touches the font or a section. The definition holds a
 * counted reference to each of its pools.
 */
#include "SUiDefInfo.h"

#include <cwchar>

#include "IResProvider.h"
#include "SLog.h"
#include "SObjDefAttr.h"
#include "SSkinPool.h"
#include "SStylePool.h"
#include "SRefPtr.h"
#include "SplitString.h"

namespace LOOM {

const wchar_t kDefaultFontFace[] = L"宋体";

namespace {

constexpr DWORD kDefaultFontStyle = 0xC00001;  // size 12, DEFAULT_CHARSET
constexpr int kDefaultFontSize = 12;
constexpr int kDefaultCharset = 1;

// Reads the resource "type:name" of the provider into the document; FALSE when the id is
// not of that form, or the resource is missing, empty or does not parse.
enum class ReadResult { kBadId, kMissing, kUnparsable, kOk };

ReadResult ReadXmlResource(IResProvider* provider, const wchar_t* id, SXmlDoc& doc) {
    SDynArray<TStringT<wchar_t>> parts;
    if (!provider || !id || SplitResourceRef(id, parts) != 2) return ReadResult::kBadId;
    size_t size = provider->GetRawBufferSize(parts[0], parts[1]);
    // A size of 0 counts as missing, so an empty resource is reported that way and not as a parse
    // failure.
    if (size == 0) return ReadResult::kMissing;
    TStringT<char> bytes;
    char* buffer = bytes.GetBufferOfLength(static_cast<int>(size));
    if (!buffer || size > 0x7FFFFFFF || !provider->GetRawBuffer(parts[0], parts[1], buffer, size)) {
        return ReadResult::kMissing;
    }
    return doc.LoadBuffer(buffer, size) ? ReadResult::kOk : ReadResult::kUnparsable;
}

// EnumFontsW returns the callback's last result, so a 2 tells FontExists that at least one font
// was found.
int CALLBACK FontCallback(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM) { return 2; }

// Packs a font into one word: the charset in bits 0 to 7, the weight in bits 8 to 15, and the
// flags and size where the FontInfo constants put them.
DWORD PackFontStyle(int size, int charset, bool bold, bool underline, bool strike, bool italic, unsigned weight) {
    DWORD style = static_cast<DWORD>(charset) & 0xFF;
    // The weight is stored in quarters to fit a byte: 400 becomes 402 >> 2 = 100 and 700 becomes
    // 702 >> 2 = 175, while an unset 0 stays 0.
    style |= (((weight + 2) >> 2) & 0xFF) << 8;
    if (italic) style |= FontInfo::kItalic;
    if (underline) style |= FontInfo::kUnderline;
    if (bold) style |= FontInfo::kBold;
    if (strike) style |= FontInfo::kStrike;
    style |= (static_cast<DWORD>(size) & FontInfo::kMaxSize) << FontInfo::kSizeShift;
    return style;
}

}  // namespace

BOOL FontExists(const wchar_t* face) {
    if (!face || !*face) return FALSE;
    HDC screen = GetDC(nullptr);
    int answer = EnumFontsW(screen, face, FontCallback, 0);
    ReleaseDC(nullptr, screen);
    return answer == 2;
}

// Starts with a usable font, so a definition that was never loaded still has one; SUiDef uses such
// an object when no definition is current.
SUiDefInfo::SUiDefInfo() {
    font_.name = L"default";
    font_.style = kDefaultFontStyle;
    font_.face = kDefaultFontFace;
}

SUiDefInfo::~SUiDefInfo() {
    // Passing null through the setters gives up the references still held.
    SetSkinPool(nullptr);
    SetStylePool(nullptr);
    SetObjDefAttr(nullptr);
}

void SUiDefInfo::SetSkinPool(SSkinPool* pool) {
    // The new pool gains its reference before the old one loses its own, so setting the pool
    // already held cannot free it in between. The two setters below keep the same order.
    if (pool) pool->AddRef();
    if (skinPool_) skinPool_->Release();
    skinPool_ = pool;
}
SSkinPool* SUiDefInfo::GetSkinPool() const { return skinPool_; }

void SUiDefInfo::SetStylePool(SStylePool* pool) {
    if (pool) pool->AddRef();
    if (stylePool_) stylePool_->Release();
    stylePool_ = pool;
}
SStylePool* SUiDefInfo::GetStylePool() const { return stylePool_; }

void SUiDefInfo::SetObjDefAttr(SObjDefAttr* defaults) {
    if (defaults) defaults->AddRef();
    if (objDefAttr_) objDefAttr_->Release();
    objDefAttr_ = defaults;
}
SObjDefAttr* SUiDefInfo::GetObjDefAttr() const { return objDefAttr_; }

// Fills font_ from the attributes of a font element. An absent attribute takes its default: size
// 12, charset 1, weight 0 and the flags off.
void SUiDefInfo::LoadFont(pugi::xml_node font) {
    if (!font) return;
    auto integer = [&font](const wchar_t* name, int fallback) {
        pugi::xml_attribute attr = XmlAttribute(font, name);
        return attr ? attr.as_int(fallback) : fallback;
    };
    auto boolean = [&font](const wchar_t* name) { return XmlAttribute(font, name).as_bool(false); };
    const unsigned weight = XmlAttribute(font, L"weight").as_uint(0);
    int size = integer(L"size", kDefaultFontSize);
    if (size < 0 || size > static_cast<int>(FontInfo::kMaxSize)) {
        // The style word has 12 bits for the size: a larger one would wrap to another size.
        LOOM_LOG(kLogWarning, "LOOM::SUiDefInfo::Init", "font size %d out of range 0..%u: %d used", size,
                 FontInfo::kMaxSize, kDefaultFontSize);
        size = kDefaultFontSize;
    }
    font_.style = PackFontStyle(size, integer(L"charset", kDefaultCharset),
                                boolean(L"bold"), boolean(L"underline"), boolean(L"strike"), boolean(L"italic"), weight);
    pugi::xml_attribute name = XmlAttribute(font, L"name");
    font_.name = name ? XmlValue(name) : TStringT<wchar_t>(L"default");
    font_.face = XmlValue(XmlAttribute(font, L"face"));
    // An empty face and one not installed here both end as the default face, since FontExists
    // answers FALSE for either.
    if (!FontExists(font_.face)) font_.face = kDefaultFontFace;
}

// Picks the node to load: the inline section, or, if that has a src, the element of the same name
// in the resource it points to. When the resource cannot be read or lacks that element, the inline
// section is used after all. The result may point into external, so the caller has to keep
// external alive while using it.
pugi::xml_node SUiDefInfo::FetchSection(IResProvider* provider, pugi::xml_node uidef, const wchar_t* name,
                                        SXmlDoc& external) {
    pugi::xml_node section = XmlChild(uidef, name);
    pugi::xml_attribute src = XmlAttribute(section, L"src");
    if (!src) return section;
    if (ReadXmlResource(provider, XmlValue(src), external) != ReadResult::kOk) return section;
    pugi::xml_node root = XmlChild(external, name);
    return root ? root : section;
}

BOOL SUiDefInfo::Init(IResProvider* provider, const wchar_t* id) {
    SXmlDoc doc;
    switch (ReadXmlResource(provider, id, doc)) {
        case ReadResult::kBadId:
            // Nothing to read without a type and a name.
            LOOM_LOG(kLogWarning, "LOOM::SUiDefInfo::Init", "warning!!!! Add ResProvider Error.");
            return FALSE;
        case ReadResult::kMissing:
            LOOM_LOG(kLogWarning, "LOOM::SUiDefInfo::Init", "warning!!!! uidef was not found in the specified resprovider");
            return FALSE;
        case ReadResult::kUnparsable:
            LOOM_LOG(kLogWarning, "LOOM::SUiDefInfo::Init", "warning!!! load uidef as xml document failed");
            return FALSE;
        case ReadResult::kOk: break;
    }
    pugi::xml_node uidef = XmlChild(doc, L"uidef");
    if (!uidef) {
        LOOM_LOG(kLogWarning, "LOOM::SUiDefInfo::Init", "warning!!! \"uidef\" element is not the root element of uidef xml");
        return FALSE;
    }
    if (pugi::xml_node font = XmlChild(uidef, L"font")) {
        LoadFont(font);
    } else {
        // Written again because the object may still hold a font from an earlier Init.
        font_.name = L"default";
        font_.style = kDefaultFontStyle;
        font_.face = kDefaultFontFace;
    }
    // Each section in its order; one read from its "src" lives as long as the section is used.
    auto withSection = [&](const wchar_t* name, auto load) {
        SXmlDoc external;
        if (pugi::xml_node section = FetchSection(provider, uidef, name, external)) load(section);
    };
    // Strings, colors and dimensions load first, so the skins, styles and object defaults that
    // follow can refer to them by name while SUiDef has this definition current.
    withSection(L"string", [&](pugi::xml_node section) { strings_.Init(section); });
    withSection(L"color", [&](pugi::xml_node section) { colors_.Init(section); });
    withSection(L"dim", [&](pugi::xml_node section) { dims_.Init(section); });
    withSection(L"skin", [&](pugi::xml_node section) {
        SRefPtr<SSkinPool> pool = MakeRef<SSkinPool>();
        // The pool is attached before it is filled, so GetSkinPool already returns it while the
        // skins load. The style pool and the object defaults follow the same order.
        SetSkinPool(pool);
        pool->LoadSkins(section);
    });
    withSection(L"style", [&](pugi::xml_node section) {
        SRefPtr<SStylePool> pool = MakeRef<SStylePool>();
        SetStylePool(pool);
        pool->Init(section);
    });
    withSection(L"objattr", [&](pugi::xml_node section) {
        SRefPtr<SObjDefAttr> defaults = MakeRef<SObjDefAttr>();
        SetObjDefAttr(defaults);
        defaults->Load(section);
    });
    // The main document alone decides the result: a section that is absent or whose src cannot be
    // read does not make Init fail.
    return TRUE;
}

}  // namespace LOOM
