/*
 * Holds the translations and font overrides of one language, loaded from an XML node. Loading
 * groups messages by context and sorts both levels in UTF-16 order, which the binary searches in
 * Find rely on. Translate looks in the given context and then in the unnamed one; it returns the
 * size including the terminator, 0 for no translation, or -1 for a buffer that is too small. A new
 * load first drops the earlier contexts and fonts.
 */
#include "STranslator.h"

#include <objbase.h>

#include <algorithm>
#include <cwchar>
#include <utility>

#include "SUtf16.h"
#include "SXml.h"

namespace LOOM {

namespace {

struct CharsetName {
    const wchar_t* name;
    BYTE value;
};
// Names accepted for a font's charset, each with its LOGFONT lfCharSet value; the comparison
// ignores case.
const CharsetName kCharsets[] = {
    {L"ANSI", 0},       {L"DEFAULT", 1},    {L"SYMBOL", 2},       {L"SHIFTJIS", 128},  {L"HANGEUL", 129},
    {L"HANGUL", 129},   {L"GB2312", 134},   {L"CHINESEBIG5", 136}, {L"OEM", 255},     {L"JOHAB", 130},
    {L"HEBREW", 177},   {L"ARABIC", 178},   {L"GREEK", 161},      {L"TURKISH", 162},   {L"VIETNAMESE", 163},
    {L"THAI", 222},     {L"EASTEUROPE", 238}, {L"RUSSIAN", 204},  {L"MAC", 77},        {L"BALTIC", 186},
};

// At most 63 characters and the terminator.
void CopyLanguageName(wchar_t* out, const wchar_t* name) {
    std::wcsncpy(out, name ? name : L"", kLanguageNameChars - 1);
    // wcsncpy writes no terminator when the name fills the whole count, so the last element is set
    // here.
    out[kLanguageNameChars - 1] = 0;
}

}  // namespace

BYTE CharsetOfName(const wchar_t* name) {
    if (!name) return 0;
    for (const CharsetName& charset : kCharsets) {
        if (_wcsicmp(name, charset.name) == 0) return charset.value;
    }
    // Anything outside the table is read as a decimal number and cut to a byte: "134" gives 134,
    // "256" gives 0, and text that is no number gives 0.
    return static_cast<BYTE>(std::wcstol(name, nullptr, 10) & 0xFF);
}

STranslator::STranslator() : guid_() { name_[0] = 0; }

STranslator::~STranslator() { Clear(); }

void STranslator::Clear() {
    contexts_.clear();
    fonts_.RemoveAll();
}

BOOL STranslator::Load(const void* data, UINT type) {
    // The type is the only sign of what data points to: for kTranslatorLoadXml it has to be a
    // pugi::xml_node.
    if (type != kTranslatorLoadXml || !data) return FALSE;
    return LoadTranslationXml(*static_cast<const pugi::xml_node*>(data));
}

BOOL STranslator::LoadTranslationXml(pugi::xml_node language) {
    Clear();
    CopyLanguageName(name_, XmlValue(XmlAttribute(language, L"name")));
    // A guid that cannot be parsed becomes the zero GUID, and loading goes on.
    if (FAILED(IIDFromString(XmlValue(XmlAttribute(language, L"guid")), &guid_))) guid_ = GUID();
    for (pugi::xml_node context = XmlChild(language, L"context"); context;
         context = XmlNextSibling(context, L"context")) {
        Context record;
        record.name = XmlValue(XmlAttribute(context, L"name"));
        for (pugi::xml_node message = XmlChild(context, L"message"); message;
             message = XmlNextSibling(message, L"message")) {
            Message entry;
            entry.source = XmlText(XmlChild(message, L"source"));
            entry.translation = XmlText(XmlChild(message, L"translation"));
            record.messages.push_back(std::move(entry));
        }
        // The stable sort keeps repeated sources in document order, so lower_bound in Find arrives
        // at the first of them.
        std::stable_sort(record.messages.begin(), record.messages.end(), [](const Message& a, const Message& b) {
            return CompareUtf16(a.source, b.source) < 0;
        });
        contexts_.push_back(std::move(record));
    }
    std::stable_sort(contexts_.begin(), contexts_.end(),
                     [](const Context& a, const Context& b) { return CompareUtf16(a.name, b.name) < 0; });
    pugi::xml_node fonts = XmlChild(language, L"fonts");
    for (pugi::xml_node font = XmlChild(fonts, L"font"); font; font = XmlNextSibling(font, L"font")) {
        FontOverride& entry = fonts_.ValueAt(XmlValue(XmlAttribute(font, L"name")));
        entry.charset = CharsetFromName(XmlValue(XmlAttribute(font, L"charset")));
        entry.face = XmlValue(XmlAttribute(font, L"face"));
    }
    return TRUE;
}

void STranslator::GetName(wchar_t name[kLanguageNameChars]) { CopyLanguageName(name, name_); }

BOOL STranslator::IsNamed(const wchar_t* name) { return name && std::wcscmp(name, name_) == 0; }

const STranslator::Message* STranslator::Find(const wchar_t* source, const wchar_t* context) const {
    auto byName = [](const Context& a, const Context& b) { return CompareUtf16(a.name, b.name) < 0; };
    // equal_range compares whole Context objects, so the name is wrapped in one without messages.
    Context key;
    key.name = context;
    // A context written twice keeps the messages of both (in document order).
    auto range = std::equal_range(contexts_.begin(), contexts_.end(), key, byName);
    for (auto found = range.first; found != range.second; ++found) {
        const std::vector<Message>& messages = found->messages;
        auto message = std::lower_bound(messages.begin(), messages.end(), source, [](const Message& m, const wchar_t* k) {
            return CompareUtf16(m.source, k) < 0;
        });
        // lower_bound gives the first message not below the source, which may be another text or
        // the end, so equality is still checked.
        if (message != messages.end() && CompareUtf16(message->source, source) == 0) return &*message;
    }
    return nullptr;
}

int STranslator::Translate(const wchar_t* source, const wchar_t* context, wchar_t* buffer, int size) {
    if (!source) return 0;
    if (!context) context = L"";
    const Message* message = Find(source, context);
    if (!message) {
        // An empty context means the unnamed one was just searched, so there is nothing left to
        // fall back to.
        if (!*context) return 0;
        message = Find(source, L"");
        if (!message) return 0;
    }
    // Counts the terminator, which the copy below includes: "Open" needs 5. A null buffer just
    // asks for this size.
    const int needed = message->translation.GetLength() + 1;
    if (!buffer) return needed;
    if (size < needed) return -1;
    std::wmemcpy(buffer, message->translation, needed);
    return needed;
}

BOOL STranslator::GetFontOverride(const wchar_t* fontName, LOGFONTW* logFont) {
    if (!fontName || !logFont) return FALSE;
    auto* found = fonts_.Lookup(TStringT<wchar_t>(fontName));
    if (!found) return FALSE;
    // Only the charset and the face are replaced; the caller's size, weight and other fields stay.
    // A face longer than 31 characters is cut to leave room for the terminator.
    logFont->lfCharSet = found->value_.charset;
    std::wcsncpy(logFont->lfFaceName, found->value_.face, LF_FACESIZE - 1);
    logFont->lfFaceName[LF_FACESIZE - 1] = 0;
    return TRUE;
}

BYTE STranslator::CharsetFromName(const wchar_t* name) { return CharsetOfName(name); }

}  // namespace LOOM
